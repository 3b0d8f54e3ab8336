// The FIFO handle record (one per QelSFifoCreate call), the mode-word rules, the failure helper
// and the handle check that every operation starts with.
#ifndef QELSFIFO_RECORD_H
#define QELSFIFO_RECORD_H

#include "qelsfifo/header.h"
#include "qelsfifo/local_lock.h"
#include "qelsfifo/qelsfifo.h"
#include "qelsfifo/ring.h"

#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"

#include <cstdint>
#include <mutex>

namespace qelsfifo {

inline constexpr uint32_t kVersion = 0x4300;
inline constexpr uint32_t kModes = 0xF0011;      // every mode bit
inline constexpr uint32_t kKindBits = 0xF0000;   // shared and the notification kinds: one at most
inline constexpr uint32_t kNotifyBits = 0xE0000; // post-message, post-thread-message, APC
inline constexpr uint32_t kChangeMask = 0xE0001; // what a change of signal mode may touch
inline constexpr uint32_t kTag = 0x4F464653u;    // "SFFO"
inline constexpr uint32_t kTag2 = 48;
inline constexpr size_t kMaxNameLength = 250;
inline constexpr size_t kMaxTraceNameLength = 63;

// Leaves CODE in the thread's last-error value; false.
inline bool Fail(uint32_t code) {
    zk::SetLastError(code);
    return false;
}

} // namespace qelsfifo

struct QelSFifoRecord {
    zk::UniqueHandle dataEvent; // event mode only
    zk::UniqueHandle mutex;     // shared FIFOs (a private one uses privateLock)
    zk::UniqueHandle readDone;  // manual-reset, pulsed by every removal
    uint32_t tag = qelsfifo::kTag;
    uint32_t tag2 = qelsfifo::kTag2;
    zk::UniqueHandle mapping; // shared FIFOs: the named shared memory holding the block
    qelsfifo::Block ring;     // the header and data area (heap block of a private FIFO)
    QelSFifoRecord* prev = nullptr;
    QelSFifoRecord* next = nullptr;
    const char* name = nullptr; // diagnostic name, owned by the caller
    uint32_t traceUser = 0;
    QelSFifoTraceCallback trace = nullptr;
    bool shared = false;
    bool growable = false; // the block moves when it grows (under the lock)
    // A private FIFO's lock (the named mutex serves shared ones).
    qelsfifo::LocalLock privateLock;

    QelSFifoRecord() = default;
    QelSFifoRecord(const QelSFifoRecord&) = delete;
    QelSFifoRecord& operator=(const QelSFifoRecord&) = delete;
    // Releases the events, the tag, the block and the mutex last.
    ~QelSFifoRecord();

    uint32_t Get(uint32_t off) const { return ring.Get(off); }
    void Put(uint32_t off, uint32_t v) { ring.Put(off, v); }
    uint32_t Mode() const { return Get(qelsfifo::kOffMode); }
    bool EventMode() const { return (Mode() & qelsfifo::kNotifyBits) == 0; }
    uintptr_t SignalWord(int i) const {
        uintptr_t low = Get(qelsfifo::kOffSignal1 + 4 * i);
        if constexpr (sizeof(uintptr_t) > 4)
            return low | uintptr_t(Get(qelsfifo::kOffSignalHigh1 + 4 * i)) << 32;
        return low;
    }
    void SetSignalWord(int i, uintptr_t v) {
        Put(qelsfifo::kOffSignal1 + 4 * i, uint32_t(v));
        if constexpr (sizeof(uintptr_t) > 4)
            Put(qelsfifo::kOffSignalHigh1 + 4 * i, uint32_t(uint64_t(v) >> 32));
    }
};

namespace qelsfifo {

// True for a handle with both tags and a set-up block; else false with QELSFIFO_E_HANDLE or
// QELSFIFO_E_DAMAGED.
inline bool Validate(QelSFifoHandle f) {
    if (f == nullptr || f->tag != kTag)
        return Fail(QELSFIFO_E_HANDLE);
    if (f->tag2 != kTag2)
        return Fail(QELSFIFO_E_DAMAGED);
    bool valid;
    if (f->growable) { // another thread may be moving the block
        std::lock_guard g(f->privateLock);
        valid = BlockValid(f->ring);
    } else {
        valid = BlockValid(f->ring);
    }
    return valid ? true : Fail(QELSFIFO_E_DAMAGED);
}

} // namespace qelsfifo

#endif
