// qelsfifo: ring-buffer message queues guarded by a mutex, private (heap) or shared between
// processes (named shared memory), that notify their reader by event, posted message, posted
// thread message or APC.
#include "qelsfifo/qelsfifo.h"

#include "Platform/kernel/kernel.h"
#include "Platform/kernel/kernel_sync.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

constexpr uint32_t kVersion = 0x4300;
constexpr uint32_t kModes = 0xF0011;
constexpr uint32_t kKindBits = 0xF0000;
constexpr uint32_t kNotifyBits = 0xE0000;
constexpr uint32_t kChangeMask = 0xE0001;
constexpr uint32_t kTag = 0x4F464653u; // "SFFO"
constexpr uint32_t kTag2 = 48;
constexpr uint32_t kMarker = 100;
constexpr uint32_t kHeaderSize = 100;
constexpr uint32_t kNoLock = 0xFFFFFFFFu;
constexpr size_t kMaxNameLength = 250;
constexpr size_t kMaxTraceNameLength = 63;

// Header offsets (32-bit little-endian words).
enum : uint32_t {
    kOffCapacity = 0,
    kOffMode = 4,
    kOffSignal1 = 8,
    kOffMarker = 24,
    kOffMaxLength = 28,
    kOffWidth = 32,
    kOffCount = 36,
    kOffWrite = 40,
    kOffRead = 44,
    kOffEnd = 48,
    kOffReadLock = 52,
    kOffReadLockLength = 56,
    kOffWriteLock = 60,
    kOffWriteLockLength = 64,
    kOffTickRead = 68,
    kOffTickWrite = 72,
    kOffOpenCount = 76,
    kOffCapacityAtCreation = 80,
    kOffSignalHigh1 = 84,
};

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t WidthFor(uint32_t maxLength) {
    return maxLength <= 256 ? 1 : maxLength <= 65536 ? 2 : 4;
}

bool Fail(uint32_t code) {
    zk::SetLastError(code);
    return false;
}

// A private FIFO's lock: process-local and re-entrant like the named mutex of a shared FIFO, so
// that a trace callback, which runs under the lock, may call into its own FIFO.
class LocalLock {
public:
    void lock() {
        const pthread_t self = pthread_self();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        // A FIFO operation holds the lock for a fraction of a microsecond, so a thread that finds
        // it held tries again after short pauses before it sleeps; when a later attempt finds
        // somebody sleeping on the lock, it sleeps as well.
        uint32_t seen;
        if (!TryTake(seen) && !zk::detail::TakeWithBackoff([&] {
                return TryTake(seen) ? 1 : seen == 2 ? -1 : 0;
            })) {
            // 2: locked, and somebody may sleep on it.
            uint32_t c = state_.exchange(2, std::memory_order_acquire);
            while (c != 0) {
                zk::detail::FutexWait(&state_, 2, -1, true);
                c = state_.exchange(2, std::memory_order_acquire);
            }
        }
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ != 0)
            return;
        owner_.store(pthread_t(), std::memory_order_relaxed);
        if (state_.exchange(0, std::memory_order_release) == 2)
            zk::detail::FutexWake(&state_, 1, true);
    }

private:
    // SEEN: the lock word found by an attempt that failed.
    bool TryTake(uint32_t& seen) {
        seen = 0;
        return state_.compare_exchange_strong(seen, 1, std::memory_order_acquire);
    }

    std::atomic<uint32_t> state_{0}; // 0 free, 1 locked, 2 locked with sleepers
    std::atomic<pthread_t> owner_{};
    uint32_t depth_ = 0;
};

} // namespace

// The handle record.
struct QelSFifoRecord {
    zk::Handle dataEvent = nullptr;
    zk::Handle mutex = nullptr;
    zk::Handle readDone = nullptr;
    uint32_t tag = kTag;
    uint32_t tag2 = kTag2;
    zk::Handle mapping = nullptr;
    uint8_t* block = nullptr;
    QelSFifoRecord* prev = nullptr;
    QelSFifoRecord* next = nullptr;
    const char* name = nullptr;
    uint32_t traceUser = 0;
    QelSFifoTraceCallback trace = nullptr;
    size_t blockSize = 0; // bytes of the block that may be touched
    bool shared = false;
    bool growable = false; // the block moves when it grows (under the lock)
    // A private FIFO's mutex (the named mutex serves shared ones).
    LocalLock privateLock;

    uint32_t Get(uint32_t off) const { return Get32(block + off); }
    void Put(uint32_t off, uint32_t v) { Put32(block + off, v); }
    // A time stamp changes once a millisecond at most: unchanged, its cache line is not written.
    void PutTick(uint32_t off, uint32_t tick) {
        if (Get(off) != tick)
            Put(off, tick);
    }
    uint32_t Mode() const { return Get(kOffMode); }
    bool EventMode() const { return (Mode() & kNotifyBits) == 0; }
    uintptr_t SignalWord(int i) const {
        uintptr_t low = Get(kOffSignal1 + 4 * i);
        if constexpr (sizeof(uintptr_t) > 4)
            return low | uintptr_t(Get(kOffSignalHigh1 + 4 * i)) << 32;
        return low;
    }
    void SetSignalWord(int i, uintptr_t v) {
        Put(kOffSignal1 + 4 * i, uint32_t(v));
        if constexpr (sizeof(uintptr_t) > 4)
            Put(kOffSignalHigh1 + 4 * i, uint32_t(uint64_t(v) >> 32));
    }
};

namespace {

// Process-wide state: the list of open handles, the enumeration cursor, trace registrations.
struct TraceRegistration {
    std::string name;
    uint32_t userValue;
    QelSFifoTraceCallback callback;
};

struct Library {
    std::mutex listLock;
    QelSFifoRecord* first = nullptr;
    QelSFifoRecord* last = nullptr;
    QelSFifoRecord* cursor = nullptr;
    uint32_t count = 0;
    std::vector<TraceRegistration> traces;
};

Library& Lib() {
    static Library* lib = new Library();
    return *lib;
}

bool BlockValid(const QelSFifoRecord* f) {
    return f->block != nullptr && f->Get(kOffMarker) == kMarker;
}

bool Validate(QelSFifoHandle f) {
    if (f == nullptr || f->tag != kTag)
        return Fail(QELSFIFO_E_HANDLE);
    if (f->tag2 != kTag2)
        return Fail(QELSFIFO_E_DAMAGED);
    bool valid;
    if (f->growable) { // another thread may be moving the block
        std::lock_guard g(f->privateLock);
        valid = BlockValid(f);
    } else {
        valid = BlockValid(f);
    }
    return valid ? true : Fail(QELSFIFO_E_DAMAGED);
}

// Whether the header describes a FIFO that fits its block: checked when joining, after an
// abandoned mutex and before every operation on a shared FIFO.
bool HeaderSane(const QelSFifoRecord* f) {
    const uint32_t cap = f->Get(kOffCapacity);
    const uint32_t max = f->Get(kOffMaxLength);
    if (f->Get(kOffMarker) != kMarker || cap < 16 || size_t(cap) + kHeaderSize > f->blockSize ||
        max == 0 || uint64_t(max) + 4 > cap || f->Get(kOffWidth) != WidthFor(max))
        return false;
    const uint32_t w = f->Get(kOffWrite), r = f->Get(kOffRead), e = f->Get(kOffEnd);
    return w <= cap && r <= cap && e <= cap && f->Get(kOffCount) <= cap;
}

// Walks the held messages; true when they run from the read offset to the write offset.
bool MessagesConsistent(const QelSFifoRecord* f) {
    const uint32_t cap = f->Get(kOffCapacity), max = f->Get(kOffMaxLength);
    const uint32_t width = f->Get(kOffWidth), count = f->Get(kOffCount);
    const uint32_t read = f->Get(kOffRead), write = f->Get(kOffWrite);
    uint32_t pos = read, end = f->Get(kOffEnd);
    bool wrapped = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos == end) { // the reader wraps once, to the messages before the read offset
            if (wrapped || write > read)
                return false;
            wrapped = true;
            pos = 0;
            end = write;
        }
        if (uint64_t(pos) + width > end)
            return false;
        uint32_t len = 0;
        for (uint32_t b = 0; b < width; ++b)
            len |= uint32_t(f->block[kHeaderSize + pos + b]) << (8 * b);
        len += 1;
        if (len > max || uint64_t(pos) + width + len > end || end > cap)
            return false;
        pos += width + len;
    }
    return count == 0 || pos == write;
}

// Makes the FIFO usable again after its mutex was abandoned: a FIFO whose messages do not add
// up is emptied and its locks are ended.
void Repair(QelSFifoRecord* f) {
    if (!HeaderSane(f) || !MessagesConsistent(f)) {
        const uint32_t cap = f->Get(kOffCapacity), max = f->Get(kOffMaxLength);
        if (f->Get(kOffMarker) != kMarker || size_t(cap) + kHeaderSize > f->blockSize || max == 0 ||
            uint64_t(max) + 4 > cap)
            return; // not repairable: operations refuse it as damaged
        f->Put(kOffWidth, WidthFor(max));
        f->Put(kOffCount, 0);
        f->Put(kOffWrite, 0);
        f->Put(kOffRead, 0);
        f->Put(kOffEnd, 0);
        f->Put(kOffReadLock, kNoLock);
        f->Put(kOffWriteLock, kNoLock);
        if (f->dataEvent != nullptr)
            zk::ResetEvent(f->dataEvent);
    }
}

// Holds the FIFO mutex for one operation.
class Lock {
public:
    explicit Lock(QelSFifoRecord* f) : f_(f) {
        if (!f->shared) {
            f->privateLock.lock();
            held_ = true;
            return;
        }
        uint32_t r = zk::WaitForSingleObject(f->mutex, zk::kInfinite);
        abandoned_ = r == zk::kWaitAbandoned0;
        if (abandoned_ && f->block != nullptr)
            Repair(f);
        held_ = r == zk::kWaitObject0 || abandoned_;
    }
    ~Lock() {
        if (!held_)
            return;
        if (f_->shared)
            zk::ReleaseMutex(f_->mutex);
        else
            f_->privateLock.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // False (with the code set) when the mutex could not be taken or the header is damaged.
    bool Ok() const {
        if (!held_)
            return Fail(QELSFIFO_E_RESOURCES);
        if (f_->shared && !HeaderSane(f_))
            return Fail(QELSFIFO_E_DAMAGED);
        return true;
    }
    bool Abandoned() const { return abandoned_; }

private:
    QelSFifoRecord* f_;
    bool held_ = false;
    bool abandoned_ = false;
};

uint8_t* Data(QelSFifoRecord* f) {
    return f->block + kHeaderSize;
}

// Where a slot of NEED bytes goes; false when the FIFO is full.
bool Place(const QelSFifoRecord* f, uint32_t need, uint32_t& at) {
    const uint32_t cap = f->Get(kOffCapacity), w = f->Get(kOffWrite), r = f->Get(kOffRead);
    if (w == r) {
        if (f->Get(kOffCount) != 0)
            return false;
        if (need > cap)
            return false;
        at = 0;
        return true;
    }
    if (w > r) {
        if (cap - w >= need) {
            at = w;
            return true;
        }
        if (r >= need) {
            at = 0;
            return true;
        }
        return false;
    }
    if (r - w >= need) {
        at = w;
        return true;
    }
    return false;
}

// Enlarges a growable FIFO's block; a wrapped upper segment moves up with the growth.
bool Grow(QelSFifoRecord* f) {
    const uint32_t cap = f->Get(kOffCapacity), max = f->Get(kOffMaxLength);
    const uint64_t growth = uint64_t(max) * 4 + 16;
    const uint64_t newCap = cap + growth;
    if (newCap + kHeaderSize > 0xFFFFFFFFu)
        return false;
    auto* nb = static_cast<uint8_t*>(realloc(f->block, size_t(newCap) + kHeaderSize));
    if (nb == nullptr)
        return false;
    f->block = nb;
    f->blockSize = size_t(newCap) + kHeaderSize;
    const uint32_t r = f->Get(kOffRead), w = f->Get(kOffWrite);
    if (f->Get(kOffCount) != 0 && r >= w) {
        memmove(Data(f) + r + growth, Data(f) + r, cap - r);
        f->Put(kOffRead, uint32_t(r + growth));
        f->Put(kOffEnd, uint32_t(f->Get(kOffEnd) + growth));
    }
    f->Put(kOffCapacity, uint32_t(newCap));
    return true;
}

void Notify(QelSFifoRecord* f, bool wasEmpty) {
    const uint32_t mode = f->Mode();
    if ((mode & kNotifyBits) == 0) {
        if (wasEmpty)
            zk::SetEvent(f->dataEvent);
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

// Publishes the message of LEN bytes whose bytes already stand behind the prefix at AT.
void Publish(QelSFifoRecord* f, uint32_t at, uint32_t len) {
    const uint32_t width = f->Get(kOffWidth);
    const bool wasEmpty = f->Get(kOffCount) == 0;
    if (wasEmpty) {
        f->Put(kOffRead, at);
        f->Put(kOffEnd, at);
    }
    f->Put(kOffCount, f->Get(kOffCount) + 1);
    const uint32_t write = at + width + len;
    f->Put(kOffWrite, write);
    if (write > f->Get(kOffEnd))
        f->Put(kOffEnd, write);
    const uint32_t tick = zk::GetTickCountCoarse();
    f->PutTick(kOffTickWrite, tick);
    if (f->trace != nullptr)
        f->trace(f->traceUser, f->name, tick, Data(f) + at + width, len);
    const uint32_t prefix = len - 1;
    for (uint32_t b = 0; b < width; ++b)
        Data(f)[at + b] = uint8_t(prefix >> (8 * b));
    Notify(f, wasEmpty);
}

// The oldest message: its slot offset and length (wrapping the reader when needed).
bool Oldest(QelSFifoRecord* f, uint32_t& at, uint32_t& len) {
    if (f->Get(kOffCount) == 0)
        return Fail(QELSFIFO_E_EMPTY);
    if (f->Get(kOffReadLock) != kNoLock)
        return Fail(QELSFIFO_E_READ_LOCKED);
    if (f->Get(kOffRead) == f->Get(kOffEnd)) {
        f->Put(kOffRead, 0);
        f->Put(kOffEnd, f->Get(kOffWrite));
    }
    const uint32_t width = f->Get(kOffWidth), cap = f->Get(kOffCapacity);
    at = f->Get(kOffRead);
    if (uint64_t(at) + width > cap)
        return Fail(QELSFIFO_E_DAMAGED);
    uint32_t prefix = 0;
    for (uint32_t b = 0; b < width; ++b)
        prefix |= uint32_t(Data(f)[at + b]) << (8 * b);
    len = prefix + 1;
    if (len == 0 || uint64_t(at) + width + len > cap)
        return Fail(QELSFIFO_E_DAMAGED);
    return true;
}

void RemoveOldest(QelSFifoRecord* f, uint32_t at, uint32_t len) {
    f->Put(kOffRead, at + f->Get(kOffWidth) + len);
    const uint32_t count = f->Get(kOffCount) - 1;
    f->Put(kOffCount, count);
    f->PutTick(kOffTickRead, zk::GetTickCountCoarse());
    if (f->EventMode()) {
        if (count != 0)
            zk::SetEvent(f->dataEvent);
        else
            zk::ResetEvent(f->dataEvent);
    }
    zk::PulseEvent(f->readDone);
}

enum class ReadKind { Read, Peek, PeekStart };

int ReadCommon(QelSFifoHandle f, void* buffer, uint32_t bufferSize, uint32_t* outLength,
               ReadKind kind) {
    if (!Validate(f))
        return 0;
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
        memcpy(buffer, Data(f) + at + f->Get(kOffWidth), copy);
    if (kind == ReadKind::Read)
        RemoveOldest(f, at, len);
    return 1;
}

// Appends one message of the pieces; NO_ROOM when it does not fit (after growing once).
int WritePieces(QelSFifoHandle f, const void* d1, uint32_t l1, const void* d2, uint32_t l2) {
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
    if (!Place(f, need, at)) {
        if (!(f->Mode() & QELSFIFO_MODE_GROWABLE) || !Grow(f) || !Place(f, need, at))
            return Fail(QELSFIFO_E_NO_ROOM);
    }
    uint8_t* dst = Data(f) + at + width;
    if (l1 != 0)
        memcpy(dst, d1, l1);
    if (l2 != 0)
        memcpy(dst + l1, d2, l2);
    Publish(f, at, uint32_t(len));
    return 1;
}

// A removal between the failed attempt and the start of the wait pulses the read-done event
// unseen; the writer therefore tries again at least every kRetrySlice ms, so that it can never
// wait forever on a FIFO that has room. Each wait still ends the call after MILLISECONDS, counted
// on the tick from its start; a write that finds room at once reads no clock.
constexpr uint32_t kRetrySlice = 1;

int WriteWaiting(QelSFifoHandle f, const void* data, uint32_t length, uint32_t milliseconds) {
    if (!Validate(f))
        return 0;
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
        const uint32_t r = zk::WaitForSingleObject(f->readDone, slice);
        if (r == zk::kWaitObject0)
            start = zk::GetTickCount(); // a removal: the next wait has its full time again
        else if (r != zk::kWaitTimeout)
            return Fail(QELSFIFO_E_WAIT_FAILED);
        if (WritePieces(f, data, length, nullptr, 0))
            return 1;
    }
}

// Ends the read or write lock at LOCK_OFFSET without touching the message; NOT_LOCKED when none
// is held.
int CancelLock(QelSFifoHandle f, uint32_t lockOffset, uint32_t notLocked) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    if (f->Get(lockOffset) == kNoLock)
        return Fail(notLocked);
    f->Put(lockOffset, kNoLock);
    return 1;
}

void CloseKernel(zk::Handle& h) {
    if (h != nullptr)
        zk::CloseHandle(h);
    h = nullptr;
}

// Releases what a handle record holds (its mutex last) and frees it.
void FreeRecord(QelSFifoRecord* f) {
    CloseKernel(f->dataEvent);
    if (f->readDone != nullptr)
        zk::ResetEvent(f->readDone);
    CloseKernel(f->readDone);
    f->tag = 0;
    if (f->mapping != nullptr)
        CloseKernel(f->mapping);
    else
        free(f->block);
    f->block = nullptr;
    CloseKernel(f->mutex);
    delete f;
}

void ApplyRegistration(QelSFifoRecord* f) {
    if (f->name == nullptr)
        return;
    for (const TraceRegistration& t : Lib().traces) {
        if (t.name == f->name) {
            f->traceUser = t.userValue;
            f->trace = t.callback;
            return;
        }
    }
}

bool CreateKernelObjects(QelSFifoRecord* f, uint32_t mode, const std::string& name) {
    const bool shared = (mode & QELSFIFO_MODE_SHARED) != 0;
    if ((mode & kNotifyBits) == 0) {
        f->dataEvent = zk::CreateEvent(!(mode & QELSFIFO_MODE_SIGNAL_ONCE), false,
                                       shared ? (name + ".event").c_str() : nullptr);
        if (f->dataEvent == nullptr)
            return false;
    }
    f->readDone = zk::CreateEvent(true, false, shared ? (name + ".rdoev").c_str() : nullptr);
    return f->readDone != nullptr;
}

void InitHeader(QelSFifoRecord* f, uint32_t mode, uint32_t capacity, uint32_t maxLength) {
    const uint32_t now = zk::GetTickCountCoarse();
    f->Put(kOffReadLock, kNoLock);
    f->Put(kOffWriteLock, kNoLock);
    f->Put(kOffCapacity, capacity);
    f->Put(kOffCapacityAtCreation, capacity);
    f->Put(kOffMode, mode);
    f->Put(kOffMaxLength, maxLength);
    f->Put(kOffMarker, kMarker);
    f->Put(kOffWidth, WidthFor(maxLength));
    f->Put(kOffTickRead, now);
    f->Put(kOffTickWrite, now);
    f->Put(kOffOpenCount, 0);
}

// Creates or joins the shared FIFO NAME. The mutex comes first and guards the set-up, so that
// a joining process never sees a half-written header.
bool SetUpShared(QelSFifoRecord* f, uint32_t mode, uint32_t capacity, uint32_t maxLength,
                 const char* name, uint32_t& error) {
    const std::string base = name;
    f->mutex = zk::CreateMutex(false, (base + ".mutex").c_str());
    if (f->mutex == nullptr)
        return false;
    Lock lock(f);
    bool existed = false;
    f->mapping = zk::CreateSharedMemory(name, size_t(capacity) + kHeaderSize, &existed);
    if (f->mapping == nullptr) {
        const uint32_t e = zk::GetLastError();
        if (e == zk::kErrorInvalidData || e == zk::kErrorInvalidHandle)
            error = QELSFIFO_E_NOT_A_FIFO;
        return false;
    }
    f->block = static_cast<uint8_t*>(zk::SharedMemoryAddress(f->mapping));
    f->blockSize = zk::SharedMemorySize(f->mapping);
    if (existed) {
        if (lock.Abandoned() && f->blockSize >= kHeaderSize)
            Repair(f);
        if (f->blockSize < kHeaderSize || !HeaderSane(f)) {
            error = QELSFIFO_E_NOT_A_FIFO;
            return false;
        }
        if ((f->Mode() & kModes) != (mode & kModes) || maxLength > f->Get(kOffMaxLength)) {
            error = QELSFIFO_E_JOIN_MISMATCH;
            return false;
        }
    } else {
        InitHeader(f, mode, capacity, maxLength);
    }
    return CreateKernelObjects(f, mode, base);
}

QelSFifoHandle CreateFifo(uint32_t mode, uint32_t capacity, uint32_t maxLength, const void* last) {
    if ((mode & ~kModes) != 0 || __builtin_popcount(mode & kKindBits) > 1 ||
        ((mode & QELSFIFO_MODE_SHARED) && (mode & QELSFIFO_MODE_GROWABLE))) {
        Fail(QELSFIFO_E_MODE);
        return nullptr;
    }
    if (capacity < 16) {
        Fail(QELSFIFO_E_CAPACITY);
        return nullptr;
    }
    if (maxLength == 0 || uint64_t(maxLength) + 4 > capacity) {
        Fail(QELSFIFO_E_MAX_LENGTH);
        return nullptr;
    }
    const bool shared = (mode & QELSFIFO_MODE_SHARED) != 0;
    const char* name = static_cast<const char*>(last);
    if (shared && (name == nullptr || *name == 0 || strlen(name) > kMaxNameLength)) {
        Fail(QELSFIFO_E_NAME);
        return nullptr;
    }
    if ((mode & kNotifyBits) != 0 && last == nullptr) {
        Fail(QELSFIFO_E_MODE);
        return nullptr;
    }
    auto* f = new (std::nothrow) QelSFifoRecord();
    if (f == nullptr) {
        Fail(QELSFIFO_E_RESOURCES);
        return nullptr;
    }
    uint32_t error = QELSFIFO_E_RESOURCES;
    auto fail = [&]() -> QelSFifoHandle {
        FreeRecord(f);
        Fail(error);
        return nullptr;
    };
    f->shared = shared;
    f->growable = (mode & QELSFIFO_MODE_GROWABLE) != 0;
    if (shared) {
        if (!SetUpShared(f, mode, capacity, maxLength, name, error))
            return fail();
    } else {
        f->block = static_cast<uint8_t*>(calloc(size_t(capacity) + kHeaderSize, 1));
        if (f->block == nullptr)
            return fail();
        f->blockSize = size_t(capacity) + kHeaderSize;
        InitHeader(f, mode, capacity, maxLength);
        if ((mode & kNotifyBits) != 0) {
            const auto* words = static_cast<const uintptr_t*>(last);
            const int n = (mode & QELSFIFO_MODE_APC) ? 3 : 4;
            for (int i = 0; i < n; ++i)
                f->SetSignalWord(i, words[i]);
        }
        if (!CreateKernelObjects(f, mode, std::string()))
            return fail();
    }
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    f->prev = lib.last;
    if (lib.last != nullptr)
        lib.last->next = f;
    else
        lib.first = f;
    lib.last = f;
    ++lib.count;
    lib.cursor = nullptr;
    Lock lock(f);
    f->Put(kOffOpenCount, f->Get(kOffOpenCount) + 1);
    return f;
}

void DestroyLocked(QelSFifoRecord* f) {
    Library& lib = Lib();
    {
        Lock lock(f);
        const uint32_t opens = f->Get(kOffOpenCount);
        f->Put(kOffOpenCount, opens > 0 ? opens - 1 : 0);
    }
    if (f->prev != nullptr)
        f->prev->next = f->next;
    else
        lib.first = f->next;
    if (f->next != nullptr)
        f->next->prev = f->prev;
    else
        lib.last = f->prev;
    --lib.count;
    lib.cursor = nullptr;
    FreeRecord(f);
}

// Destroys every handle still open when the library is unloaded.
__attribute__((destructor)) void DestroyAll() {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    while (lib.first != nullptr)
        DestroyLocked(lib.first);
}

} // namespace

extern "C" {

uint32_t QelSFifoDLLVersion(void) {
    return kVersion;
}
uint32_t QelSFifoSupportedModes(void) {
    return kModes;
}

int QelSFifoCheckValid(QelSFifoHandle fifo) {
    return Validate(fifo) ? 1 : 0;
}

QelSFifoHandle QelSFifoCreate(uint32_t mode, uint32_t capacity, uint32_t maxLength,
                              const void* last) {
    return CreateFifo(mode, capacity, maxLength, last);
}

int QelSFifoDestroy(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    std::lock_guard g(Lib().listLock);
    DestroyLocked(fifo);
    return 1;
}

int QelSFifoChangeSignalMode(QelSFifoHandle f, uint32_t mask, uint32_t value,
                             const uintptr_t* signalWords) {
    if (!Validate(f))
        return 0;
    if (mask == 0)
        return 1;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    const uint32_t old = f->Mode();
    if ((mask & ~kChangeMask) != 0 || f->shared)
        return Fail(QELSFIFO_E_MODE);
    const uint32_t mode = (mask & value) | (~mask & old);
    if (__builtin_popcount(mode & kNotifyBits) > 1)
        return Fail(QELSFIFO_E_MODE);
    if (mode == old)
        return 1;
    const uint32_t oldKind = old & kNotifyBits, newKind = mode & kNotifyBits;
    if (newKind != 0 && newKind != oldKind) {
        if (signalWords == nullptr)
            return Fail(QELSFIFO_E_MODE);
        const int n = (newKind & QELSFIFO_MODE_APC) ? 3 : 4;
        for (int i = 0; i < n; ++i)
            f->SetSignalWord(i, signalWords[i]);
        CloseKernel(f->dataEvent);
    } else if (newKind == 0 && (oldKind != 0 || ((mode ^ old) & QELSFIFO_MODE_SIGNAL_ONCE) != 0)) {
        zk::Handle e = zk::CreateEvent(!(mode & QELSFIFO_MODE_SIGNAL_ONCE), false, nullptr);
        if (e == nullptr)
            return Fail(QELSFIFO_E_RESOURCES);
        CloseKernel(f->dataEvent);
        f->dataEvent = e;
    }
    f->Put(kOffMode, mode);
    const bool held = f->Get(kOffCount) != 0;
    if (newKind == 0) {
        if (held)
            zk::SetEvent(f->dataEvent);
        else
            zk::ResetEvent(f->dataEvent);
    } else if (held) {
        // One notification for what is held: as for a write into an empty FIFO.
        Notify(f, true);
    }
    return 1;
}

void* QelSFifoGetEventHandle(QelSFifoHandle f) {
    if (!Validate(f))
        return nullptr;
    Lock lock(f);
    if (!f->EventMode()) {
        Fail(QELSFIFO_E_MODE);
        return nullptr;
    }
    return f->dataEvent;
}

void* QelSFifoGetReadDoneEventHandle(QelSFifoHandle f) {
    if (!Validate(f))
        return nullptr;
    return f->readDone;
}

int QelSFifoClear(QelSFifoHandle f) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    if (f->Get(kOffReadLock) != kNoLock)
        return Fail(QELSFIFO_E_READ_LOCKED);
    if (f->Get(kOffWriteLock) != kNoLock)
        return Fail(QELSFIFO_E_WRITE_LOCKED);
    f->Put(kOffCount, 0);
    f->Put(kOffWrite, 0);
    f->Put(kOffRead, 0);
    f->Put(kOffEnd, 0);
    if (f->EventMode())
        zk::ResetEvent(f->dataEvent);
    zk::PulseEvent(f->readDone);
    return 1;
}

int QelSFifoIsEmpty(QelSFifoHandle f) {
    Lock lock(f);
    return f->Get(kOffCount) == 0 ? 1 : 0;
}

uint32_t QelSFifoGetFreeSize(QelSFifoHandle f) {
    Lock lock(f);
    const uint32_t cap = f->Get(kOffCapacity), w = f->Get(kOffWrite), r = f->Get(kOffRead);
    if (f->Get(kOffCount) == 0)
        return cap;
    if (r < w)
        return cap - w + r;
    return r - w;
}

int QelSFifoRead(QelSFifoHandle f, void* buffer, uint32_t bufferSize, uint32_t* outLength) {
    return ReadCommon(f, buffer, bufferSize, outLength, ReadKind::Read);
}

int QelSFifoPeek(QelSFifoHandle f, void* buffer, uint32_t bufferSize, uint32_t* outLength) {
    return ReadCommon(f, buffer, bufferSize, outLength, ReadKind::Peek);
}

int QelSFifoPeekStart(QelSFifoHandle f, void* buffer, uint32_t bufferSize, uint32_t* outLength) {
    return ReadCommon(f, buffer, bufferSize, outLength, ReadKind::PeekStart);
}

int QelSFifoRemove(QelSFifoHandle f) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    uint32_t at, len;
    if (!Oldest(f, at, len))
        return 0;
    RemoveOldest(f, at, len);
    return 1;
}

void* QelSFifoLockRead(QelSFifoHandle f, uint32_t* outLength) {
    if (!Validate(f))
        return nullptr;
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
    return Data(f) + at + f->Get(kOffWidth);
}

int QelSFifoCommitRead(QelSFifoHandle f) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    const uint32_t at = f->Get(kOffReadLock);
    if (at == kNoLock)
        return Fail(QELSFIFO_E_NOT_READ_LOCKED);
    f->Put(kOffReadLock, kNoLock);
    RemoveOldest(f, at, f->Get(kOffReadLockLength));
    return 1;
}

int QelSFifoCancelRead(QelSFifoHandle f) {
    return CancelLock(f, kOffReadLock, QELSFIFO_E_NOT_READ_LOCKED);
}

int QelSFifoWrite(QelSFifoHandle f, const void* data, uint32_t length) {
    if (!Validate(f))
        return 0;
    return WritePieces(f, data, length, nullptr, 0);
}

int QelSFifoWrite2(QelSFifoHandle f, const void* data1, uint32_t length1, const void* data2,
                   uint32_t length2) {
    if (!Validate(f))
        return 0;
    return WritePieces(f, data1, length1, data2, length2);
}

int QelSFifoWriteWait(QelSFifoHandle f, const void* data, uint32_t length) {
    return WriteWaiting(f, data, length, zk::kInfinite);
}

int QelSFifoWriteWaitTimeOut(QelSFifoHandle f, const void* data, uint32_t length,
                             uint32_t milliseconds) {
    return WriteWaiting(f, data, length, milliseconds);
}

void* QelSFifoLockWrite(QelSFifoHandle f, uint32_t length) {
    if (!Validate(f))
        return nullptr;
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
    if (!Place(f, width + length, at)) {
        Fail(QELSFIFO_E_NO_ROOM);
        return nullptr;
    }
    f->Put(kOffWriteLock, at);
    f->Put(kOffWriteLockLength, length);
    return Data(f) + at + width;
}

int QelSFifoCommitWrite(QelSFifoHandle f, uint32_t actualLength) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    const uint32_t at = f->Get(kOffWriteLock);
    if (at == kNoLock)
        return Fail(QELSFIFO_E_NOT_WRITE_LOCKED);
    f->Put(kOffWriteLock, kNoLock);
    if (actualLength > f->Get(kOffWriteLockLength))
        return Fail(QELSFIFO_E_COMMIT_LENGTH);
    // The recorded offset lies in a header that other processes can write.
    if (actualLength != 0 && uint64_t(at) + f->Get(kOffWidth) + actualLength > f->Get(kOffCapacity))
        return Fail(QELSFIFO_E_DAMAGED);
    if (actualLength != 0)
        Publish(f, at, actualLength);
    return 1;
}

int QelSFifoCancelWrite(QelSFifoHandle f) {
    return CancelLock(f, kOffWriteLock, QELSFIFO_E_NOT_WRITE_LOCKED);
}

int QelSFifoDiagSetName(QelSFifoHandle f, const char* name) {
    std::lock_guard g(Lib().listLock);
    Lock lock(f);
    f->name = name;
    ApplyRegistration(f);
    return 1;
}

const char* QelSFifoDiagGetName(QelSFifoHandle f) {
    return f->name;
}

void QelSFifoDiagGetAccessTimes(QelSFifoHandle f, uint32_t reference, uint32_t* outSinceRead,
                                uint32_t* outSinceWrite) {
    Lock lock(f);
    if (outSinceRead != nullptr)
        *outSinceRead = f->Get(kOffTickRead) - reference;
    if (outSinceWrite != nullptr)
        *outSinceWrite = f->Get(kOffTickWrite) - reference;
}

int QelSFifoDiagSetTrace(QelSFifoHandle f, uint32_t userValue, QelSFifoTraceCallback callback) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    f->traceUser = userValue;
    f->trace = callback;
    return 1;
}

int QelSFifoDiagClearTrace(QelSFifoHandle f) {
    return QelSFifoDiagSetTrace(f, 0, nullptr);
}

int QelSFifoDiagSetTraceByName(const char* name, uint32_t userValue,
                               QelSFifoTraceCallback callback) {
    if (name == nullptr || strlen(name) > kMaxTraceNameLength)
        return 0;
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    bool found = false;
    for (TraceRegistration& t : lib.traces) {
        if (t.name == name) {
            t.userValue = userValue;
            t.callback = callback;
            found = true;
        }
    }
    if (!found) {
        if (lib.traces.size() == lib.traces.capacity())
            lib.traces.reserve(lib.traces.size() + 16);
        lib.traces.push_back(TraceRegistration{name, userValue, callback});
    }
    for (QelSFifoRecord* f = lib.first; f != nullptr; f = f->next) {
        if (f->name != nullptr && strcmp(f->name, name) == 0) {
            Lock lock(f);
            f->traceUser = userValue;
            f->trace = callback;
        }
    }
    return 1;
}

int QelSFifoDiagClearTraceByName(const char* name) {
    if (name == nullptr)
        return 0;
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    size_t i = 0;
    while (i < lib.traces.size() && lib.traces[i].name != name)
        ++i;
    if (i == lib.traces.size())
        return 0;
    lib.traces[i] = std::move(lib.traces.back());
    lib.traces.pop_back();
    if (lib.traces.empty())
        std::vector<TraceRegistration>().swap(lib.traces);
    for (QelSFifoRecord* f = lib.first; f != nullptr; f = f->next) {
        if (f->name != nullptr && strcmp(f->name, name) == 0) {
            Lock lock(f);
            f->traceUser = 0;
            f->trace = nullptr;
        }
    }
    return 1;
}

uint32_t QelSFifoDiagGetOpenCount(QelSFifoHandle f) {
    if (!Validate(f))
        return 0;
    Lock lock(f);
    return f->Get(kOffOpenCount);
}

uint32_t QelSFifoDiagGetFifoCount(void) {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    return lib.count;
}

QelSFifoHandle QelSFifoDiagGetFirstFifo(void) {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    lib.cursor = lib.first;
    return lib.cursor;
}

QelSFifoHandle QelSFifoDiagGetNextFifo(void) {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    if (lib.cursor != nullptr)
        lib.cursor = lib.cursor->next;
    return lib.cursor;
}

} // extern "C"
