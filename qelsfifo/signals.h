// How a FIFO tells its reader that messages are present: its data event, a posted message, a
// posted thread message or a queued APC, and changes between these kinds.
#ifndef QELSFIFO_SIGNALS_H
#define QELSFIFO_SIGNALS_H

#include "qelsfifo/record.h"

#include "Platform/kernel/kernel.h"

#include <cstdint>

namespace qelsfifo {

// A data event to be set once the FIFO's lock is let go (declare it before the Lock): the reader
// it wakes takes that lock first, and finding it still held would cost it a second sleep. The
// event is held by its own reference meanwhile, as a change of the signal mode may replace it.
class DeferredSet {
public:
    DeferredSet() = default;
    ~DeferredSet() {
        if (event_ != nullptr) {
            zk::SetEvent(event_);
            zk::CloseHandle(event_);
        }
    }
    DeferredSet(const DeferredSet&) = delete;
    DeferredSet& operator=(const DeferredSet&) = delete;
    // Under the lock: EVENT is to be set (at once when it cannot be held).
    void Add(zk::Handle event) {
        event_ = zk::DuplicateHandle(event);
        if (event_ == nullptr)
            zk::SetEvent(event);
    }

private:
    zk::Handle event_ = nullptr;
};

// The notification of a write (under the lock). Event mode sets the event when the FIFO was
// empty, through LATER when given; the message kinds notify on every write, or with signal-once
// only into an empty FIFO.
inline void Notify(QelSFifoRecord* f, bool wasEmpty, DeferredSet* later = nullptr) {
    const uint32_t mode = f->Mode();
    if ((mode & kNotifyBits) == 0) {
        if (wasEmpty && later != nullptr)
            later->Add(f->dataEvent.get());
        else if (wasEmpty)
            zk::SetEvent(f->dataEvent.get());
        return;
    }
    if ((mode & QELSFIFO_MODE_SIGNAL_ONCE) && !wasEmpty)
        return;
    if (mode & QELSFIFO_MODE_POST_MESSAGE) {
        zk::PostMessage(zk::TargetId(f->SignalWord(0)), uint32_t(f->SignalWord(1)),
                        f->SignalWord(2), f->SignalWord(3));
    } else if (mode & QELSFIFO_MODE_POST_THREAD_MESSAGE) {
        zk::PostThreadMessage(zk::ThreadId(f->SignalWord(0)), uint32_t(f->SignalWord(1)),
                              f->SignalWord(2), f->SignalWord(3));
    } else {
        zk::QueueUserApc(reinterpret_cast<zk::ApcRoutine>(f->SignalWord(0)),
                         reinterpret_cast<zk::Handle>(f->SignalWord(1)), f->SignalWord(2));
    }
}

// Stores the N signal words of a message or APC kind (4, or 3 for APC) from WORDS.
void StoreSignalWords(QelSFifoRecord* f, uint32_t kind, const uintptr_t* words);

// QelSFifoChangeSignalMode on a validated handle.
int ChangeSignalMode(QelSFifoRecord* f, uint32_t mask, uint32_t value, const uintptr_t* words);

// The data event of an event-mode FIFO; null with QELSFIFO_E_MODE in the other modes.
zk::Handle EventHandle(QelSFifoRecord* f);

} // namespace qelsfifo

#endif
