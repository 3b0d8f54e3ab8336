// Kernel layer inside one process: events, mutexes, waits, APCs, threads, messages, readiness.
#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"
#include "Platform/kernel/kernel_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Number of threads waiting on a private object right now.
int WaiterCount(zk::Handle h) {
    // The cast is unchecked, so h must be a handle whose object really is a SyncObject. The tests
    // here pass only unnamed events.
    auto* s = static_cast<zk::detail::SyncObject*>(h);
    // Other threads link and unlink themselves while this one counts, so the list may be walked
    // only under the object's own lock.
    std::lock_guard g(s->lock);
    int n = 0;
    // The list is circular with its head inside the object: an object without waiters has
    // head.next pointing back at head and gives 0.
    for (auto* w = s->head.next; w != &s->head; w = w->next)
        ++n;
    return n;
}

// Makes sure that waiters are really linked to the object before a test signals it, by polling
// each millisecond. It has no time limit, so call it only when n waiters are bound to arrive. It
// returns at once for n = 0 and accepts more than n.
void AwaitWaiters(zk::Handle h, int n) {
    while (WaiterCount(h) < n)
        std::this_thread::sleep_for(1ms);
}

// Starts N threads that each wait once on H (up to TIMEOUT) and count a signalled wait.
std::vector<std::thread> StartWaiters(zk::Handle h, int n, std::atomic<int>& released,
                                      uint32_t timeout) {
    // The threads hold a reference to released, so the caller must keep the counter alive and join
    // every returned thread before it goes out of scope.
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&released, h, timeout] {
            // A wait that times out or fails adds nothing, so the counter tells released threads
            // from those that merely ended.
            if (zk::WaitForSingleObject(h, timeout) == zk::kWaitObject0)
                ++released;
        });
    return threads;
}

// One pulse scenario. A manual-reset event is expected to release all its waiters, an auto-reset
// event just one: with 3 waiters that gives 3 and 1.
struct PulseCase {
    bool manual;
    bool initiallySet;
    int waiters;
    int expectReleased;
};

class PulseTest : public ::testing::TestWithParam<PulseCase> {};

TEST_P(PulseTest, ReleasesWaitersOfThatMomentAndLeavesEventUnsignalled) {
    const PulseCase c = GetParam();
    zk::Handle e = zk::CreateEvent(c.manual, c.initiallySet);
    zk::UniqueHandle close(e);
    std::atomic<int> released{0};
    // The 300 ms limit lets the joins finish: with an auto-reset event and 3 waiters, the pulse
    // ends one wait and the other two have to run out.
    auto threads = StartWaiters(e, c.waiters, released, 300);
    // A pulse is not remembered for threads that come later, so all waiters must be linked before
    // it is sent.
    AwaitWaiters(e, c.waiters);
    ASSERT_TRUE(zk::PulseEvent(e));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(released.load(), c.expectReleased);
    // A wait of 0 ms only polls the state, and a time-out shows that the pulse left no signal
    // behind.
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitTimeout);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PulseTest,
                         ::testing::Values(PulseCase{true, false, 3, 3},
                                           PulseCase{false, false, 3, 1},
                                           PulseCase{true, false, 0, 0},
                                           // Set before the pulse: it ends reset all the same.
                                           PulseCase{true, true, 0, 0},
                                           PulseCase{false, true, 0, 0}));

TEST(KernelEvent, AutoResetSetReleasesExactlyOneWaiter) {
    zk::Handle e = zk::CreateEvent(false, false);
    zk::UniqueHandle close(e);
    std::atomic<int> released{0};
    // Without a time limit only a signal can end these waits, so the three joins below return only
    // if three sets release three different threads.
    auto threads = StartWaiters(e, 3, released, zk::kInfinite);
    AwaitWaiters(e, 3);
    ASSERT_TRUE(zk::SetEvent(e));
    while (released.load() < 1)
        std::this_thread::sleep_for(1ms);
    // The released thread is already off the list and the two others are still on it. One set must
    // not let a second one through.
    EXPECT_EQ(WaiterCount(e), 2);
    EXPECT_EQ(released.load(), 1);
    // These two sets come back to back, perhaps before a woken thread has run. Each must reach a
    // waiter of its own: if the second merged into the first, one thread would wait forever and
    // its join would hang.
    zk::SetEvent(e);
    zk::SetEvent(e);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(released.load(), 3);
    // Three sets met three waiters, so no signal is left over.
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitTimeout);
}

TEST(KernelEvent, SetWithoutWaitersStaysSignalledByKind) {
    zk::Handle autoEvent = zk::CreateEvent(false, false);
    zk::Handle manualEvent = zk::CreateEvent(true, true);
    zk::UniqueHandle c1(autoEvent), c2(manualEvent);
    zk::SetEvent(autoEvent);
    // The first successful wait consumes the signal of an auto-reset event, so the second one
    // times out. The manual-reset event below satisfies both waits until it is reset.
    EXPECT_EQ(zk::WaitForSingleObject(autoEvent, 0), zk::kWaitObject0);
    EXPECT_EQ(zk::WaitForSingleObject(autoEvent, 0), zk::kWaitTimeout);
    EXPECT_EQ(zk::WaitForSingleObject(manualEvent, 0), zk::kWaitObject0);
    EXPECT_EQ(zk::WaitForSingleObject(manualEvent, 0), zk::kWaitObject0);
    zk::ResetEvent(manualEvent);
    EXPECT_EQ(zk::WaitForSingleObject(manualEvent, 0), zk::kWaitTimeout);
}

TEST(KernelWait, FirstSignalledObjectInOrderWinsAndOthersAreNotConsumed) {
    zk::Handle a = zk::CreateEvent(false, false);
    zk::Handle b = zk::CreateEvent(false, true);
    zk::Handle c = zk::CreateEvent(false, true);
    zk::UniqueHandle c1(a), c2(b), c3(c);
    zk::Handle set[] = {a, b, c};
    // The lowest signalled index wins: a at 0 is unset, so b at 1 is returned and reset. The next
    // call then finds c at 2, and the third finds nothing.
    EXPECT_EQ(zk::WaitForMultipleObjects(3, set, 0), zk::kWaitObject0 + 1);
    // c kept its signal; b was consumed.
    EXPECT_EQ(zk::WaitForMultipleObjects(3, set, 0), zk::kWaitObject0 + 2);
    EXPECT_EQ(zk::WaitForMultipleObjects(3, set, 0), zk::kWaitTimeout);

    std::thread setter([a] {
        // Setting a only after the main thread is linked to it tests the wake-up of a blocked wait
        // rather than the check on entry.
        AwaitWaiters(a, 1);
        zk::SetEvent(a);
    });
    EXPECT_EQ(zk::WaitForMultipleObjects(3, set, 5000), zk::kWaitObject0);
    setter.join();
    // A wait on several objects is linked to each of them. When a ends it, the entry on b must go
    // too, or b would keep a link to a finished wait.
    EXPECT_EQ(WaiterCount(b), 0);
}

TEST(KernelWait, TimesOutAfterTheGivenTime) {
    zk::Handle e = zk::CreateEvent(true, false);
    zk::UniqueHandle close(e);
    // The clock is read before the wait starts, so the measured span covers the whole wait and
    // cannot come out short.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zk::WaitForSingleObject(e, 40), zk::kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
    // A wait that times out must unlink itself as well.
    EXPECT_EQ(WaiterCount(e), 0);
}

// A wait takes up to 64 objects, the last of them counting like any other; a 65th is refused
// even when one of the objects is signalled.
TEST(KernelWait, TakesSixtyFourObjectsAndRefusesSixtyFive) {
    std::vector<zk::UniqueHandle> events;
    std::vector<zk::Handle> set;
    // The loop runs up to and including the maximum and so makes 65 events, indexes 0 to 64. The
    // events vector owns the handles; set holds plain copies for the calls.
    for (uint32_t i = 0; i <= zk::kMaximumWaitObjects; ++i) {
        events.emplace_back(zk::CreateEvent(false, false));
        set.push_back(events.back().get());
    }
    zk::SetEvent(set[63]);
    EXPECT_EQ(zk::WaitForMultipleObjects(64, set.data(), 0), zk::kWaitObject0 + 63);
    zk::SetEvent(set[0]);
    // Clearing the last error first proves that the code checked below comes from the refused
    // call.
    zk::SetLastError(0);
    EXPECT_EQ(zk::WaitForMultipleObjects(65, set.data(), 0), zk::kWaitFailed);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorInvalidParameter);
    EXPECT_EQ(zk::WaitForSingleObject(set[0], 0), zk::kWaitObject0); // not taken by the refusal
}

TEST(KernelWait, BadArgumentsFail) {
    // A null handle and an empty set without any wait flags both fail, but with different error
    // codes.
    EXPECT_EQ(zk::WaitForSingleObject(nullptr, 0), zk::kWaitFailed);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorInvalidHandle);
    EXPECT_EQ(zk::WaitForMultipleObjects(0, nullptr, 0, 0), zk::kWaitFailed);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorInvalidParameter);
}

// The callback receives nothing but an integer, so it reports through globals. They are atomic
// because the callback may run on another thread than the one that checks them.
std::atomic<zk::ThreadId> gApcThread{0};
std::atomic<uintptr_t> gApcArgument{0};
void RecordApc(uintptr_t argument) {
    gApcThread = zk::GetCurrentThreadId();
    gApcArgument = argument;
}

TEST(KernelApc, RunsInTheTargetsNextAlertableWaitOnly) {
    zk::Handle e = zk::CreateEvent(true, false);
    zk::Handle queued = zk::CreateEvent(true, false);
    zk::UniqueHandle c1(e), c2(queued);
    gApcThread = 0;
    std::atomic<zk::ThreadId> worker{0};
    std::atomic<uint32_t> plain{0}, alertable{0};
    std::thread t([&] {
        worker = zk::GetCurrentThreadId();
        // The thread queues the call to itself. The temporary handle is closed at the end of this
        // statement, so the queued call must not depend on it staying open.
        zk::QueueUserApc(RecordApc, zk::UniqueHandle(zk::OpenCurrentThread()).get(), 77);
        plain = zk::WaitForSingleObject(e, 20); // not alertable: the APC stays queued
        zk::SetEvent(queued);
        // Nothing sets e, so only the queued call can end this wait before its 5 seconds are over.
        alertable = zk::WaitForSingleObjectEx(e, 5000, true);
    });
    zk::WaitForSingleObject(queued, 5000);
    t.join();
    EXPECT_EQ(plain.load(), zk::kWaitTimeout);
    EXPECT_EQ(alertable.load(), zk::kWaitIoCompletion);
    EXPECT_EQ(gApcThread.load(), worker.load());
    EXPECT_EQ(gApcArgument.load(), 77u);
}

TEST(KernelApc, WakesAThreadBlockedInAnAlertableWait) {
    zk::Handle e = zk::CreateEvent(true, false);
    zk::UniqueHandle close(e);
    gApcThread = 0;
    // Declared outside the thread so that the handle is still open after the thread has ended,
    // which the last check needs.
    zk::UniqueHandle target;
    std::atomic<uint32_t> result{0};
    zk::Handle ready = zk::CreateEvent(true, false);
    zk::UniqueHandle c2(ready);
    std::thread t([&] {
        target.reset(zk::OpenCurrentThread());
        // The handle is stored before ready is set, and the main thread reads it only after
        // waiting for ready.
        zk::SetEvent(ready);
        result = zk::WaitForSingleObjectEx(e, 5000, true);
    });
    zk::WaitForSingleObject(ready, 5000);
    // Once the thread is linked to e it is inside the alertable wait, so the call has to wake it
    // and is not merely found on entry.
    AwaitWaiters(e, 1);
    ASSERT_TRUE(zk::QueueUserApc(RecordApc, target.get(), 5));
    t.join();
    EXPECT_EQ(result.load(), zk::kWaitIoCompletion);
    EXPECT_EQ(gApcArgument.load(), 5u);
    EXPECT_FALSE(zk::QueueUserApc(RecordApc, target.get(), 6)); // the thread has ended
}

// An object signalled on entry comes first; queued APCs and messages come after all objects.
TEST(KernelWait, SignalledObjectComesBeforeQueuedApcsAndMessages) {
    zk::Handle e = zk::CreateEvent(true, true);
    zk::UniqueHandle close(e);
    gApcArgument = 0;
    ASSERT_TRUE(zk::QueueUserApc(RecordApc, zk::UniqueHandle(zk::OpenCurrentThread()).get(), 31));
    EXPECT_EQ(zk::WaitForSingleObjectEx(e, 0, true), zk::kWaitObject0);
    EXPECT_EQ(gApcArgument.load(), 0u); // still queued
    // An alertable sleep of 0 ms is enough to run what is queued, and it reports that instead of a
    // plain time-out.
    EXPECT_EQ(zk::SleepEx(0, true), zk::kWaitIoCompletion);
    EXPECT_EQ(gApcArgument.load(), 31u);

    ASSERT_TRUE(zk::PostThreadMessage(zk::GetCurrentThreadId(), 1234, 0, 0));
    EXPECT_EQ(zk::WaitForMultipleObjects(1, &e, 0, zk::kWaitForMessages), zk::kWaitObject0);
    zk::ResetEvent(e);
    // Messages count as one more entry behind the objects: with one object, a pending message
    // gives index 1. The wait only reports the message, which is fetched separately below.
    EXPECT_EQ(zk::WaitForMultipleObjects(1, &e, 0, zk::kWaitForMessages), zk::kWaitObject0 + 1);
    zk::Message m{};
    ASSERT_TRUE(zk::PeekMessage(&m, true));
    EXPECT_EQ(m.message, 1234u);
}

TEST(KernelMutex, IsReentrantAndOwnedByOneThread) {
    zk::Handle m = zk::CreateMutex(false);
    zk::UniqueHandle close(m);
    EXPECT_EQ(zk::WaitForSingleObject(m, 0), zk::kWaitObject0);
    // The owner takes the mutex a second time, so two releases are needed before another thread
    // can have it.
    EXPECT_EQ(zk::WaitForSingleObject(m, 0), zk::kWaitObject0);
    std::atomic<uint32_t> other{0};
    std::atomic<bool> releaseFails{false};
    std::thread t([&] {
        // The last error is kept per thread, so it must be read here, in the thread whose release
        // failed.
        releaseFails = !zk::ReleaseMutex(m) && zk::GetLastError() == zk::kErrorNotOwner;
        other = zk::WaitForSingleObject(m, 0);
    });
    t.join();
    EXPECT_TRUE(releaseFails.load());
    EXPECT_EQ(other.load(), zk::kWaitTimeout);
    EXPECT_TRUE(zk::ReleaseMutex(m));
    std::thread t2([&] { other = zk::WaitForSingleObject(m, 0); });
    t2.join();
    EXPECT_EQ(other.load(), zk::kWaitTimeout); // still held once
    EXPECT_TRUE(zk::ReleaseMutex(m));
    std::thread t3([&] {
        other = zk::WaitForSingleObject(m, 0);
        // This thread got the mutex and must give it back before it ends, or the mutex would be
        // abandoned.
        zk::ReleaseMutex(m);
    });
    t3.join();
    EXPECT_EQ(other.load(), zk::kWaitObject0);
    // The main thread has used up both its releases and is no longer the owner.
    EXPECT_FALSE(zk::ReleaseMutex(m));
}

TEST(KernelMutex, OwnerEndingAbandonsItToTheNextWaiter) {
    zk::Handle m = zk::CreateMutex(false);
    zk::UniqueHandle close(m);
    zk::Handle taken = zk::CreateEvent(true, false);
    zk::UniqueHandle c2(taken);
    std::thread owner([&] {
        zk::WaitForSingleObject(m, zk::kInfinite);
        zk::SetEvent(taken);
        // The pause gives the main thread time to block on the mutex, so the abandonment normally
        // has to wake a thread that is already waiting.
        zk::SleepEx(30, false);
    });
    zk::WaitForSingleObject(taken, 5000);
    EXPECT_EQ(zk::WaitForSingleObject(m, 5000), zk::kWaitAbandoned0);
    owner.join();
    // An abandoned result still hands over ownership, so it needs a release like any other. The
    // next wait reports a plain success: the abandonment is told once.
    EXPECT_TRUE(zk::ReleaseMutex(m));
    EXPECT_EQ(zk::WaitForSingleObject(m, 0), zk::kWaitObject0);
    EXPECT_TRUE(zk::ReleaseMutex(m));
}

TEST(KernelMutex, ExcludesUnderContentionAlsoInsideMultipleWaits) {
    zk::Handle m = zk::CreateMutex(false);
    zk::Handle never = zk::CreateEvent(true, false);
    zk::UniqueHandle c1(m), c2(never);
    constexpr int kThreads = 6, kRounds = 3000;
    // The counter is deliberately not atomic: if two threads were ever inside together, an
    // increment could be lost and the sum would fall short of 6 * 3000 = 18000.
    long counter = 0; // guarded by m only
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            zk::Handle set[] = {never, m};
            for (int r = 0; r < kRounds; ++r) {
                // Odd threads wait on the set {never, m}, where the mutex is index 1, and even
                // threads on the mutex alone. Both kinds of wait thus compete for the same mutex.
                uint32_t got = (i % 2) ? zk::WaitForMultipleObjects(2, set, 10000)
                                       : zk::WaitForSingleObject(m, 10000);
                if (got != ((i % 2) ? zk::kWaitObject0 + 1 : zk::kWaitObject0)) {
                    ++wrong;
                    return;
                }
                ++counter;
                zk::ReleaseMutex(m);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

// A release that wakes a timed waiter just as its time runs out must still end that wait with
// the mutex or with a time-out, never with another value.
TEST(KernelMutex, TimedWaitUnderContentionGivesTheMutexOrATimeOut) {
    zk::Handle m = zk::CreateMutex(false);
    zk::UniqueHandle close(m);
    std::atomic<bool> stop{false};
    std::thread holder([&] {
        while (!stop.load()) {
            zk::WaitForSingleObject(m, zk::kInfinite);
            zk::ReleaseMutex(m);
        }
    });
    const auto until = std::chrono::steady_clock::now() + 2s;
    uint32_t wrong = 0;
    // The loop ends at the first unexpected result, which wrong keeps for the failure message, or
    // after 200000 tries or 2 seconds.
    for (int i = 0; i < 200000 && wrong == 0 && std::chrono::steady_clock::now() < until; ++i) {
        const uint32_t r = zk::WaitForSingleObject(m, 0);
        if (r == zk::kWaitObject0)
            zk::ReleaseMutex(m);
        else if (r != zk::kWaitTimeout)
            wrong = r;
    }
    stop = true;
    holder.join();
    EXPECT_EQ(wrong, 0u);
}

// A thread waiting for a mutex and an event is released by a pulse of the event even when the
// mutex was freed (and taken again by another thread) just before the pulse.
TEST(KernelWait, PulseReachesAWaiterWhoseMutexWasJustFreed) {
    int decided = 0;
    for (int trial = 0; trial < 20; ++trial) {
        // The main thread owns the mutex from the start, so the waiter cannot get it on entry and
        // has to block.
        zk::Handle m = zk::CreateMutex(true);
        zk::Handle e = zk::CreateEvent(true, false);
        zk::UniqueHandle c1(m), c2(e);
        std::atomic<uint32_t> result{zk::kWaitFailed};
        std::thread waiter([&] {
            zk::Handle set[] = {m, e};
            // A waiter that gets the mutex keeps it: it is abandoned when the thread ends.
            result = zk::WaitForMultipleObjects(2, set, 10000);
        });
        AwaitWaiters(e, 1);
        ASSERT_TRUE(zk::ReleaseMutex(m));
        // Unless the waiter has taken the mutex meanwhile, it is still waiting: the pulse must
        // release it.
        const uint32_t took = zk::WaitForSingleObject(m, 0);
        // Three outcomes are possible. Success means the main thread was faster and the waiter is
        // still waiting; a time-out means the waiter holds the mutex; an abandoned result means
        // the waiter took it and has already ended. Only the first one tests the pulse.
        const bool retaken = took == zk::kWaitObject0;
        if (retaken)
            zk::PulseEvent(e);
        waiter.join();
        // An abandoned result also made the main thread the owner, so it releases here. After a
        // time-out it owns nothing.
        if (took == zk::kWaitAbandoned0)
            zk::ReleaseMutex(m);
        if (retaken) {
            ++decided;
            zk::ReleaseMutex(m);
            ASSERT_EQ(result.load(), zk::kWaitObject0 + 1) << "trial " << trial;
        }
    }
    // If the waiter won every trial, no pulse was sent and nothing was proved, so the test is
    // reported as skipped rather than passed.
    if (decided == 0)
        GTEST_SKIP() << "the waiter always took the mutex first";
}

std::atomic<int> gRuns{0};
uint32_t CountRun(void* arg) {
    ++gRuns;
    // The argument comes back as the exit code, so the test can check with one value, 42, that
    // both are passed through.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

TEST(KernelThread, SuspendedThreadRunsAfterResumeAndIsJoinedWithTimeOut) {
    gRuns = 0;
    zk::ThreadId id = 0;
    zk::UniqueHandle thread(zk::CreateThread(CountRun, reinterpret_cast<void*>(uintptr_t(42)),
                                             zk::kCreateSuspended, &id));
    const zk::Handle t = thread.get();
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(zk::GetThreadId(t), id);
    // A thread created suspended must neither run nor count as ended, so waiting for it times out
    // and its exit code reads as still active.
    EXPECT_EQ(zk::WaitForSingleObject(t, 30), zk::kWaitTimeout);
    EXPECT_EQ(gRuns.load(), 0);
    uint32_t code = 0;
    EXPECT_TRUE(zk::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, zk::kStillActive);
    EXPECT_TRUE(zk::SetThreadPriority(t, zk::kThreadPriorityHighest));
    EXPECT_EQ(zk::GetThreadPriority(t), zk::kThreadPriorityHighest);
    EXPECT_FALSE(zk::SetThreadPriority(t, 7));
    // The return value is the suspend count before the call: 1 for a thread created suspended.
    EXPECT_EQ(zk::ResumeThread(t), 1u);
    EXPECT_EQ(zk::WaitForSingleObject(t, 5000), zk::kWaitObject0);
    EXPECT_EQ(gRuns.load(), 1);
    EXPECT_TRUE(zk::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
}

TEST(KernelMessages, ThreadMessagesAndTargetsReachTheirThread) {
    zk::Handle ready = zk::CreateEvent(true, false);
    zk::UniqueHandle close(ready);
    std::atomic<zk::ThreadId> id{0};
    std::atomic<zk::TargetId> target{0};
    // Not locked: only the worker uses it until the join, and the main thread reads it afterwards.
    std::vector<zk::Message> got;
    std::atomic<uint32_t> waitResult{0};
    std::thread t([&] {
        id = zk::GetCurrentThreadId();
        target = zk::CreateMessageTarget();
        // The thread id and the target are both stored before ready is set, because the main
        // thread posts to them right after that wait.
        zk::SetEvent(ready);
        zk::Handle never = zk::CreateEvent(true, false);
        zk::UniqueHandle closeNever(never);
        // The event is never set, so the result must be index 1, the place of messages behind a
        // single object.
        waitResult = zk::WaitForMultipleObjects(1, &never, 5000, zk::kWaitForMessages);
        zk::Message m;
        // The wait can end at the first message, before the second is posted, so each fetch may
        // itself wait up to 5 seconds.
        while (got.size() < 2 && zk::GetMessage(&m, 5000))
            got.push_back(m);
        zk::DestroyMessageTarget(target);
    });
    zk::WaitForSingleObject(ready, 5000);
    EXPECT_TRUE(zk::PostThreadMessage(id, 1066, 1, 2));
    EXPECT_TRUE(zk::PostMessage(target, 1068, 3, 4));
    t.join();
    EXPECT_EQ(waitResult.load(), zk::kWaitObject0 + 1);
    ASSERT_EQ(got.size(), 2u);
    // A message posted to the thread carries target 0; one posted to a target carries that
    // target's id.
    EXPECT_EQ(got[0].target, 0u);
    EXPECT_EQ(got[0].message, 1066u);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[1].target, target.load());
    EXPECT_EQ(got[1].lParam, 4u);
    // The worker destroyed the target and has ended, so both ways of posting fail, each with its
    // own error code.
    EXPECT_FALSE(zk::PostMessage(target, 1, 0, 0));
    EXPECT_EQ(zk::GetLastError(), zk::kErrorInvalidWindowHandle);
    EXPECT_FALSE(zk::PostThreadMessage(id, 1, 0, 0));
    EXPECT_EQ(zk::GetLastError(), zk::kErrorInvalidThreadId);
}

TEST(KernelMessages, CallbackTargetRunsOnThePoster) {
    struct Seen {
        std::atomic<int> count{0};
        uint32_t message = 0;
    } seen;
    zk::TargetId target = zk::CreateCallbackTarget(
        [](void* ctx, const zk::Message& m) {
            // The context pointer leads back to seen, which must therefore outlive the target.
            auto* s = static_cast<Seen*>(ctx);
            s->message = m.message;
            ++s->count;
        },
        &seen);
    ASSERT_NE(target, 0u);
    EXPECT_TRUE(zk::PostMessage(target, 1066, 0, 0));
    // No wait is needed before this check, because the callback has finished by the time the post
    // returns.
    EXPECT_EQ(seen.count.load(), 1);
    EXPECT_EQ(seen.message, 1066u);
    EXPECT_TRUE(zk::DestroyMessageTarget(target));
    EXPECT_FALSE(zk::PostMessage(target, 1066, 0, 0));
    EXPECT_EQ(seen.count.load(), 1);
}

TEST(KernelReadiness, DescriptorReadinessJoinsAWait) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    zk::Handle e = zk::CreateEvent(false, false);
    zk::Handle r = zk::CreateReadinessObject(fds[0], POLLIN);
    zk::UniqueHandle c1(e), c2(r);
    zk::Handle set[] = {e, r};
    // The pipe is still empty and the event unset, so neither object is ready.
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 10), zk::kWaitTimeout);
    std::thread writer([&] {
        // The waiter count of e shows that the main thread has entered the wait, so the byte
        // arrives while it is blocked.
        AwaitWaiters(e, 1);
        char c = 'x';
        EXPECT_EQ(write(fds[1], &c, 1), 1);
    });
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 5000), zk::kWaitObject0 + 1);
    writer.join();
    std::thread setter([&] { zk::SetEvent(e); });
    setter.join();
    // The byte has not been read, so both objects are ready, and the event wins as the first in
    // the set. Being auto-reset, it is unset again afterwards.
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 5000), zk::kWaitObject0); // precedence
    std::thread late([&] {
        AwaitWaiters(e, 1);
        zk::SetEvent(e);
    });
    char c;
    // Draining the pipe ends its readiness. Otherwise the next wait could return at once for the
    // descriptor instead of blocking until the event is set.
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 5000), zk::kWaitObject0);
    late.join();
    close(fds[0]);
    close(fds[1]);
}

TEST(KernelMisc, LastErrorIsPerThreadAndTickCountWraps) {
    zk::SetLastError(123);
    std::thread t([] { zk::SetLastError(456); });
    t.join();
    EXPECT_EQ(zk::GetLastError(), 123u);

    uint32_t now = zk::GetTickCount();
    // The offset is added modulo 2^32: now + (0 - now - 5) gives 0xFFFFFFFB. Sleeping 20 ms
    // carries the count past zero to about 15.
    zk::SetTickOffset(0u - now - 5u); // 5 ms before the wrap
    uint32_t before = zk::GetTickCount();
    zk::SleepEx(20, false);
    uint32_t after = zk::GetTickCount();
    // The offset outlives this test, so it is put back before the checks.
    zk::SetTickOffset(0);
    EXPECT_GT(before, 0xFFFFFF00u);
    EXPECT_LT(after, 0x100u);
    // Unsigned subtraction stays right across the wrap: 15 - 0xFFFFFFFB is 20.
    EXPECT_GE(int32_t(after - before), 20);
}

} // namespace
