// Reading and writing messages: each operation takes the FIFO's lock, moves the ring's offsets
// (ring.h), copies the bytes and signals: the notification of a write (a data event only once the
// lock is let go), the data event and the read-done pulse of a removal.
#include "qelsfifo/messages.h"

#include "qelsfifo/fifo_lock.h"
#include "qelsfifo/record.h"
#include "qelsfifo/ring.h"
#include "qelsfifo/signals.h"

#include "Platform/kernel/kernel.h"

#include <cstring>

namespace qelsfifo {
namespace {

// Publishes the message of LEN bytes whose bytes already stand behind the prefix at AT; a data
// event to set goes to LATER. The trace callback sees it after the offsets have moved and before
// its prefix is written.
void Publish(QelSFifoRecord* f, uint32_t at, uint32_t len, DeferredSet& later) {
    const uint32_t width = f->Get(kOffWidth);
    const bool wasEmpty = AppendSlot(f->ring, at, len);
    const uint32_t tick = zk::GetTickCountCoarse();
    f->ring.PutTick(kOffTickWrite, tick);
    if (f->trace != nullptr)
        f->trace(f->traceUser, f->name, tick, f->ring.Data() + at + width, len);
    f->ring.SetSlotLength(at, width, len);
    Notify(f, wasEmpty, &later);
}

// The oldest message: its slot offset and length (wrapping the reader when needed).
bool Oldest(QelSFifoRecord* f, uint32_t& at, uint32_t& len) {
    switch (FindOldest(f->ring, at, len)) {
    case OldestResult::Ok:
        return true;
    case OldestResult::Empty:
        return Fail(QELSFIFO_E_EMPTY);
    case OldestResult::ReadLocked:
        return Fail(QELSFIFO_E_READ_LOCKED);
    case OldestResult::Damaged:
        break;
    }
    return Fail(QELSFIFO_E_DAMAGED);
}

void RemoveOldest(QelSFifoRecord* f, uint32_t at, uint32_t len) {
    const uint32_t count = RemoveSlot(f->ring, at, len);
    f->ring.PutTick(kOffTickRead, zk::GetTickCountCoarse());
    if (f->EventMode()) {
        if (count != 0)
            zk::SetEvent(f->dataEvent.get());
        else
            zk::ResetEvent(f->dataEvent.get());
    }
    zk::PulseEvent(f->readDone.get());
}

// Ends the read or write lock at LOCK_OFFSET (the FIFO's lock held); false with NOT_LOCKED when
// none is held, else its recorded slot offset in AT.
bool EndLock(QelSFifoRecord* f, uint32_t lockOffset, uint32_t notLocked, uint32_t& at) {
    at = f->Get(lockOffset);
    if (at == kNoLock)
        return Fail(notLocked);
    f->Put(lockOffset, kNoLock);
    return true;
}

} // namespace

int ReadMessage(QelSFifoRecord* f, void* buffer, uint32_t bufferSize, uint32_t* outLength,
                ReadKind kind) {
    if (outLength != nullptr)
        *outLength = 0;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    uint32_t at, len;
    if (!Oldest(f, at, len))
        return 0;
    if (outLength != nullptr)
        *outLength = len;
    uint32_t copy = len;
    if (kind == ReadKind::PeekStart) {
        copy = bufferSize < len ? bufferSize : len;
    } else if (bufferSize < len) {
        return Fail(QELSFIFO_E_BUFFER_SMALL);
    }
    if (buffer != nullptr)
        memcpy(buffer, f->ring.Data() + at + f->Get(kOffWidth), copy);
    if (kind == ReadKind::Read)
        RemoveOldest(f, at, len);
    return 1;
}

int RemoveMessage(QelSFifoRecord* f) {
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    uint32_t at, len;
    if (!Oldest(f, at, len))
        return 0;
    RemoveOldest(f, at, len);
    return 1;
}

void* LockRead(QelSFifoRecord* f, uint32_t* outLength) {
    Lock lock(f);
    if (!lock.Ok())
        return nullptr;
    if (f->Mode() & QELSFIFO_MODE_GROWABLE) {
        Fail(QELSFIFO_E_MODE);
        return nullptr;
    }
    uint32_t at, len;
    if (!Oldest(f, at, len))
        return nullptr;
    f->Put(kOffReadLock, at);
    f->Put(kOffReadLockLength, len);
    if (outLength != nullptr)
        *outLength = len;
    return f->ring.Data() + at + f->Get(kOffWidth);
}

int CommitRead(QelSFifoRecord* f) {
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    uint32_t at;
    if (!EndLock(f, kOffReadLock, QELSFIFO_E_NOT_READ_LOCKED, at))
        return 0;
    RemoveOldest(f, at, f->Get(kOffReadLockLength));
    return 1;
}

int WritePieces(QelSFifoRecord* f, const void* d1, uint32_t l1, const void* d2, uint32_t l2) {
    DeferredSet later;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    const uint64_t len = uint64_t(l1) + l2;
    if (len == 0 || len > f->Get(kOffMaxLength))
        return Fail(QELSFIFO_E_LENGTH);
    if (f->Get(kOffWriteLock) != kNoLock)
        return Fail(QELSFIFO_E_WRITE_LOCKED);
    const uint32_t width = f->Get(kOffWidth);
    const uint32_t need = width + uint32_t(len);
    uint32_t at;
    if (!Place(f->ring, need, at)) {
        if (!(f->Mode() & QELSFIFO_MODE_GROWABLE) || !Grow(f->ring) || !Place(f->ring, need, at))
            return Fail(QELSFIFO_E_NO_ROOM);
    }
    uint8_t* dst = f->ring.Data() + at + width;
    if (l1 != 0)
        memcpy(dst, d1, l1);
    if (l2 != 0)
        memcpy(dst + l1, d2, l2);
    Publish(f, at, uint32_t(len), later);
    return 1;
}

// A removal between the failed attempt and the start of the wait pulses the read-done event
// unseen; the writer therefore tries again at least every kRetrySlice ms, so that it can never
// wait forever on a FIFO that has room. Each wait still ends the call after MILLISECONDS, counted
// on the tick from its start; a write that finds room at once reads no clock.
constexpr uint32_t kRetrySlice = 1;

int WriteWaiting(QelSFifoRecord* f, const void* data, uint32_t length, uint32_t milliseconds) {
    if (WritePieces(f, data, length, nullptr, 0))
        return 1;
    uint32_t start = zk::GetTickCount();
    for (;;) {
        if (zk::GetLastError() != QELSFIFO_E_NO_ROOM)
            return 0;
        uint32_t slice = kRetrySlice;
        if (milliseconds != zk::kInfinite) {
            const uint32_t waited = zk::GetTickCount() - start;
            if (waited >= milliseconds)
                return Fail(QELSFIFO_E_NO_ROOM);
            if (milliseconds - waited < slice)
                slice = milliseconds - waited;
        }
        const uint32_t r = zk::WaitForSingleObject(f->readDone.get(), slice);
        if (r == zk::kWaitObject0)
            start = zk::GetTickCount(); // a removal: the next wait has its full time again
        else if (r != zk::kWaitTimeout)
            return Fail(QELSFIFO_E_WAIT_FAILED);
        if (WritePieces(f, data, length, nullptr, 0))
            return 1;
    }
}

void* LockWrite(QelSFifoRecord* f, uint32_t length) {
    Lock lock(f);
    if (!lock.Ok())
        return nullptr;
    if (f->Mode() & QELSFIFO_MODE_GROWABLE) {
        Fail(QELSFIFO_E_MODE);
        return nullptr;
    }
    if (length == 0 || length > f->Get(kOffMaxLength)) {
        Fail(QELSFIFO_E_LENGTH);
        return nullptr;
    }
    if (f->Get(kOffWriteLock) != kNoLock) {
        Fail(QELSFIFO_E_WRITE_LOCKED);
        return nullptr;
    }
    const uint32_t width = f->Get(kOffWidth);
    uint32_t at;
    if (!Place(f->ring, width + length, at)) {
        Fail(QELSFIFO_E_NO_ROOM);
        return nullptr;
    }
    f->Put(kOffWriteLock, at);
    f->Put(kOffWriteLockLength, length);
    return f->ring.Data() + at + width;
}

int CommitWrite(QelSFifoRecord* f, uint32_t actualLength) {
    DeferredSet later;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    uint32_t at;
    if (!EndLock(f, kOffWriteLock, QELSFIFO_E_NOT_WRITE_LOCKED, at))
        return 0;
    if (actualLength > f->Get(kOffWriteLockLength))
        return Fail(QELSFIFO_E_COMMIT_LENGTH);
    // The recorded offset lies in a header that other processes can write.
    if (actualLength != 0 && uint64_t(at) + f->Get(kOffWidth) + actualLength > f->Get(kOffCapacity))
        return Fail(QELSFIFO_E_DAMAGED);
    if (actualLength != 0)
        Publish(f, at, actualLength, later);
    return 1;
}

int CancelLock(QelSFifoRecord* f, uint32_t lockOffset, uint32_t notLocked) {
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    uint32_t at;
    return EndLock(f, lockOffset, notLocked, at) ? 1 : 0;
}

int Clear(QelSFifoRecord* f) {
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    if (f->Get(kOffReadLock) != kNoLock)
        return Fail(QELSFIFO_E_READ_LOCKED);
    if (f->Get(kOffWriteLock) != kNoLock)
        return Fail(QELSFIFO_E_WRITE_LOCKED);
    ClearRing(f->ring);
    if (f->EventMode())
        zk::ResetEvent(f->dataEvent.get());
    zk::PulseEvent(f->readDone.get());
    return 1;
}

int IsEmpty(QelSFifoRecord* f) {
    Lock lock(f);
    return f->Get(kOffCount) == 0 ? 1 : 0;
}

uint32_t GetFreeSize(QelSFifoRecord* f) {
    Lock lock(f);
    return FreeSize(f->ring);
}

} // namespace qelsfifo
