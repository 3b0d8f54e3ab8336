// Kernel layer: waits on events, mutexes, threads, readiness objects and named events, with
// time-outs, APCs and messages. A wait enters itself on every object, then sleeps in one of three
// ways: on its state word alone (private objects), on its state word and the sequence words of
// named events (futex_waitv, or a look every millisecond without it), or in poll() (readiness).
#include "Platform/kernel/kernel_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zk {
namespace detail {

namespace {

// futex_waitv (Linux 5.16 and later): sleeps on the thread's state word and on the sequence
// words of named events at once.
#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449
#endif
struct FutexWaitv {
    uint64_t val;
    uint64_t uaddr;
    uint32_t flags;
    uint32_t reserved;
};
constexpr uint32_t kFutex2SizeU32 = 0x02;
constexpr uint32_t kFutex2Private = 128;

constexpr int kEventSpins = 100;

// What kinds of objects a wait holds beyond private events, mutexes and threads.
struct WaitKinds {
    bool hasShared = false;
    bool hasReadiness = false;
};

// One wait of the calling thread: its objects and what it has entered on each.
struct WaitSet {
    WaitSet(ThreadState* t, uint32_t count, const Handle* handles, uint32_t flags, WaitKinds kinds)
        : t(t), count(count), handles(handles), flags(flags), kinds(kinds) {}
    ThreadState* const t;
    const uint32_t count;
    const Handle* const handles;
    const uint32_t flags;
    const WaitKinds kinds;
    WaitNode nodes[kMaximumWaitObjects];
    SharedRegistration regs[kMaximumWaitObjects];
    bool linked[kMaximumWaitObjects] = {};
};

// Whether H is an event that is set now (read without its lock; only a hint).
bool EventLooksSet(KernelObject* h) {
    if (h->kind == KernelObject::Kind::Event)
        return static_cast<Event*>(h)->signalled.load(std::memory_order_relaxed);
    if (h->kind == KernelObject::Kind::SharedEvent)
        return SharedEventLooksSet(h);
    return true; // other kinds: no spinning
}

// Tries to take object I of the wait for T now; with NODE, enters T as its waiter when it cannot
// (LINKED tells). True when the wait is decided (by this object or another).
bool TryObject(ThreadState* t, uint32_t i, KernelObject* o, SharedRegistration& reg, WaitNode* node,
               bool* linked) {
    if (o->kind == KernelObject::Kind::SharedEvent)
        return node != nullptr ? SharedEventTryOrRegister(o, t, i, reg)
                               : SharedEventRetry(o, t, i, reg);
    if (o->kind == KernelObject::Kind::Readiness) {
        auto* r = static_cast<Readiness*>(o);
        pollfd p{r->fd, r->events, 0};
        return poll(&p, 1, 0) > 0 && WinState(t, i);
    }
    auto* s = static_cast<SyncObject*>(o);
    std::lock_guard g(s->lock);
    uint32_t code = 0;
    if (s->Acquirable(t, code)) {
        if (WinState(t, code + i)) {
            s->Take(t);
            return true;
        }
        if (t->state.load(std::memory_order_acquire) != kRetry)
            return true;
    }
    if (node != nullptr) {
        node->thread = t;
        node->index = i;
        s->Link(node);
        *linked = true;
        // Look again after entering: a manual-reset event may be set without its lock.
        if (s->Acquirable(t, code) && WinState(t, code + i)) {
            s->Take(t);
            return true;
        }
    }
    return false;
}

// Under T's queue lock: a queued APC (alertable waits) or message ends the wait of COUNT objects.
void WinByQueues(ThreadState* t, uint32_t count, uint32_t flags) {
    if ((flags & kWaitAlertable) && !t->apcs.empty())
        WinState(t, kWaitIoCompletion);
    else if ((flags & kWaitForMessages) && !t->messages.empty())
        WinState(t, kWaitObject0 + count);
}

// After a wake-up to look again: the first object in order that can be taken now wins, then
// queued APCs and messages.
void Rescan(WaitSet& w) {
    for (uint32_t i = 0; i < w.count; ++i) {
        if (TryObject(w.t, i, w.handles[i], w.regs[i], nullptr, nullptr))
            return;
    }
    if (w.flags != 0) {
        std::lock_guard g(w.t->queueLock);
        WinByQueues(w.t, w.count, w.flags);
    }
}

// Checks the arguments of a wait of T and sorts its objects into KINDS. False when the wait ends
// here, with RESULT: a failure, or the whole wait on a named mutex (which sleeps in its own way).
bool Classify(ThreadState* t, uint32_t count, const Handle* handles, uint32_t milliseconds,
              uint32_t flags, WaitKinds& kinds, uint32_t& result) {
    result = kWaitFailed;
    if (count > kMaximumWaitObjects || (count == 0 && flags == 0) ||
        (count > 0 && handles == nullptr)) {
        Fail(kErrorInvalidParameter);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!Valid(handles[i]) || handles[i]->kind == KernelObject::Kind::SharedMemory) {
            Fail(kErrorInvalidHandle);
            return false;
        }
        switch (handles[i]->kind) {
        case KernelObject::Kind::SharedEvent:
            kinds.hasShared = true;
            break;
        case KernelObject::Kind::Readiness:
            kinds.hasReadiness = true;
            break;
        case KernelObject::Kind::SharedMutex:
            if (count != 1 || flags != 0) {
                Fail(kErrorNotSupported);
                return false;
            }
            result = SharedMutexWait(handles[0], milliseconds);
            return false;
        default:
            break;
        }
    }
    if (kinds.hasShared && kinds.hasReadiness) {
        Fail(kErrorNotSupported);
        return false;
    }
    if (kinds.hasReadiness && t->eventFd < 0) {
        t->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (t->eventFd < 0) {
            Fail(kErrorNotEnoughMemory);
            return false;
        }
    }
    return true;
}

// An event that a running thread of this or another process is about to set is often set within
// a microsecond: waiting for one event alone, look a few times before sleeping.
void LookAtLoneEvent(KernelObject* h) {
    for (int spin = 0; spin < kEventSpins && !EventLooksSet(h); ++spin)
        CpuRelax();
}

// A set manual-reset event waited for alone ends the wait without its lock (nothing is taken; an
// auto-reset event goes through its lock, where taking it is decided).
bool IsSetManualEventAlone(const WaitSet& w) {
    return w.count == 1 && w.flags == 0 && w.handles[0]->kind == KernelObject::Kind::Event &&
           static_cast<Event*>(w.handles[0])->manual &&
           static_cast<Event*>(w.handles[0])->signalled.load(std::memory_order_acquire);
}

// Entry: the first object in order that is signalled now wins; the others get a waiter entry.
// Then queued APCs and messages, which come after every object (as if they were one more object
// at the end); from here on, queueing one ends the wait.
void Enter(WaitSet& w) {
    ThreadState* t = w.t;
    for (uint32_t i = 0; i < w.count; ++i) {
        const uint32_t st = t->state.load(std::memory_order_acquire);
        if (st != kWaiting && st != kRetry)
            break;
        if (TryObject(t, i, w.handles[i], w.regs[i], &w.nodes[i], &w.linked[i]))
            break;
    }
    if (w.flags != 0) {
        std::lock_guard g(t->queueLock);
        WinByQueues(t, w.count, w.flags);
        t->waitFlags = w.flags;
        t->waitCount = w.count;
    }
}

// Looks at the named events of the wait after a sleep; the first that can be taken wins.
void RetryNamedEvents(WaitSet& w) {
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.handles[i]->kind == KernelObject::Kind::SharedEvent &&
            SharedEventRetry(w.handles[i], w.t, i, w.regs[i]))
            break;
    }
}

// Sleep with readiness objects: poll() on the thread's eventfd (which signallers write while the
// thread is in poll mode) and the descriptors, at most LEFT ns (negative: no limit). The first
// ready descriptor in order ends the wait.
void SleepInPoll(WaitSet& w, int64_t left) {
    ThreadState* t = w.t;
    pollfd fds[kMaximumWaitObjects + 1];
    uint32_t map[kMaximumWaitObjects + 1];
    nfds_t n = 0;
    fds[n++] = pollfd{t->eventFd, POLLIN, 0};
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.handles[i]->kind == KernelObject::Kind::Readiness) {
            auto* r = static_cast<Readiness*>(w.handles[i]);
            map[n] = i;
            fds[n++] = pollfd{r->fd, r->events, 0};
        }
    }
    int ms = left < 0 ? -1 : int(std::min<int64_t>((left + 999999) / 1000000, INT_MAX));
    int r = poll(fds, n, ms);
    if (r > 0) {
        if (fds[0].revents) {
            uint64_t v;
            ssize_t got = read(t->eventFd, &v, sizeof v);
            (void)got;
        }
        for (nfds_t k = 1; k < n; ++k) {
            if (fds[k].revents && WinState(t, map[k]))
                break;
        }
    }
}

// Sleep with named events: futex_waitv on the state word and on the sequence word of every named
// event, until the absolute DEADLINE (negative: no limit). False when the system has no
// futex_waitv (the caller then sleeps with SleepLookingAtNamedEvents).
bool SleepOnSequenceWords(WaitSet& w, int64_t deadline) {
    FutexWaitv v[kMaximumWaitObjects + 1];
    uint32_t n = 0;
    v[n++] = FutexWaitv{kWaiting, reinterpret_cast<uintptr_t>(&w.t->state),
                        kFutex2SizeU32 | kFutex2Private, 0};
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.handles[i]->kind == KernelObject::Kind::SharedEvent)
            v[n++] = FutexWaitv{w.regs[i].seenSeq,
                                reinterpret_cast<uintptr_t>(SharedEventSeq(w.handles[i])),
                                kFutex2SizeU32, 0};
    }
    timespec abs{};
    timespec* absp = nullptr;
    if (deadline >= 0) {
        abs = NanosToTimespec(deadline);
        absp = &abs;
    }
    long r = syscall(SYS_futex_waitv, v, n, 0, absp, CLOCK_MONOTONIC);
    const bool missing = r < 0 && errno == ENOSYS;
    RetryNamedEvents(w);
    return !missing;
}

// Sleep with named events without futex_waitv: on the state word, looking at the named events
// every millisecond; at most LEFT ns (negative: no limit).
void SleepLookingAtNamedEvents(WaitSet& w, int64_t left) {
    FutexWait(&w.t->state, kWaiting, left < 0 ? 1000000 : std::min<int64_t>(left, 1000000), true);
    RetryNamedEvents(w);
}

// Leaves every object the wait entered on and returns its result; runs the APCs when they ended
// it.
uint32_t Leave(WaitSet& w) {
    ThreadState* t = w.t;
    if (w.flags != 0) {
        std::lock_guard g(t->queueLock);
        t->waitFlags = 0;
    }
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.linked[i]) {
            auto* s = static_cast<SyncObject*>(w.handles[i]);
            std::lock_guard g(s->lock);
            SyncObject::Unlink(&w.nodes[i]);
            s->waiters.fetch_sub(1, std::memory_order_relaxed);
            // A wake-up this thread may have taken without using it goes to the next waiter.
            if (s->kind == KernelObject::Kind::Mutex)
                static_cast<Mutex*>(s)->PokeWaiter();
        } else if (w.regs[i].registered) {
            SharedEventUnregister(w.handles[i], w.regs[i]);
        }
    }
    if (w.kinds.hasReadiness)
        t->pollMode.store(false, std::memory_order_seq_cst);
    const uint32_t result = t->state.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < w.count; ++i)
        Release(w.handles[i]);
    if (result == kWaitIoCompletion)
        RunApcs(t);
    return result;
}

} // namespace

uint32_t WaitImpl(uint32_t count, const Handle* handles, uint32_t milliseconds, uint32_t flags) {
    ThreadState* t = Current();
    WaitKinds kinds;
    uint32_t early = kWaitFailed;
    if (!Classify(t, count, handles, milliseconds, flags, kinds, early))
        return early;

    for (uint32_t i = 0; i < count; ++i)
        AddRef(handles[i]);
    t->state.store(kWaiting, std::memory_order_relaxed);
    if (kinds.hasReadiness)
        t->pollMode.store(true, std::memory_order_seq_cst);

    WaitSet w(t, count, handles, flags, kinds);
    if (count == 1 && milliseconds != 0)
        LookAtLoneEvent(handles[0]);
    if (IsSetManualEventAlone(w)) {
        Release(handles[0]);
        return kWaitObject0;
    }
    Enter(w);

    const int64_t deadline =
        milliseconds == kInfinite ? -1 : MonotonicNanos() + int64_t(milliseconds) * 1000000;
    bool waitvMissing = false;
    for (;;) {
        const uint32_t st = t->state.load(std::memory_order_acquire);
        if (st == kRetry) {
            uint32_t expected = kRetry;
            t->state.compare_exchange_strong(expected, kWaiting, std::memory_order_acq_rel);
            Rescan(w);
            continue;
        }
        if (st != kWaiting)
            break;
        int64_t left = -1;
        if (deadline >= 0) {
            left = deadline - MonotonicNanos();
            if (left <= 0) {
                // A mutex freed at this moment leaves kRetry: look at it once more first.
                if (!WinState(t, kWaitTimeout) &&
                    t->state.load(std::memory_order_acquire) == kRetry)
                    continue;
                break;
            }
        }
        if (w.kinds.hasReadiness)
            SleepInPoll(w, left);
        else if (w.kinds.hasShared && !waitvMissing)
            waitvMissing = !SleepOnSequenceWords(w, deadline);
        else if (w.kinds.hasShared)
            SleepLookingAtNamedEvents(w, left);
        else
            FutexWait(&t->state, kWaiting, left, true); // private objects: the state word alone
    }
    return Leave(w);
}

} // namespace detail

using namespace detail;

uint32_t WaitForSingleObject(Handle h, uint32_t milliseconds) {
    return WaitImpl(1, &h, milliseconds, 0);
}

uint32_t WaitForSingleObjectEx(Handle h, uint32_t milliseconds, bool alertable) {
    return WaitImpl(1, &h, milliseconds, alertable ? kWaitAlertable : 0);
}

uint32_t WaitForMultipleObjects(uint32_t count, const Handle* handles, uint32_t milliseconds,
                                uint32_t flags) {
    return WaitImpl(count, handles, milliseconds, flags);
}

uint32_t SleepEx(uint32_t milliseconds, bool alertable) {
    if (!alertable) {
        timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return 0;
    }
    uint32_t r = WaitImpl(0, nullptr, milliseconds, kWaitAlertable);
    return r == kWaitIoCompletion ? r : 0;
}

} // namespace zk
