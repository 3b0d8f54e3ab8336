// The lock of one FIFO operation: the named mutex of a shared FIFO (repairing the ring when its
// last holder died) or a private FIFO's local lock. In debug builds it checks on release that an
// operation which found the header and the message chain intact leaves them intact (the chain
// while it holds at most kDebugWalkLimit messages: a longer walk on every operation would make a
// full growable FIFO quadratic).
#ifndef QELSFIFO_FIFO_LOCK_H
#define QELSFIFO_FIFO_LOCK_H

#include "qelsfifo/record.h"
#include "qelsfifo/ring.h"
#include "qelsfifo/shared.h"

#include "Platform/kernel/kernel.h"

#include <cassert>

namespace qelsfifo {

#ifndef NDEBUG
inline constexpr uint32_t kDebugWalkLimit = 256;

inline bool DebugIntact(const Block& b) {
    return HeaderSane(b) && (b.Get(kOffCount) > kDebugWalkLimit || MessagesConsistent(b));
}
#endif

class Lock {
public:
    explicit Lock(QelSFifoRecord* f) : f_(f) {
        if (!f->shared) {
            f->privateLock.lock();
            held_ = true;
        } else {
            const uint32_t r = zk::WaitForSingleObject(f->mutex.get(), zk::kInfinite);
            abandoned_ = r == zk::kWaitAbandoned0;
            if (abandoned_ && f->ring.base != nullptr)
                Repair(f);
            held_ = r == zk::kWaitObject0 || abandoned_;
        }
#ifndef NDEBUG
        checkOnRelease_ = held_ && f->ring.base != nullptr && DebugIntact(f->ring);
#endif
    }
    ~Lock() {
        if (!held_)
            return;
#ifndef NDEBUG
        assert(!checkOnRelease_ || DebugIntact(f_->ring));
#endif
        if (f_->shared)
            zk::ReleaseMutex(f_->mutex.get());
        else
            f_->privateLock.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // False (with the code set) when the mutex could not be taken or the header is damaged.
    bool Ok() const {
        if (!held_)
            return Fail(QELSFIFO_E_RESOURCES);
        if (f_->shared && !HeaderSane(f_->ring))
            return Fail(QELSFIFO_E_DAMAGED);
        return true;
    }
    bool Abandoned() const {
        return abandoned_;
    }

private:
    QelSFifoRecord* f_;
    bool held_ = false;
    bool abandoned_ = false;
#ifndef NDEBUG
    bool checkOnRelease_ = false;
#endif
};

} // namespace qelsfifo

#endif
