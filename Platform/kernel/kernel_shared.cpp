// Kernel layer: named objects across processes (shared memory, events, mutexes) and the public
// event and mutex calls that serve both private and named objects.
#include "Platform/kernel/kernel_internal.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {
namespace detail {
namespace {

// Every segment starts with this prefix; the object's bytes follow at kPrefixSize.
//
//   offset  size  meaning
//   0       4     magic "ZSK1", written last when the segment is set up
//   4       4     kind (1 shared memory, 2 event, 3 mutex)
//   8       8     zero (reserved)
//   16      8     object size in bytes
//   24      40    zero (reserved)
constexpr uint32_t kSegmentMagic = 0x314B535Au; // "ZSK1"
constexpr size_t kPrefixSize = 64;
constexpr size_t kOffMagic = 0;
constexpr size_t kOffKind = 4;
constexpr size_t kOffObjectSize = 16;
enum SegmentKind : uint32_t { kKindMemory = 1, kKindEvent = 2, kKindMutex = 3 };

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint64_t Get64(const uint8_t* p) {
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}
void Put64(uint8_t* p, uint64_t v) {
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

// POSIX name of a kernel-object name: "/zorvik-" and the name with every byte outside
// [A-Za-z0-9._-] as %XX, so that no name can reach another path; long names end in a hash.
std::string PosixName(const char* name) {
    std::string out = "/zorvik-";
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '_' || c == '-') {
            out += char(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > 200) {
        uint64_t h = 1469598103934665603ull;
        for (const char* p = name; *p; ++p)
            h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
        char tail[24];
        snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 180) + tail;
    }
    return out;
}

struct Segment {
    std::string posixName;
    int fd = -1;
    uint8_t* base = nullptr;
    size_t mapSize = 0;
    size_t objectSize = 0;
    uint8_t* Object() const { return base + kPrefixSize; }
};

using Initialiser = void (*)(uint8_t* object, const void* context);

// How long an open keeps trying when the file it opened is removed under it each time.
constexpr int64_t kOpenRetryNanos = 5'000'000'000;

// Liveness: every handle keeps a shared flock on its own descriptor of the segment, and the
// kernel drops it when the process ends, however it ends. Whoever can take the lock exclusively
// is alone with the segment: an opener then sets it up afresh, a closer removes it.

void LockWait(int fd, int op) {
    while (flock(fd, op) != 0 && errno == EINTR) {
    }
}

// Whether FD (stat ST) is still the file linked under NAME; a last close may have removed it
// between the open and the lock.
bool StillLinked(int fd, const std::string& name, struct stat& st) {
    if (fstat(fd, &st) != 0 || st.st_nlink == 0)
        return false;
    int now = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (now < 0)
        return false;
    struct stat linked {};
    const bool same =
        fstat(now, &linked) == 0 && linked.st_dev == st.st_dev && linked.st_ino == st.st_ino;
    close(now);
    return same;
}

// Maps the whole of FD into SEG.
bool Map(int fd, size_t size, Segment& seg) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return false;
    seg.base = static_cast<uint8_t*>(p);
    seg.mapSize = size;
    return true;
}

// Alone with the segment (exclusive lock): whatever a dead process left is dropped and the
// segment starts zero-filled. Refused for a file this layer did not make: neither empty nor
// zero-filled (a set-up that was cut short) nor carrying the magic.
uint32_t SetUpFresh(int fd, const struct stat& st, uint32_t kind, size_t size, Initialiser init,
                    const void* context, Segment& seg) {
    if (st.st_size != 0) {
        uint8_t magic[4] = {};
        if (size_t(st.st_size) < kPrefixSize || pread(fd, magic, 4, kOffMagic) != 4)
            return kErrorInvalidData;
        const uint32_t m = Get32(magic);
        if (m != kSegmentMagic && m != 0)
            return kErrorInvalidData;
    }
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(kPrefixSize + size)) != 0 ||
        !Map(fd, kPrefixSize + size, seg))
        return kErrorNotEnoughMemory;
    Put32(seg.base + kOffKind, kind);
    Put64(seg.base + kOffObjectSize, size);
    if (init != nullptr)
        init(seg.Object(), context);
    Put32(seg.base + kOffMagic, kSegmentMagic);
    seg.objectSize = size;
    return kErrorSuccess;
}

// Another live handle holds the segment (shared lock): it is joined as it is.
uint32_t Join(const struct stat& st, uint32_t kind, size_t size, int fd, Segment& seg) {
    if (size_t(st.st_size) < kPrefixSize)
        return kErrorInvalidData;
    if (!Map(fd, size_t(st.st_size), seg))
        return kErrorNotEnoughMemory;
    const uint64_t objSize = Get64(seg.base + kOffObjectSize);
    if (Get32(seg.base + kOffMagic) != kSegmentMagic || objSize > seg.mapSize - kPrefixSize)
        return kErrorInvalidData;
    if (Get32(seg.base + kOffKind) != kind)
        return kErrorInvalidHandle;
    if (kind != kKindMemory && objSize < size)
        return kErrorInvalidData;
    seg.objectSize = size_t(objSize);
    return kErrorSuccess;
}

// Creates or opens the segment NAME of KIND. EXISTED tells whether a live handle held it.
bool OpenSegment(const char* name, uint32_t kind, size_t size, Initialiser init,
                 const void* context, Segment& seg, bool& existed) {
    if (name == nullptr || *name == 0)
        return Fail(kErrorInvalidParameter);
    seg.posixName = PosixName(name);
    // Each new attempt means that another handle removed the file in between. Under heavy
    // churn of one name an opener can lose that race many times in a row, so it keeps trying
    // for a while rather than a fixed number of times.
    const int64_t giveUp = detail::MonotonicNanos() + kOpenRetryNanos;
    for (int attempt = 0; attempt == 0 || detail::MonotonicNanos() < giveUp; ++attempt) {
        int fd = shm_open(seg.posixName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return Fail(errno == EACCES ? kErrorAccessDenied : kErrorInvalidParameter);
        // The exclusive lock is only tried: a live holder keeps its shared lock for as long as it
        // holds the object. Waiting for the shared lock waits out a set-up or a last close.
        const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!alone)
            LockWait(fd, LOCK_SH);
        struct stat st {};
        if (!StillLinked(fd, seg.posixName, st)) {
            close(fd);
            continue;
        }
        uint32_t error = kErrorAccessDenied;
        if (st.st_uid == geteuid() && (st.st_mode & 077) == 0)
            error = alone ? SetUpFresh(fd, st, kind, size, init, context, seg)
                          : Join(st, kind, size, fd, seg);
        if (error != kErrorSuccess) {
            if (seg.base != nullptr)
                munmap(seg.base, seg.mapSize);
            seg.base = nullptr;
            close(fd);
            return Fail(error);
        }
        if (alone)
            LockWait(fd, LOCK_SH); // set up: others may join now
        existed = !alone;
        seg.fd = fd;
        return true;
    }
    return Fail(kErrorAccessDenied);
}

// Closes one handle's segment; the last handle in any process removes it. The exclusive lock is
// only tried: a failed try has dropped this handle's shared lock, which it is giving up anyway.
void CloseSegment(Segment& seg) {
    if (seg.fd < 0)
        return;
    munmap(seg.base, seg.mapSize);
    seg.base = nullptr;
    struct stat st {};
    if (flock(seg.fd, LOCK_EX | LOCK_NB) == 0 && StillLinked(seg.fd, seg.posixName, st))
        shm_unlink(seg.posixName.c_str());
    close(seg.fd);
    seg.fd = -1;
}

// A named event: its state under a robust process-shared mutex, and a sequence word that every
// change moves on, for the futex.
struct SharedEventState {
    pthread_mutex_t lock;
    std::atomic<uint32_t> seq;
    uint32_t manual;
    // Changed under LOCK; read without it where an unchanged state makes a call a no-op.
    std::atomic<uint32_t> signalled;
    std::atomic<uint32_t> waiters;
    uint32_t pulseGen; // moved on by every pulse
    uint32_t grants;   // releases an auto-reset pulse still owes to a thread waiting at that time
};

struct SharedMutexState {
    pthread_mutex_t mutex;
};

void InitRobust(pthread_mutex_t* m, bool recursive) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    if (recursive)
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

struct EventInit {
    bool manual;
    bool initial;
};

void InitEvent(uint8_t* object, const void* context) {
    const auto* ei = static_cast<const EventInit*>(context);
    auto* s = new (object) SharedEventState();
    InitRobust(&s->lock, false);
    s->seq.store(0);
    s->manual = ei->manual ? 1 : 0;
    s->signalled = ei->initial ? 1 : 0;
}

void InitMutex(uint8_t* object, const void*) {
    auto* s = new (object) SharedMutexState();
    InitRobust(&s->mutex, true);
}

struct SharedObject : KernelObject {
    explicit SharedObject(Kind k) : KernelObject(k) {}
    ~SharedObject() override { CloseSegment(seg); }
    Segment seg;
};

SharedEventState* EventState(KernelObject* o) {
    return reinterpret_cast<SharedEventState*>(static_cast<SharedObject*>(o)->seg.Object());
}

// Locks a named event's state; a holder that died is taken over (its changes are complete or
// harmless: every change is a few stores).
struct EventLock {
    explicit EventLock(SharedEventState* s) : s(s) {
        if (pthread_mutex_lock(&s->lock) == EOWNERDEAD)
            pthread_mutex_consistent(&s->lock);
    }
    ~EventLock() { pthread_mutex_unlock(&s->lock); }
    SharedEventState* s;
};

bool Eligible(SharedEventState* s, const SharedRegistration& reg) {
    if (s->signalled)
        return true;
    return reg.registered && reg.snapshot != s->pulseGen && (s->manual || s->grants > 0);
}

void Consume(SharedEventState* s) {
    if (s->signalled) {
        if (!s->manual)
            s->signalled = 0;
    } else if (!s->manual) {
        --s->grants;
    }
}

KernelObject* CreateShared(KernelObject::Kind kind, uint32_t segKind, size_t size, Initialiser init,
                           const void* context, const char* name) {
    auto* o = new (std::nothrow) SharedObject(kind);
    if (o == nullptr) {
        Fail(kErrorNotEnoughMemory);
        return nullptr;
    }
    bool existed = false;
    if (!OpenSegment(name, segKind, size, init, context, o->seg, existed)) {
        delete o;
        return nullptr;
    }
    SetLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
    return o;
}

} // namespace

std::atomic<uint32_t>* SharedEventSeq(KernelObject* o) {
    return &EventState(o)->seq;
}

bool SharedEventLooksSet(KernelObject* o) {
    return EventState(o)->signalled.load(std::memory_order_relaxed) != 0;
}

bool SharedEventTryOrRegister(KernelObject* o, ThreadState* t, uint32_t index,
                              SharedRegistration& reg) {
    SharedEventState* s = EventState(o);
    EventLock g(s);
    // Enter first, then look: SetEvent sets without the lock and then looks for waiters, so one
    // of the two always sees the other.
    reg.registered = true;
    reg.snapshot = s->pulseGen;
    s->waiters.fetch_add(1);
    reg.seenSeq = s->seq.load();
    if (Eligible(s, reg)) {
        if (WinState(t, index)) {
            Consume(s);
            return true;
        }
        if (t->state.load(std::memory_order_acquire) != kRetry)
            return true;
    }
    return false;
}

bool SharedEventRetry(KernelObject* o, ThreadState* t, uint32_t index, SharedRegistration& reg) {
    if (!reg.registered)
        return false;
    SharedEventState* s = EventState(o);
    EventLock g(s);
    reg.seenSeq = s->seq.load();
    if (!Eligible(s, reg))
        return false;
    if (WinState(t, index))
        Consume(s);
    return true;
}

void SharedEventUnregister(KernelObject* o, SharedRegistration& reg) {
    SharedEventState* s = EventState(o);
    EventLock g(s);
    if (s->waiters > 0)
        s->waiters.fetch_sub(1);
    if (s->grants > s->waiters)
        s->grants = s->waiters;
    reg.registered = false;
}

// The robust futex word of a pthread mutex: the owner's thread id and flags (kernel ABI).
uint32_t LockWord(pthread_mutex_t* m) {
    return __atomic_load_n(reinterpret_cast<uint32_t*>(&m->__data.__lock), __ATOMIC_RELAXED);
}

uint32_t SharedMutexWait(KernelObject* o, uint32_t milliseconds) {
    auto* m =
        &reinterpret_cast<SharedMutexState*>(static_cast<SharedObject*>(o)->seg.Object())->mutex;
    AddRef(o);
    int r;
    if (milliseconds == kInfinite) {
        r = pthread_mutex_trylock(m);
        if (r == EBUSY && !TakeWithBackoff([&] {
                r = pthread_mutex_trylock(m);
                return r == EBUSY ? 0 : 1;
            }))
            r = pthread_mutex_lock(m);
    } else if (milliseconds == 0) {
        r = pthread_mutex_trylock(m);
    } else {
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's timedlock wrapper does not count a lock taken from a dead owner;
        // these builds poll with trylock instead.
        const int64_t deadline = MonotonicNanos() + int64_t(milliseconds) * 1000000;
        while ((r = pthread_mutex_trylock(m)) == EBUSY && MonotonicNanos() < deadline)
            usleep(1000);
#else
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        int64_t ns = int64_t(ts.tv_nsec) + int64_t(milliseconds % 1000) * 1000000;
        ts.tv_sec += time_t(milliseconds / 1000) + time_t(ns / 1000000000);
        ts.tv_nsec = long(ns % 1000000000);
        r = pthread_mutex_timedlock(m, &ts);
#endif
    }
    uint32_t result;
    if (r == 0) {
        result = kWaitObject0;
    } else if (r == EOWNERDEAD) {
        pthread_mutex_consistent(m);
        result = kWaitAbandoned0;
    } else if (r == ETIMEDOUT || r == EBUSY) {
        result = kWaitTimeout;
    } else {
        Fail(kErrorInvalidHandle);
        result = kWaitFailed;
    }
    Release(o);
    return result;
}

} // namespace detail

using namespace detail;

Handle CreateEvent(bool manualReset, bool initialState, const char* name) {
    if (name == nullptr)
        return CreatePrivateEvent(manualReset, initialState);
    EventInit ei{manualReset, initialState};
    return CreateShared(KernelObject::Kind::SharedEvent, kKindEvent, sizeof(SharedEventState),
                        InitEvent, &ei, name);
}

namespace {
enum class EventOp { Set, Reset, Pulse };

bool EventCall(Handle h, EventOp op) {
    if (!Valid(h))
        return Fail(kErrorInvalidHandle);
    if (h->kind == KernelObject::Kind::Event) {
        auto* e = static_cast<Event*>(h);
        return op == EventOp::Set     ? SetPrivateEvent(e)
               : op == EventOp::Reset ? ResetPrivateEvent(e)
                                      : PulsePrivateEvent(e);
    }
    if (h->kind != KernelObject::Kind::SharedEvent)
        return Fail(kErrorInvalidHandle);
    SharedEventState* s = EventState(h);
    const uint32_t set = s->signalled.load();
    switch (op) {
    case EventOp::Set:
        // Without the lock: set, move the sequence on, then wake whoever has entered.
        if (set)
            return true;
        s->signalled.store(1);
        s->seq.fetch_add(1);
        if (s->waiters.load() > 0)
            FutexWake(&s->seq, INT_MAX, false);
        return true;
    case EventOp::Reset:
        if (set)
            s->signalled.store(0);
        return true;
    case EventOp::Pulse:
        break;
    }
    if (!set && s->waiters.load() == 0)
        return true; // nobody waits at this moment
    uint32_t waiters;
    {
        EventLock g(s);
        ++s->pulseGen;
        if (!s->manual && s->waiters > s->grants)
            ++s->grants;
        s->signalled = 0;
        s->seq.fetch_add(1);
        waiters = s->waiters;
    }
    if (waiters > 0)
        FutexWake(&s->seq, INT_MAX, false);
    return true;
}
} // namespace

bool SetEvent(Handle event) {
    return EventCall(event, EventOp::Set);
}
bool ResetEvent(Handle event) {
    return EventCall(event, EventOp::Reset);
}
bool PulseEvent(Handle event) {
    return EventCall(event, EventOp::Pulse);
}

Handle CreateMutex(bool initialOwner, const char* name) {
    if (name == nullptr)
        return CreatePrivateMutex(initialOwner);
    Handle h = CreateShared(KernelObject::Kind::SharedMutex, kKindMutex, sizeof(SharedMutexState),
                            InitMutex, nullptr, name);
    // Only the creator gets initial ownership; opening an existing mutex neither waits nor takes.
    if (h != nullptr && initialOwner && GetLastError() != kErrorAlreadyExists) {
        SharedMutexWait(h, kInfinite);
        SetLastError(kErrorSuccess);
    }
    return h;
}

bool ReleaseMutex(Handle mutex) {
    if (!Valid(mutex))
        return Fail(kErrorInvalidHandle);
    if (mutex->kind == KernelObject::Kind::Mutex)
        return ReleasePrivateMutex(static_cast<Mutex*>(mutex));
    if (mutex->kind != KernelObject::Kind::SharedMutex)
        return Fail(kErrorInvalidHandle);
    auto* m = &reinterpret_cast<SharedMutexState*>(static_cast<SharedObject*>(mutex)->seg.Object())
                   ->mutex;
    // A thread that does not own the mutex is refused before unlocking.
    if ((LockWord(m) & FUTEX_TID_MASK) != Current()->tid.load(std::memory_order_relaxed))
        return Fail(kErrorNotOwner);
    return pthread_mutex_unlock(m) == 0 ? true : Fail(kErrorNotOwner);
}

Handle CreateSharedMemory(const char* name, size_t size, bool* outExisted) {
    Handle h =
        CreateShared(KernelObject::Kind::SharedMemory, kKindMemory, size, nullptr, nullptr, name);
    if (h != nullptr && outExisted != nullptr)
        *outExisted = GetLastError() == kErrorAlreadyExists;
    return h;
}

void* SharedMemoryAddress(Handle memory) {
    if (!Valid(memory) || memory->kind != KernelObject::Kind::SharedMemory) {
        Fail(kErrorInvalidHandle);
        return nullptr;
    }
    return static_cast<SharedObject*>(memory)->seg.Object();
}

size_t SharedMemorySize(Handle memory) {
    if (!Valid(memory) || memory->kind != KernelObject::Kind::SharedMemory) {
        Fail(kErrorInvalidHandle);
        return 0;
    }
    return static_cast<SharedObject*>(memory)->seg.objectSize;
}

} // namespace zk
