// Kernel layer: per-thread state, events, mutexes, waits, APCs, threads and messages.
#include "Platform/kernel/kernel_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The one symbol through which every copy of the layer in a process finds the same root.
extern "C" {
// Provides Win32-style events, mutexes, threads, APCs and message queues on futexes and pthreads.
// A thread has a ThreadState, found through a pthread key in the shared root, whose state word
// decides its current wait: kWaiting while open, kRetry to look again, otherwise the result.
// WaitImpl enters the thread as a waiter on its objects and sleeps; setters, releasers, posters
// and ending threads change that word by compare-exchange and then call Wake, so a wait gets one
// result. An object's lock is taken before a thread's ownedLock, and reference counts keep objects
// alive while handles, owners or waits use them.
__attribute__((visibility("default"), weak)) std::atomic<void*> zorvik_kernel_root_v1{nullptr};
}

namespace zk {
namespace detail {

namespace {

void ThreadKeyDestructor(void* value);

// In the child of a fork, the one thread keeps its state under its new thread id.
void AfterFork() {
    Root& root = TheRoot();
    auto* t = static_cast<ThreadState*>(pthread_getspecific(root.key));
    if (t == nullptr)
        return;
    std::lock_guard g(root.threadsLock);
    // The other threads do not exist in the child, so their entries go and the surviving thread is
    // entered again under its new id.
    root.threads.clear();
    t->tid = static_cast<ThreadId>(gettid());
    root.threads[t->tid.load()] = t;
}

Root* MakeRoot() {
    auto* root = new Root();
    if (pthread_key_create(&root->key, ThreadKeyDestructor) != 0)
        abort();
    return root;
}

void RegisterThread(ThreadState* t) {
    Root& root = TheRoot();
    std::lock_guard g(root.threadsLock);
    root.threads[t->tid.load()] = t;
}

// Erases the entry only while it still points at T, so another state registered under the same id
// stays.
void UnregisterThread(ThreadState* t) {
    Root& root = TheRoot();
    std::lock_guard g(root.threadsLock);
    auto it = root.threads.find(t->tid.load());
    if (it != root.threads.end() && it->second == t)
        root.threads.erase(it);
}

// The end of a thread: abandons its mutexes, closes its queues, signals its handle.
void FinishThread(ThreadState* t) {
    // The list is swapped out first because Mutex::Take locks ownedLock while holding the mutex
    // lock; taking a mutex lock under ownedLock here would reverse that order and could deadlock.
    std::vector<Mutex*> owned;
    {
        std::lock_guard g(t->ownedLock);
        owned.swap(t->owned);
    }
    for (Mutex* m : owned) {
        {
            std::lock_guard g(m->lock);
            if (m->owner == t)
                m->Free(true);
        }
        // Drops the reference Mutex::Take added. It comes after the inner block because it may
        // delete the mutex, whose lock must be free by then.
        Release(m);
    }
    {
        // A sender that already holds a reference to T may still arrive after this; it finds
        // queueClosed set and reports failure instead of queueing something nobody will read.
        std::lock_guard g(t->queueLock);
        t->queueClosed = true;
        t->apcs.clear();
        t->messages.clear();
    }
    UnregisterThread(t);
    // Marks the end and offers it to the linked waiters under one lock, so a thread about to wait
    // either sees ended set or is in the list when it is walked. Several threads can wait for the
    // same end.
    std::lock_guard g(t->lock);
    t->ended = true;
    for (WaitNode* n = t->head.next; n != &t->head; n = n->next)
        SyncObject::Offer(n, n->index);
}

// Runs at the exit of a thread whose key is still set, such as one that got its state from
// Current. ThreadTrampoline clears the key before its own cleanup, so the cleanup is not done
// twice.
void ThreadKeyDestructor(void* value) {
    auto* t = static_cast<ThreadState*>(value);
    FinishThread(t);
    Release(t);
}

} // namespace

Root& TheRoot() {
    void* r = zorvik_kernel_root_v1.load(std::memory_order_acquire);
    if (r == nullptr) {
        Root* fresh = MakeRoot();
        // Several threads may build a root at once; one exchange succeeds. A loser finds the
        // winner's pointer in R after the failed exchange and discards its own root. Registering
        // the fork handler in the winning branch keeps it to one registration per root.
        if (zorvik_kernel_root_v1.compare_exchange_strong(r, fresh, std::memory_order_acq_rel)) {
            r = fresh;
            pthread_atfork(nullptr, nullptr, AfterFork);
        } else {
            pthread_key_delete(fresh->key);
            delete fresh;
        }
    }
    return *static_cast<Root*>(r);
}

// Creates the state on first use, so threads not started by CreateThread can wait, own mutexes and
// receive messages too. Such a state is finished by ThreadKeyDestructor.
ThreadState* Current() {
    Root& root = TheRoot();
    auto* t = static_cast<ThreadState*>(pthread_getspecific(root.key));
    if (t == nullptr) {
        t = new ThreadState();
        t->tid = static_cast<ThreadId>(gettid());
        pthread_setspecific(root.key, t);
        RegisterThread(t);
    }
    return t;
}

ThreadState::~ThreadState() {
    if (eventFd >= 0)
        close(eventFd);
}

// Call this after changing the state word, since the woken thread decides by reading it. One futex
// wake is enough because only the owning thread sleeps on that word. A thread in poll does not
// notice a futex, so pollMode adds a write to its eventfd; if that write would overflow the
// counter, the descriptor is readable anyway.
void ThreadState::Wake() {
    FutexWake(&state, 1, true);
    if (pollMode.load(std::memory_order_seq_cst)) {
        uint64_t one = 1;
        ssize_t r = write(eventFd, &one, sizeof one);
        (void)r;
    }
}

void AddRef(KernelObject* o) {
    o->refs.fetch_add(1, std::memory_order_relaxed);
}

// The thread that drops the last reference deletes the object, so the caller must not touch O
// afterwards or hold a lock inside it during the call.
void Release(KernelObject* o) {
    if (o->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete o;
}

// Returns false so that a bool function can record the error and leave in one statement; functions
// with another failure value call it and return their own.
bool Fail(uint32_t code) {
    Current()->lastError = code;
    return false;
}

// The tag is read through H, so a non-null H must point to readable memory.
bool Valid(Handle h) {
    return h != nullptr && h->tag == kObjectTag;
}

void FutexWake(std::atomic<uint32_t>* word, int count, bool priv) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), priv ? FUTEX_WAKE_PRIVATE : FUTEX_WAKE,
            count, nullptr, nullptr, 0);
}

// NANOS is a relative time, and a negative one means no limit: 1500000000 becomes 1 s and
// 500000000 ns. The call returns at once if the word no longer holds VALUE, and it may also return
// early, so callers read the word again. PRIV must be false for a word shared between processes.
void FutexWait(std::atomic<uint32_t>* word, uint32_t value, int64_t nanos, bool priv) {
    timespec ts{};
    timespec* tp = nullptr;
    if (nanos >= 0) {
        ts.tv_sec = nanos / 1000000000;
        ts.tv_nsec = nanos % 1000000000;
        tp = &ts;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), priv ? FUTEX_WAIT_PRIVATE : FUTEX_WAIT,
            value, tp, nullptr, 0);
}

int64_t MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Needs the object's lock. The entry goes to the tail, so waiters are offered a signal in order of
// arrival. The counter rises before the caller looks at the object again, which is what lets
// SetPrivateEvent skip the lock when it reads zero.
void SyncObject::Link(WaitNode* n) {
    waiters.fetch_add(1, std::memory_order_seq_cst);
    n->prev = head.prev;
    n->next = &head;
    head.prev->next = n;
    head.prev = n;
}

// Needs the object's lock. The waiters counter is left to the caller, which lowers it separately.
void SyncObject::Unlink(WaitNode* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->prev = n->next = nullptr;
}

// Tries to end N's wait with RESULT. False means the wait was already decided, by a timeout or
// another object for instance, and the signal is still free for the next waiter.
bool SyncObject::Offer(WaitNode* n, uint32_t result) {
    // A waiter told to look at a mutex again is still waiting: it takes the offer as well (a
    // pulse would otherwise pass it by).
    uint32_t expected = kWaiting;
    while (!n->thread->state.compare_exchange_strong(expected, result, std::memory_order_acq_rel)) {
        if (expected != kRetry && expected != kWaiting)
            return false;
    }
    n->thread->Wake();
    return true;
}

// Changes nothing, so it can be asked before the wait is won. CODE becomes the abandoned base when
// the last owner ended without releasing; the caller adds the object's index to it.
bool Mutex::Acquirable(ThreadState* thread, uint32_t& code) {
    code = (owner == nullptr && abandoned) ? kWaitAbandoned0 : 0;
    return owner == nullptr || owner == thread;
}

// Needs the mutex lock. A repeated take by the owner only raises the count. The first take adds a
// reference, so the mutex outlives its handle while owned, and clears abandoned, so just one new
// owner is told of it.
void Mutex::Take(ThreadState* thread) {
    if (owner == thread) {
        ++count;
        return;
    }
    owner = thread;
    count = 1;
    abandoned = false;
    AddRef(this);
    std::lock_guard g(thread->ownedLock);
    thread->owned.push_back(this);
}

// Needs the mutex lock. The reference added by Take is not dropped here; FinishThread and
// ReleasePrivateMutex do that after the call.
void Mutex::Free(bool abandon) {
    owner = nullptr;
    count = 0;
    if (abandon)
        abandoned = true;
    PokeWaiter();
}

// Ownership is not handed over: the first waiter still in kWaiting is told to look again and
// competes for the mutex through Rescan. A waiter already in kRetry or decided is passed over, so
// the poke reaches one that would otherwise sleep on.
void Mutex::PokeWaiter() {
    if (owner != nullptr)
        return;
    for (WaitNode* n = head.next; n != &head; n = n->next) {
        uint32_t expected = kWaiting;
        if (n->thread->state.compare_exchange_strong(expected, kRetry, std::memory_order_acq_rel)) {
            n->thread->Wake();
            return;
        }
    }
}

namespace {

// futex_waitv (Linux 5.16 and later): sleeps on the thread's state word and on the sequence
// words of named events at once.
#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449
#endif
// The layout is fixed by the kernel interface: 8 + 8 + 4 + 4 = 24 bytes, with reserved set to
// zero.
struct FutexWaitv {
    uint64_t val;
    uint64_t uaddr;
    uint32_t flags;
    uint32_t reserved;
};
constexpr uint32_t kFutex2SizeU32 = 0x02;
constexpr uint32_t kFutex2Private = 128;

// Each routine runs without the queue lock, so it may queue more APCs or wait itself. An APC
// queued to this thread meanwhile is run by the same loop.
void RunApcs(ThreadState* t) {
    for (;;) {
        Apc apc;
        {
            std::lock_guard g(t->queueLock);
            if (t->apcs.empty())
                return;
            apc = t->apcs.front();
            t->apcs.pop_front();
        }
        apc.routine(apc.argument);
    }
}

constexpr int kEventSpins = 100;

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
    // A readiness object has no waiter list; a poll with zero timeout tells its present state, and
    // WaitImpl later sleeps on its descriptor.
    if (o->kind == KernelObject::Kind::Readiness) {
        auto* r = static_cast<Readiness*>(o);
        pollfd p{r->fd, r->events, 0};
        return poll(&p, 1, 0) > 0 && WinState(t, i);
    }
    auto* s = static_cast<SyncObject*>(o);
    std::lock_guard g(s->lock);
    uint32_t code = 0;
    if (s->Acquirable(t, code)) {
        // The wait is won before the object is taken. In the other order, a wait already decided
        // by another object would use up an auto-reset event or keep a mutex it does not report.
        if (WinState(t, code + i)) {
            s->Take(t);
            return true;
        }
        // Winning failed. Any state but kRetry means the wait is decided and the search can stop;
        // kRetry means it is still open, so the object still needs its waiter entry.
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
void Rescan(ThreadState* t, uint32_t count, const Handle* handles, uint32_t flags,
            SharedRegistration* regs) {
    for (uint32_t i = 0; i < count; ++i) {
        if (TryObject(t, i, handles[i], regs[i], nullptr, nullptr))
            return;
    }
    if (flags != 0) {
        std::lock_guard g(t->queueLock);
        WinByQueues(t, count, flags);
    }
}

// Runs in stages: check the handles, reference the objects, try and enter each in order, sleep
// until the state word is decided, then leave the lists. The result is an index, an abandoned
// index, a timeout, the APC code, or COUNT itself added to kWaitObject0 for messages.
uint32_t WaitImpl(uint32_t count, const Handle* handles, uint32_t milliseconds, uint32_t flags) {
    ThreadState* t = Current();
    // A wait without objects is accepted only with flags, which is how SleepEx and GetMessage use
    // it.
    if (count > kMaximumWaitObjects || (count == 0 && flags == 0) ||
        (count > 0 && handles == nullptr)) {
        Fail(kErrorInvalidParameter);
        return kWaitFailed;
    }
    bool hasShared = false;
    bool hasReadiness = false;
    // The handles are checked before a reference is taken or a list entered, so these failure
    // returns have nothing to undo.
    for (uint32_t i = 0; i < count; ++i) {
        if (!Valid(handles[i]) || handles[i]->kind == KernelObject::Kind::SharedMemory) {
            Fail(kErrorInvalidHandle);
            return kWaitFailed;
        }
        switch (handles[i]->kind) {
        case KernelObject::Kind::SharedEvent:
            hasShared = true;
            break;
        case KernelObject::Kind::Readiness:
            hasReadiness = true;
            break;
        case KernelObject::Kind::SharedMutex:
            // A shared mutex has its own wait routine, which takes neither other objects nor
            // flags.
            if (count != 1 || flags != 0) {
                Fail(kErrorNotSupported);
                return kWaitFailed;
            }
            return SharedMutexWait(handles[0], milliseconds);
        default:
            break;
        }
    }
    // Readiness objects sleep in poll and named events in futex_waitv; one thread cannot sleep in
    // both at once.
    if (hasShared && hasReadiness) {
        Fail(kErrorNotSupported);
        return kWaitFailed;
    }
    // The eventfd is made on the first wait that needs it, kept for later waits and closed with
    // the thread's state.
    if (hasReadiness && t->eventFd < 0) {
        t->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (t->eventFd < 0) {
            Fail(kErrorNotEnoughMemory);
            return kWaitFailed;
        }
    }

    // Another thread may close a handle during the wait. These references keep the objects, and
    // the lists that point into this stack frame, valid until the cleanup below.
    for (uint32_t i = 0; i < count; ++i)
        AddRef(handles[i]);
    t->state.store(kWaiting, std::memory_order_relaxed);
    // Set before a list is entered, so whoever decides this wait from then on also writes to the
    // eventfd.
    if (hasReadiness)
        t->pollMode.store(true, std::memory_order_seq_cst);

    WaitNode nodes[kMaximumWaitObjects];
    SharedRegistration regs[kMaximumWaitObjects];
    bool linked[kMaximumWaitObjects] = {};

    // An event that a running thread of this or another process is about to set is often set
    // within a microsecond: waiting for one event alone, look a few times before sleeping.
    if (count == 1 && milliseconds != 0) {
        for (int spin = 0; spin < kEventSpins && !EventLooksSet(handles[0]); ++spin)
            CpuRelax();
    }
    // A set manual-reset event waited for alone ends the wait without its lock (nothing is taken;
    // an auto-reset event goes through its lock, where taking it is decided).
    if (count == 1 && flags == 0 && handles[0]->kind == KernelObject::Kind::Event &&
        static_cast<Event*>(handles[0])->manual &&
        static_cast<Event*>(handles[0])->signalled.load(std::memory_order_acquire)) {
        // Nothing is linked and pollMode was not set on this path, so the one reference is all
        // there is to give back.
        Release(handles[0]);
        return kWaitObject0;
    }

    // Entry: the first object in order that is signalled now wins; the others get a waiter entry.
    for (uint32_t i = 0; i < count; ++i) {
        // An object entered earlier in this loop may already have been signalled by another
        // thread; the remaining ones are then not tried.
        const uint32_t st = t->state.load(std::memory_order_acquire);
        if (st != kWaiting && st != kRetry)
            break;
        if (TryObject(t, i, handles[i], regs[i], &nodes[i], &linked[i]))
            break;
    }
    // Then queued APCs and messages, which come after every object (as if they were one more
    // object at the end); from here on, queueing one ends the wait.
    if (flags != 0) {
        // The queues are checked and the flags published under one lock. A sender therefore either
        // queued before the check, which finds the item, or sees waitFlags and ends the wait
        // itself.
        std::lock_guard g(t->queueLock);
        WinByQueues(t, count, flags);
        t->waitFlags = flags;
        t->waitCount = count;
    }

    // One fixed deadline keeps early wake-ups from lengthening the wait: 250 ms becomes now plus
    // 250000000 ns. With 0 ms the loop reaches the timeout branch without sleeping, unless the
    // entry step already won.
    const int64_t deadline =
        milliseconds == kInfinite ? -1 : MonotonicNanos() + int64_t(milliseconds) * 1000000;
    bool waitvMissing = false;
    for (;;) {
        const uint32_t st = t->state.load(std::memory_order_acquire);
        if (st == kRetry) {
            uint32_t expected = kRetry;
            // The word goes back to kWaiting before the objects are looked at, so a poke during
            // Rescan sets kRetry again and is not lost. It is an exchange, not a store, because an
            // Offer may have replaced kRetry with a result.
            t->state.compare_exchange_strong(expected, kWaiting, std::memory_order_acq_rel);
            Rescan(t, count, handles, flags, regs);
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
        if (hasReadiness) {
            pollfd fds[kMaximumWaitObjects + 1];
            // Slot 0 is the eventfd and only readiness objects get further slots, so map leads
            // from a slot back to the wait index. For an event, then a readiness object, the
            // second handle sits in slot 1 and map[1] is 1.
            uint32_t map[kMaximumWaitObjects + 1];
            nfds_t n = 0;
            fds[n++] = pollfd{t->eventFd, POLLIN, 0};
            for (uint32_t i = 0; i < count; ++i) {
                if (handles[i]->kind == KernelObject::Kind::Readiness) {
                    auto* r = static_cast<Readiness*>(handles[i]);
                    map[n] = i;
                    fds[n++] = pollfd{r->fd, r->events, 0};
                }
            }
            // Rounded up so poll does not return just before the deadline and spin with a zero
            // timeout: 1500000 ns left gives 2 ms, and 1 ns gives 1 ms.
            int ms = left < 0 ? -1 : int(std::min<int64_t>((left + 999999) / 1000000, INT_MAX));
            int r = poll(fds, n, ms);
            if (r > 0) {
                if (fds[0].revents) {
                    // Draining the counter keeps the next poll from returning at once. A write
                    // left over from an earlier wait costs one extra turn of the loop, since the
                    // state word decides.
                    uint64_t v;
                    ssize_t got = read(t->eventFd, &v, sizeof v);
                    (void)got;
                }
                for (nfds_t k = 1; k < n; ++k) {
                    if (fds[k].revents && WinState(t, map[k]))
                        break;
                }
            }
        } else if (hasShared && !waitvMissing) {
            FutexWaitv w[kMaximumWaitObjects + 1];
            uint32_t n = 0;
            // The first entry is the thread's own word, private to the process; the named events
            // use shared futexes. If a word already differs from the value given, the call returns
            // at once, so a change since seenSeq was recorded is not slept through.
            w[n++] = FutexWaitv{kWaiting, reinterpret_cast<uintptr_t>(&t->state),
                                kFutex2SizeU32 | kFutex2Private, 0};
            for (uint32_t i = 0; i < count; ++i) {
                if (handles[i]->kind == KernelObject::Kind::SharedEvent)
                    w[n++] = FutexWaitv{regs[i].seenSeq,
                                        reinterpret_cast<uintptr_t>(SharedEventSeq(handles[i])),
                                        kFutex2SizeU32, 0};
            }
            timespec abs{};
            timespec* absp = nullptr;
            if (deadline >= 0) {
                abs.tv_sec = deadline / 1000000000;
                abs.tv_nsec = deadline % 1000000000;
                absp = &abs;
            }
            // Takes an absolute time on the monotonic clock, so the deadline is passed as it is,
            // unlike the relative time of FutexWait. The events are tried again whatever ended the
            // call; ENOSYS switches the rest of this wait to the timed fallback.
            long r = syscall(SYS_futex_waitv, w, n, 0, absp, CLOCK_MONOTONIC);
            if (r < 0 && errno == ENOSYS)
                waitvMissing = true;
            for (uint32_t i = 0; i < count; ++i) {
                if (handles[i]->kind == KernelObject::Kind::SharedEvent &&
                    SharedEventRetry(handles[i], t, i, regs[i]))
                    break;
            }
        } else if (hasShared) {
            // Without futex_waitv: look at the named events every millisecond.
            FutexWait(&t->state, kWaiting, left < 0 ? 1000000 : std::min<int64_t>(left, 1000000),
                      true);
            for (uint32_t i = 0; i < count; ++i) {
                if (handles[i]->kind == KernelObject::Kind::SharedEvent &&
                    SharedEventRetry(handles[i], t, i, regs[i]))
                    break;
            }
        } else {
            FutexWait(&t->state, kWaiting, left, true);
        }
    }

    if (flags != 0) {
        std::lock_guard g(t->queueLock);
        // From here on, a queued APC or message stays in its queue and no longer touches the state
        // word.
        t->waitFlags = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (linked[i]) {
            auto* s = static_cast<SyncObject*>(handles[i]);
            // A setter may be walking this list, so unlinking needs the lock. The nodes live on
            // this stack and must be out of the lists before the function returns.
            std::lock_guard g(s->lock);
            SyncObject::Unlink(&nodes[i]);
            s->waiters.fetch_sub(1, std::memory_order_relaxed);
            // A wake-up this thread may have taken without using it goes to the next waiter.
            if (s->kind == KernelObject::Kind::Mutex)
                static_cast<Mutex*>(s)->PokeWaiter();
        } else if (regs[i].registered) {
            SharedEventUnregister(handles[i], regs[i]);
        }
    }
    if (hasReadiness)
        t->pollMode.store(false, std::memory_order_seq_cst);
    const uint32_t result = t->state.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        Release(handles[i]);
    // The APCs run last, when the entries are gone and the references dropped, because a routine
    // may start another wait that uses the same state word.
    if (result == kWaitIoCompletion)
        RunApcs(t);
    return result;
}

// False when the thread has ended. Adding the message and ending a message wait happen under the
// queue lock, and Wake is called only if this message decided the wait.
bool Enqueue(ThreadState* t, const Message& m) {
    std::lock_guard g(t->queueLock);
    if (t->queueClosed)
        return false;
    t->messages.push_back(m);
    if ((t->waitFlags & kWaitForMessages) && WinState(t, kWaitObject0 + t->waitCount))
        t->Wake();
    return true;
}

ThreadState* AsThread(Handle h) {
    if (!Valid(h) || h->kind != KernelObject::Kind::Thread)
        return nullptr;
    return static_cast<ThreadState*>(h);
}

void* ThreadTrampoline(void* p) {
    auto* t = static_cast<ThreadState*>(p);
    Root& root = TheRoot();
    pthread_setspecific(root.key, t);
    {
        // CreateThread waits for started, so the id and the registration are in place before it
        // returns, even for a thread created suspended. The routine starts once suspendCount is 0.
        std::unique_lock g(t->startLock);
        t->tid = static_cast<ThreadId>(gettid());
        RegisterThread(t);
        t->started = true;
        t->startCv.notify_all();
        t->startCv.wait(g, [t] { return t->suspendCount == 0; });
    }
    uint32_t code = t->routine(t->argument);
    // Stored before FinishThread sets ended, so whoever sees ended under the lock reads the final
    // code.
    t->exitCode.store(code);
    pthread_setspecific(root.key, nullptr);
    FinishThread(t);
    Release(t);
    return nullptr;
}

// Maps a Win32 priority to the scheduler: real-time classes where permitted, else nice values.
void ApplyPriority(ThreadId tid, int priority) {
    sched_param sp{};
    if (priority >= kThreadPriorityHighest) {
        int policy = priority >= kThreadPriorityTimeCritical ? SCHED_FIFO : SCHED_RR;
        // The Linux minimum is 1 for both classes, which gives 11 for SCHED_FIFO and 2 for
        // SCHED_RR. If the process may not use them, the code goes on to the nice value.
        sp.sched_priority = sched_get_priority_min(policy) + (policy == SCHED_FIFO ? 10 : 1);
        if (sched_setscheduler(pid_t(tid), policy, &sp) == 0)
            return;
    } else {
        sp.sched_priority = 0;
        sched_setscheduler(pid_t(tid), SCHED_OTHER, &sp);
    }
    int nice = 0;
    if (priority >= kThreadPriorityTimeCritical)
        nice = -15;
    else if (priority <= kThreadPriorityIdle)
        nice = 19;
    else
        nice = -priority * 4;
    setpriority(PRIO_PROCESS, id_t(tid), nice);
}

} // namespace
} // namespace detail

using namespace detail;

uint32_t GetLastError() {
    return Current()->lastError;
}
void SetLastError(uint32_t code) {
    Current()->lastError = code;
}

// The milliseconds are cut to 32 bits and wrap after about 49.7 days, so compare two readings by
// unsigned subtraction. The offset is added with the same wrap: with an offset of 0xFFFFFF00, a
// clock of 256 ms reads 0.
uint32_t GetTickCount() {
    return uint32_t(uint64_t(MonotonicNanos() / 1000000)) + TheRoot().tickOffset.load();
}

// Reads the coarse clock, which is cheaper but advances only with the kernel's timer tick, so it
// can lag behind GetTickCount.
uint32_t GetTickCountCoarse() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000) +
           TheRoot().tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffset(uint32_t offset) {
    TheRoot().tickOffset.store(offset);
}

// Gives up one reference. The object lives on while another handle, a wait, a running thread or a
// mutex owner still holds one.
bool CloseHandle(Handle h) {
    if (!Valid(h))
        return Fail(kErrorInvalidHandle);
    Release(h);
    return true;
}

// Returns the same pointer with one more reference, so both handles compare equal and each needs
// its own CloseHandle.
Handle DuplicateHandle(Handle h) {
    if (!Valid(h)) {
        Fail(kErrorInvalidHandle);
        return nullptr;
    }
    AddRef(h);
    return h;
}

namespace detail {
Handle CreatePrivateEvent(bool manualReset, bool initialState) {
    auto* e = new (std::nothrow) Event(manualReset, initialState);
    if (e == nullptr)
        Fail(kErrorNotEnoughMemory);
    return e;
}

Handle CreatePrivateMutex(bool initialOwner) {
    auto* m = new (std::nothrow) Mutex();
    if (m == nullptr) {
        Fail(kErrorNotEnoughMemory);
        return nullptr;
    }
    if (initialOwner) {
        std::lock_guard g(m->lock);
        m->Take(Current());
    }
    return m;
}

bool SetPrivateEvent(Event* e) {
    if (e->signalled.load(std::memory_order_acquire))
        return true; // already set: no waiter can be left
    if (e->manual) {
        // Set first, then look for waiters; a waiter enters itself first, then looks at the
        // event again (TryObject), so one of the two always sees the other.
        e->signalled.store(true, std::memory_order_seq_cst);
        if (e->waiters.load(std::memory_order_seq_cst) == 0)
            return true;
        std::lock_guard g(e->lock);
        for (WaitNode* n = e->head.next; n != &e->head; n = n->next)
            SyncObject::Offer(n, n->index);
        return true;
    }
    std::lock_guard g(e->lock);
    // An auto-reset event goes straight to the first waiter that accepts and stays unset. If A has
    // just timed out and B still waits, A's entry refuses and B gets it; only when nobody accepts
    // is the event left set for a later wait.
    for (WaitNode* n = e->head.next; n != &e->head; n = n->next) {
        if (SyncObject::Offer(n, n->index))
            return true;
    }
    e->signalled.store(true, std::memory_order_release);
    return true;
}

// Wakes those waiting now, one for an auto-reset event and all that accept for a manual one, and
// leaves the event unset either way, so later waiters do not see the pulse.
bool PulsePrivateEvent(Event* e) {
    if (!e->signalled.load(std::memory_order_acquire) &&
        e->waiters.load(std::memory_order_seq_cst) == 0)
        return true; // nobody waits at this moment
    std::lock_guard g(e->lock);
    for (WaitNode* n = e->head.next; n != &e->head; n = n->next) {
        if (SyncObject::Offer(n, n->index) && !e->manual)
            break;
    }
    e->signalled.store(false, std::memory_order_release);
    return true;
}

bool ResetPrivateEvent(Event* e) {
    // Resetting wakes nobody and needs no lock.
    e->signalled.store(false, std::memory_order_release);
    return true;
}

bool ReleasePrivateMutex(Mutex* m) {
    ThreadState* t = Current();
    std::lock_guard g(m->lock);
    if (m->owner != t)
        return Fail(kErrorNotOwner);
    // A mutex taken three times by its owner becomes free at the third release.
    if (--m->count > 0)
        return true;
    {
        // Taken off the list before Free, so the thread's end does not later find a mutex it no
        // longer owns.
        std::lock_guard og(t->ownedLock);
        auto it = std::find(t->owned.begin(), t->owned.end(), m);
        if (it != t->owned.end())
            t->owned.erase(it);
    }
    m->Free(false);
    // The reference the owner held; the handle's own reference keeps M alive here.
    m->refs.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}
} // namespace detail

Handle CreateReadinessObject(int fd, short events) {
    if (fd < 0) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    auto* r = new (std::nothrow) Readiness(fd, events);
    if (r == nullptr)
        Fail(kErrorNotEnoughMemory);
    return r;
}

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
        // An interrupted nanosleep writes the time left back into ts, so the next turn sleeps only
        // the rest.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return 0;
    }
    uint32_t r = WaitImpl(0, nullptr, milliseconds, kWaitAlertable);
    // WaitImpl has already run the APCs at this point; a timeout is reported as 0.
    return r == kWaitIoCompletion ? r : 0;
}

// The routine runs on the target thread, in an alertable wait. If the thread is not in one now,
// the APC stays queued until it enters one.
bool QueueUserApc(ApcRoutine routine, Handle thread, uintptr_t argument) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr)
        return Fail(kErrorInvalidHandle);
    if (routine == nullptr)
        return Fail(kErrorInvalidParameter);
    std::lock_guard g(t->queueLock);
    if (t->queueClosed)
        return Fail(kErrorInvalidHandle);
    t->apcs.push_back(Apc{routine, argument});
    if ((t->waitFlags & kWaitAlertable) && WinState(t, kWaitIoCompletion))
        t->Wake();
    return true;
}

Handle CreateThread(ThreadRoutine routine, void* argument, uint32_t flags, ThreadId* outId) {
    if (routine == nullptr || (flags & ~kCreateSuspended) != 0) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    auto* t = new (std::nothrow) ThreadState();
    if (t == nullptr) {
        Fail(kErrorNotEnoughMemory);
        return nullptr;
    }
    t->routine = routine;
    t->argument = argument;
    t->suspendCount = (flags & kCreateSuspended) ? 1 : 0;
    // Set before the thread starts, since a short routine may drop its reference before this
    // function returns. If pthread_create fails, neither holder exists and the object is deleted
    // directly.
    t->refs.store(2); // the handle and the running thread
    pthread_t pt;
    int rc = pthread_create(&pt, nullptr, ThreadTrampoline, t);
    if (rc != 0) {
        delete t;
        Fail(kErrorNotEnoughMemory);
        return nullptr;
    }
    // Nobody joins the pthread; its end is seen by waiting on the handle.
    pthread_detach(pt);
    std::unique_lock g(t->startLock);
    t->startCv.wait(g, [t] { return t->started; });
    if (outId != nullptr)
        *outId = t->tid.load();
    return t;
}

// Returns the count before the call: 1 when this call lets a suspended thread start, 0 when it was
// already free to run.
uint32_t ResumeThread(Handle thread) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr) {
        Fail(kErrorInvalidHandle);
        return kWaitFailed;
    }
    std::lock_guard g(t->startLock);
    uint32_t prev = t->suspendCount;
    if (prev > 0 && --t->suspendCount == 0)
        t->startCv.notify_all();
    return prev;
}

bool SetThreadPriority(Handle thread, int priority) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr)
        return Fail(kErrorInvalidHandle);
    const int allowed[] = {kThreadPriorityIdle,        kThreadPriorityLowest,
                           kThreadPriorityBelowNormal, kThreadPriorityNormal,
                           kThreadPriorityAboveNormal, kThreadPriorityHighest,
                           kThreadPriorityTimeCritical};
    if (std::find(std::begin(allowed), std::end(allowed), priority) == std::end(allowed))
        return Fail(kErrorInvalidParameter);
    // The value is stored even for a thread that has ended, so GetThreadPriority reports it; only
    // the scheduler call is left out then.
    t->priority.store(priority);
    bool ended;
    {
        std::lock_guard g(t->lock);
        ended = t->ended;
    }
    if (!ended)
        ApplyPriority(t->tid.load(), priority);
    return true;
}

int GetThreadPriority(Handle thread) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr) {
        Fail(kErrorInvalidHandle);
        return 0x7FFFFFFF;
    }
    return t->priority.load();
}

// A routine that returns the value of kStillActive cannot be told from a running thread here;
// waiting on the handle can tell.
bool GetExitCodeThread(Handle thread, uint32_t* outCode) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr)
        return Fail(kErrorInvalidHandle);
    if (outCode == nullptr)
        return Fail(kErrorInvalidParameter);
    std::lock_guard g(t->lock);
    *outCode = t->ended ? t->exitCode.load() : kStillActive;
    return true;
}

ThreadId GetCurrentThreadId() {
    return Current()->tid.load();
}

// The caller gets a counted handle to the real thread object, usable from other threads, and
// closes it with CloseHandle.
Handle OpenCurrentThread() {
    ThreadState* t = Current();
    AddRef(t);
    return t;
}

ThreadId GetThreadId(Handle thread) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr) {
        Fail(kErrorInvalidHandle);
        return 0;
    }
    return t->tid.load();
}

bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    Root& root = TheRoot();
    ThreadState* t = nullptr;
    {
        std::lock_guard g(root.threadsLock);
        auto it = root.threads.find(thread);
        if (it != root.threads.end()) {
            t = it->second;
            // The reference is added under threadsLock. A thread removes its entry before dropping
            // its own reference, so a state found in the map is still alive here.
            AddRef(t);
        }
    }
    if (t == nullptr)
        return Fail(kErrorInvalidThreadId);
    bool ok = Enqueue(t, Message{0, message, wParam, lParam});
    Release(t);
    return ok ? true : Fail(kErrorInvalidThreadId);
}

bool PostMessage(TargetId target, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    Root& root = TheRoot();
    std::shared_ptr<Target> tg;
    {
        std::lock_guard g(root.targetsLock);
        auto it = root.targets.find(target);
        if (it != root.targets.end())
            tg = it->second;
    }
    if (!tg)
        return Fail(kErrorInvalidWindowHandle);
    const Message m{target, message, wParam, lParam};
    // Held shared for the whole delivery, so posts to one target can run in parallel while
    // DestroyMessageTarget waits for them. The callback runs on the posting thread under this lock
    // and so must not destroy its own target.
    std::shared_lock g(tg->inflight);
    if (tg->dead)
        return Fail(kErrorInvalidWindowHandle);
    if (tg->callback != nullptr) {
        tg->callback(tg->context, m);
        return true;
    }
    return Enqueue(tg->owner, m) ? true : Fail(kErrorInvalidWindowHandle);
}

// OUT may be null: with REMOVE the front message is then discarded, without it the call only tells
// whether one is waiting.
bool PeekMessage(Message* out, bool remove) {
    ThreadState* t = Current();
    std::lock_guard g(t->queueLock);
    if (t->messages.empty())
        return false;
    if (out != nullptr)
        *out = t->messages.front();
    if (remove)
        t->messages.pop_front();
    return true;
}

// The queue is looked at before the time, so 0 ms still fetches a message already there. The wait
// only tells that it is worth looking again; the time left is rounded up, 1 ns to 1 ms, so the
// loop does not spin close to the deadline.
bool GetMessage(Message* out, uint32_t milliseconds) {
    const int64_t deadline =
        milliseconds == kInfinite ? -1 : MonotonicNanos() + int64_t(milliseconds) * 1000000;
    for (;;) {
        if (PeekMessage(out, true))
            return true;
        uint32_t left = kInfinite;
        if (deadline >= 0) {
            int64_t ns = deadline - MonotonicNanos();
            if (ns <= 0)
                return false;
            left = uint32_t((ns + 999999) / 1000000);
        }
        if (WaitImpl(0, nullptr, left, kWaitForMessages) == kWaitFailed)
            return false;
    }
}

namespace {
TargetId AddTarget(std::shared_ptr<Target> tg) {
    Root& root = TheRoot();
    std::lock_guard g(root.targetsLock);
    TargetId id;
    // 0 is the failure value of the create functions and is skipped when the counter wraps, as are
    // ids still in use.
    do {
        id = root.nextTarget++;
    } while (id == 0 || root.targets.count(id) != 0);
    root.targets.emplace(id, std::move(tg));
    return id;
}
} // namespace

TargetId CreateMessageTarget() {
    auto tg = std::make_shared<Target>();
    tg->owner = Current();
    // The target may outlive its thread. The reference keeps the state valid, and posts then fail
    // because its queue is closed.
    AddRef(tg->owner);
    return AddTarget(std::move(tg));
}

TargetId CreateCallbackTarget(TargetCallback callback, void* context) {
    if (callback == nullptr) {
        Fail(kErrorInvalidParameter);
        return 0;
    }
    auto tg = std::make_shared<Target>();
    tg->callback = callback;
    tg->context = context;
    return AddTarget(std::move(tg));
}

bool DestroyMessageTarget(TargetId target) {
    Root& root = TheRoot();
    std::shared_ptr<Target> tg;
    {
        std::lock_guard g(root.targetsLock);
        auto it = root.targets.find(target);
        if (it == root.targets.end())
            return Fail(kErrorInvalidWindowHandle);
        tg = std::move(it->second);
        root.targets.erase(it);
    }
    // Waits for deliveries in progress, so no callback of this target is running after the return
    // and its context can be freed. A post that fetched the target before it left the map finds
    // dead set. Messages already in the owner's queue stay there.
    std::unique_lock g(tg->inflight);
    tg->dead = true;
    if (tg->owner != nullptr)
        Release(tg->owner);
    tg->owner = nullptr;
    return true;
}

} // namespace zk
