// Internals of the kernel layer shared by its source files: the object classes, the per-thread
// state and the process-wide root.
#pragma once

#include "Platform/kernel/kernel.h"
#include "Platform/kernel/kernel_sync.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <pthread.h>

namespace zk {

inline constexpr uint32_t kObjectTag = 0x4B4F424Au; // "JBOK"

struct KernelObject {
    enum class Kind { Event, Mutex, Thread, Readiness, SharedEvent, SharedMutex, SharedMemory };
    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() { tag = 0; }
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    uint32_t tag = kObjectTag;
    const Kind kind;
    std::atomic<int> refs{1};
};

namespace detail {

// State word of a thread that is not (yet) satisfied in its current wait.
inline constexpr uint32_t kWaiting = 0xFFFFFFFEu;
// State word of a waiter told to look at its objects again (a mutex it waits for became free).
inline constexpr uint32_t kRetry = 0xFFFFFFFDu;

struct ThreadState;
class DeferredWakes;

// One entry of a waiting thread in the waiter list of an object.
struct WaitNode {
    WaitNode* prev = nullptr;
    WaitNode* next = nullptr;
    ThreadState* thread = nullptr;
    uint32_t index = 0;
};

// Waitable object of this process: a lock, its waiters, and what acquiring means.
struct SyncObject : KernelObject {
    explicit SyncObject(Kind k) : KernelObject(k) { head.prev = head.next = &head; }
    // Under LOCK: whether THREAD could take the object now; CODE gets the wait result offset
    // (0 or kWaitAbandoned0).
    virtual bool Acquirable(ThreadState* thread, uint32_t& code) = 0;
    // Under LOCK: THREAD takes the object (after winning its state word).
    virtual void Take(ThreadState* thread) = 0;

    void Link(WaitNode* n);
    static void Unlink(WaitNode* n);
    // Offers the object to the waiter N with RESULT; true when N took it. With WAKES, N's thread
    // is woken when WAKES ends, else at once.
    static bool Offer(WaitNode* n, uint32_t result, DeferredWakes* wakes = nullptr);

    std::mutex lock;
    WaitNode head;
    std::atomic<int> waiters{0}; // linked nodes, for calls that can skip the lock
};

struct Event final : SyncObject {
    Event(bool manual, bool initial)
        : SyncObject(Kind::Event), manual(manual), signalled(initial) {}
    bool Acquirable(ThreadState*, uint32_t& code) override {
        code = 0;
        return signalled.load(std::memory_order_seq_cst);
    }
    void Take(ThreadState*) override {
        if (!manual)
            signalled.store(false, std::memory_order_relaxed);
    }
    const bool manual;
    // Changed under LOCK; read without it where an unchanged state makes a call a no-op.
    std::atomic<bool> signalled;
};

struct Mutex final : SyncObject {
    Mutex() : SyncObject(Kind::Mutex) {}
    bool Acquirable(ThreadState* thread, uint32_t& code) override;
    void Take(ThreadState* thread) override;
    // Under LOCK: frees the mutex and wakes the first waiter to try for it (not handed over, so
    // that a running thread may take it first and no convoy forms).
    void Free(bool abandon);
    // Under LOCK: wakes the first waiter if the mutex is free.
    void PokeWaiter();

    ThreadState* owner = nullptr;
    uint32_t count = 0;
    bool abandoned = false;
};

struct Readiness final : KernelObject {
    Readiness(int fd, short events) : KernelObject(Kind::Readiness), fd(fd), events(events) {}
    const int fd;
    const short events;
};

struct Apc {
    ApcRoutine routine;
    uintptr_t argument;
};

// Per-thread state; also the thread object that a thread handle refers to (signalled at the end).
struct ThreadState final : SyncObject {
    ThreadState() : SyncObject(Kind::Thread) {}
    ~ThreadState() override;
    bool Acquirable(ThreadState*, uint32_t& code) override {
        code = 0;
        return ended;
    }
    void Take(ThreadState*) override {}
    void Wake();

    // Wait hand-over word: kWaiting, or the result of the current wait.
    std::atomic<uint32_t> state{kWaiting};
    // Readiness waits sleep in poll(); signallers then also write the eventfd.
    std::atomic<bool> pollMode{false};
    int eventFd = -1;

    // Queues, guarded by queueLock.
    std::mutex queueLock;
    std::deque<Apc> apcs;
    std::deque<Message> messages;
    uint32_t waitFlags = 0;
    uint32_t waitCount = 0;
    bool queueClosed = false;

    // Private mutexes this thread owns (for abandonment at its end).
    std::mutex ownedLock;
    std::vector<Mutex*> owned;

    uint32_t lastError = 0;
    std::atomic<ThreadId> tid{0};
    bool ended = false; // under lock
    std::atomic<uint32_t> exitCode{kStillActive};
    std::atomic<int> priority{kThreadPriorityNormal};

    // Created threads: routine and the suspend gate.
    ThreadRoutine routine = nullptr;
    void* argument = nullptr;
    std::mutex startLock;
    std::condition_variable startCv;
    uint32_t suspendCount = 0;
    bool started = false;
};

// Threads whose wait was decided under an object's lock, woken once that lock is let go (declare
// it before the lock's guard): a woken thread's first step is to take the lock to leave its wait,
// and finding it still held would cost it a second sleep and wake-up.
class DeferredWakes {
public:
    DeferredWakes() = default;
    ~DeferredWakes();
    DeferredWakes(const DeferredWakes&) = delete;
    DeferredWakes& operator=(const DeferredWakes&) = delete;
    // Under the lock of the object T waits on (T's entry keeps it alive until then).
    void Add(ThreadState* t);

private:
    static constexpr int kKept = 8; // more are woken at once, under the lock
    ThreadState* threads_[kKept];
    int count_ = 0;
};

struct Target {
    TargetCallback callback = nullptr;
    void* context = nullptr;
    ThreadState* owner = nullptr; // counted reference, thread targets only
    std::shared_mutex inflight;
    bool dead = false;
};

// State shared by every copy of the kernel layer in the process.
struct Root {
    pthread_key_t key;
    std::atomic<uint32_t> tickOffset{0};
    std::mutex threadsLock;
    std::unordered_map<ThreadId, ThreadState*> threads;
    std::mutex targetsLock;
    std::unordered_map<TargetId, std::shared_ptr<Target>> targets;
    TargetId nextTarget = 1;
};

// Ends T's current wait with RESULT unless something else ended it first.
inline bool WinState(ThreadState* t, uint32_t result) {
    uint32_t expected = kWaiting;
    return t->state.compare_exchange_strong(expected, result, std::memory_order_acq_rel);
}

Root& TheRoot();
ThreadState* Current();
void AddRef(KernelObject* o);
void Release(KernelObject* o);
// Sets the last error and returns false / null / the given value.
bool Fail(uint32_t code);
bool Valid(Handle h);
// H as a thread object, or null when it is not one (kernel_threads.cpp).
ThreadState* AsThread(Handle h);

// The wait behind every wait call (kernel_wait.cpp).
uint32_t WaitImpl(uint32_t count, const Handle* handles, uint32_t milliseconds, uint32_t flags);
// Runs the APCs queued for T, in order (kernel_messages.cpp).
void RunApcs(ThreadState* t);

// Private events and mutexes (kernel_sync_objects.cpp).
Handle CreatePrivateEvent(bool manualReset, bool initialState);
Handle CreatePrivateMutex(bool initialOwner);
bool SetPrivateEvent(Event* e);
bool PulsePrivateEvent(Event* e);
bool ResetPrivateEvent(Event* e);
bool ReleasePrivateMutex(Mutex* m);

// Cross-process objects (kernel_shared.cpp), used by the wait.
struct SharedRegistration {
    uint32_t snapshot = 0;
    uint32_t seenSeq = 0;
    bool registered = false;
};
std::atomic<uint32_t>* SharedEventSeq(KernelObject* o);
bool SharedEventLooksSet(KernelObject* o);
// Under the event's own lock: acquire now, else register (REG). True when the state word was won.
bool SharedEventTryOrRegister(KernelObject* o, ThreadState* t, uint32_t index,
                              SharedRegistration& reg);
bool SharedEventRetry(KernelObject* o, ThreadState* t, uint32_t index, SharedRegistration& reg);
void SharedEventUnregister(KernelObject* o, SharedRegistration& reg);
uint32_t SharedMutexWait(KernelObject* o, uint32_t milliseconds);

} // namespace detail
} // namespace zk
