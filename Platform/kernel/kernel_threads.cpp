// Kernel layer: the process-wide root, the per-thread state (last error, thread end), the tick
// count, handles, and created threads with their priorities.
#include "Platform/kernel/kernel_internal.h"

#include <algorithm>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

// The one symbol through which every copy of the layer in a process finds the same root.
extern "C" {
// Constant-initialised to null, so TheRoot can be called before constructors have run. Weak
// linkage lets several definitions coexist.
__attribute__((visibility("default"), weak)) std::atomic<void*> zorvik_kernel_root_v1{nullptr};
}

namespace zk {
namespace detail {

namespace {

void ThreadKeyDestructor(void* value);

// In the child of a fork, the one thread keeps its state under its new thread id.
void AfterFork() {
    // Reads the key directly instead of calling Current, which would create and register a state
    // for a thread that has none.
    Root& root = TheRoot();
    auto* t = static_cast<ThreadState*>(pthread_getspecific(root.key));
    if (t == nullptr)
        return;
    std::lock_guard g(root.threadsLock);
    // The parent's other threads do not exist in the child, so their entries go before the
    // survivor is entered again.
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

// The table holds plain pointers without a reference, so a state must be unregistered before its
// last Release.
void RegisterThread(ThreadState* t) {
    Root& root = TheRoot();
    std::lock_guard g(root.threadsLock);
    root.threads[t->tid.load()] = t;
}

void UnregisterThread(ThreadState* t) {
    Root& root = TheRoot();
    std::lock_guard g(root.threadsLock);
    auto it = root.threads.find(t->tid.load());
    // Thread ids get reused, so the entry is erased only if it still points to T and not to a
    // later thread with the same id.
    if (it != root.threads.end() && it->second == t)
        root.threads.erase(it);
}

// The end of a thread: abandons its mutexes, closes its queues, signals its handle.
void FinishThread(ThreadState* t) {
    std::vector<Mutex*> owned;
    {
        std::lock_guard g(t->ownedLock);
        // Takes the list out and drops ownedLock before locking any mutex: Mutex::Take locks the
        // mutex first and ownedLock second, and the opposite nesting here could deadlock.
        owned.swap(t->owned);
    }
    for (Mutex* m : owned) {
        {
            std::lock_guard g(m->lock);
            if (m->owner == t)
                m->Free(true);
        }
        // Drops the reference that Mutex::Take added for the owner.
        Release(m);
    }
    {
        std::lock_guard g(t->queueLock);
        t->queueClosed = true;
        t->apcs.clear();
        t->messages.clear();
    }
    UnregisterThread(t);
    std::lock_guard g(t->lock);
    // Set only after the mutexes are abandoned and the queues closed, so a thread that waited for
    // this one finds that work done. An ended thread stays signalled, so the offer goes to the
    // whole waiter list, not just the first.
    t->ended = true;
    for (WaitNode* n = t->head.next; n != &t->head; n = n->next)
        SyncObject::Offer(n, n->index);
}

// Ends threads that did not return through ThreadTrampoline, such as those whose state Current
// created. The Release drops the reference held through the key.
void ThreadKeyDestructor(void* value) {
    auto* t = static_cast<ThreadState*>(value);
    FinishThread(t);
    Release(t);
}

void* ThreadTrampoline(void* p) {
    auto* t = static_cast<ThreadState*>(p);
    Root& root = TheRoot();
    // Must come before the routine runs, or Current would create a second state for this thread.
    pthread_setspecific(root.key, t);
    {
        std::unique_lock g(t->startLock);
        t->tid = static_cast<ThreadId>(gettid());
        RegisterThread(t);
        // The id and table entry are in place before the creator is let go. The wait below gives
        // up startLock, so CreateThread can return even while this thread is held suspended.
        t->started = true;
        t->startCv.notify_all();
        t->startCv.wait(g, [t] { return t->suspendCount == 0; });
    }
    uint32_t code = t->routine(t->argument);
    t->exitCode.store(code);
    // Clearing the key keeps ThreadKeyDestructor from finishing and releasing the same state
    // again.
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
        // Linux has a minimum of 1 for both policies, giving 11 for SCHED_FIFO and 2 for SCHED_RR.
        sp.sched_priority = sched_get_priority_min(policy) + (policy == SCHED_FIFO ? 10 : 1);
        if (sched_setscheduler(pid_t(tid), policy, &sp) == 0)
            return;
    } else {
        sp.sched_priority = 0;
        // Leaves a real-time class set earlier, since nice values have no effect there.
        sched_setscheduler(pid_t(tid), SCHED_OTHER, &sp);
    }
    int nice = 0;
    if (priority >= kThreadPriorityTimeCritical)
        nice = -15;
    else if (priority <= kThreadPriorityIdle)
        nice = 19;
    else
        nice = -priority * 4;
    // Reached for ordinary priorities and when the real-time class was refused. Priority 2 gives
    // nice -8 and -1 gives 4. Linux applies the value to the single thread with this id.
    setpriority(PRIO_PROCESS, id_t(tid), nice);
}

} // namespace

Root& TheRoot() {
    void* r = zorvik_kernel_root_v1.load(std::memory_order_acquire);
    if (r == nullptr) {
        Root* fresh = MakeRoot();
        // If another thread or copy installed its root first, the exchange loads that root into R,
        // and the fresh one is discarded with its key. Only the winner registers the fork handler.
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

// A thread not started by CreateThread gets its state on its first call here; the key's destructor
// ends it later.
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

// The descriptor is opened by the first wait that includes a readiness object; negative means
// there was none.
ThreadState::~ThreadState() {
    if (eventFd >= 0)
        close(eventFd);
}

// Callers change the state word first. A futex wait then refuses to sleep on the old value, and an
// eventfd write stays readable until consumed, so a wake just before the sleep is not lost.
void ThreadState::Wake() {
    // A wait in poll mode sleeps only in poll(), from its start until it has left every object.
    if (pollMode.load(std::memory_order_seq_cst)) {
        uint64_t one = 1;
        ssize_t r = write(eventFd, &one, sizeof one);
        (void)r;
    } else {
        FutexWake(&state, 1, true);
    }
}

void AddRef(KernelObject* o) {
    o->refs.fetch_add(1, std::memory_order_relaxed);
}

void Release(KernelObject* o) {
    if (o->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete o;
}

// Returns false so that a bool function can report an error in one statement.
bool Fail(uint32_t code) {
    Current()->lastError = code;
    return false;
}

bool Valid(Handle h) {
    return h != nullptr && h->tag == kObjectTag;
}

ThreadState* AsThread(Handle h) {
    if (!Valid(h) || h->kind != KernelObject::Kind::Thread)
        return nullptr;
    return static_cast<ThreadState*>(h);
}

} // namespace detail

using namespace detail;

uint32_t GetLastError() {
    return Current()->lastError;
}
void SetLastError(uint32_t code) {
    Current()->lastError = code;
}

uint32_t GetTickCount() {
    // Wraps modulo 2^32, about every 49.7 days: 4294967295 ms with an offset of 2 gives 1. Compare
    // ticks by unsigned subtraction.
    return uint32_t(uint64_t(MonotonicNanos() / 1000000)) + TheRoot().tickOffset.load();
}

uint32_t GetTickCountCoarse() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // 5 s and 250000000 ns give 5250 before the offset.
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000) +
           TheRoot().tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffset(uint32_t offset) {
    TheRoot().tickOffset.store(offset);
}

bool CloseHandle(Handle h) {
    if (!Valid(h))
        return Fail(kErrorInvalidHandle);
    // Closing a thread's handle does not stop the thread, which holds its own reference.
    Release(h);
    return true;
}

Handle DuplicateHandle(Handle h) {
    if (!Valid(h)) {
        Fail(kErrorInvalidHandle);
        return nullptr;
    }
    // The duplicate is the same pointer with one more reference, so it needs a CloseHandle of its
    // own.
    AddRef(h);
    return h;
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
    t->refs.store(2); // the handle and the running thread
    pthread_t pt;
    int rc = pthread_create(&pt, nullptr, ThreadTrampoline, t);
    if (rc != 0) {
        // No thread exists to drop the second reference, so the state is deleted directly.
        delete t;
        Fail(kErrorNotEnoughMemory);
        return nullptr;
    }
    pthread_detach(pt);
    std::unique_lock g(t->startLock);
    // Waits until the new thread has stored its id, so the id is valid on return. The handle's
    // reference keeps T alive even if the routine has already finished.
    t->startCv.wait(g, [t] { return t->started; });
    if (outId != nullptr)
        *outId = t->tid.load();
    return t;
}

uint32_t ResumeThread(Handle thread) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr) {
        Fail(kErrorInvalidHandle);
        return kWaitFailed;
    }
    std::lock_guard g(t->startLock);
    uint32_t prev = t->suspendCount;
    // Returns the count before the call: 1 means this call let the thread go, 0 that it was not
    // suspended and nothing changed.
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
    t->priority.store(priority);
    bool ended;
    {
        std::lock_guard g(t->lock);
        ended = t->ended;
    }
    // For an ended thread only the stored value changes.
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

bool GetExitCodeThread(Handle thread, uint32_t* outCode) {
    ThreadState* t = AsThread(thread);
    if (t == nullptr)
        return Fail(kErrorInvalidHandle);
    if (outCode == nullptr)
        return Fail(kErrorInvalidParameter);
    // The exit code is stored before ended is set, so a finished thread yields its final code; one
    // still in FinishThread reads as active.
    std::lock_guard g(t->lock);
    *outCode = t->ended ? t->exitCode.load() : kStillActive;
    return true;
}

ThreadId GetCurrentThreadId() {
    return Current()->tid.load();
}

Handle OpenCurrentThread() {
    ThreadState* t = Current();
    // The caller owns this reference and must give it back with CloseHandle.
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

} // namespace zk
