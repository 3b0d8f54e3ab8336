// Kernel layer: the queues of a thread — APCs, thread messages — and the message targets that
// stand for windows.
#include "Platform/kernel/kernel_internal.h"

namespace zk {
namespace detail {

namespace {

// Shared by thread posts and thread targets. The message is queued even when no wait is woken, so
// it stays for a later PeekMessage; false means the queue is closed.
bool Enqueue(ThreadState* t, const Message& m) {
    std::lock_guard g(t->queueLock);
    if (t->queueClosed)
        return false;
    t->messages.push_back(m);
    // Of several signallers only the one that moves the state word away from kWaiting wakes the
    // thread. A message wait on 3 handles gets kWaitObject0 + 3, one past the last handle's index.
    if ((t->waitFlags & kWaitForMessages) && WinState(t, kWaitObject0 + t->waitCount))
        t->Wake();
    return true;
}

TargetId AddTarget(std::shared_ptr<Target> tg) {
    Root& root = TheRoot();
    std::lock_guard g(root.targetsLock);
    TargetId id;
    // The counter wraps after 0xFFFFFFFF, so 0 and ids still in use are skipped: 0 marks a thread
    // message and a failed creation.
    do {
        id = root.nextTarget++;
    } while (id == 0 || root.targets.count(id) != 0);
    root.targets.emplace(id, std::move(tg));
    return id;
}

} // namespace

void RunApcs(ThreadState* t) {
    for (;;) {
        Apc apc;
        {
            // Held only to take one entry, since QueueUserApc locks the same queue: a routine can
            // queue a further APC to this thread, and this loop runs it too.
            std::lock_guard g(t->queueLock);
            if (t->apcs.empty())
                return;
            apc = t->apcs.front();
            t->apcs.pop_front();
        }
        apc.routine(apc.argument);
    }
}

} // namespace detail

using namespace detail;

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

bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    Root& root = TheRoot();
    ThreadState* t = nullptr;
    {
        std::lock_guard g(root.threadsLock);
        auto it = root.threads.find(thread);
        if (it != root.threads.end()) {
            t = it->second;
            // Counted while threadsLock is held, so the state stays valid for Enqueue after the
            // lock is dropped.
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
    // Shared, so posts to one target can run side by side, while DestroyMessageTarget needs it
    // exclusively and waits for them.
    std::shared_lock g(tg->inflight);
    // The target may have been destroyed between the lookup and this lock.
    if (tg->dead)
        return Fail(kErrorInvalidWindowHandle);
    if (tg->callback != nullptr) {
        tg->callback(tg->context, m);
        return true;
    }
    return Enqueue(tg->owner, m) ? true : Fail(kErrorInvalidWindowHandle);
}

// A null OUT with REMOVE discards the oldest message; an empty queue returns false and leaves the
// last error alone.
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
            // Rounded up, so 1 ns left waits 1 ms; rounding down would give 0 and spin until the
            // deadline.
            left = uint32_t((ns + 999999) / 1000000);
        }
        // Other results just lead back to the queue and the deadline, which decide the outcome.
        if (WaitImpl(0, nullptr, left, kWaitForMessages) == kWaitFailed)
            return false;
    }
}

TargetId CreateMessageTarget() {
    auto tg = std::make_shared<Target>();
    tg->owner = Current();
    // Keeps the owner's state alive for posts until the target is destroyed, even if the thread
    // ends first.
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
    // Erasing stopped new lookups; this waits for posts already inside. A callback destroying its
    // own target would wait for the shared lock its own thread holds.
    std::unique_lock g(tg->inflight);
    // Turns away posts that found the target before the erase but lock it only now, before they
    // can use the cleared owner.
    tg->dead = true;
    if (tg->owner != nullptr)
        Release(tg->owner);
    tg->owner = nullptr;
    return true;
}

} // namespace zk
