// The timer library through its exported functions. Most tests drive the timer thread with an
// injected tick count, so firing is exact and independent of the machine's load; a few use the
// real tick count with generous limits.
#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"
#include "qeltimer/qeltimer.h"
#include "qeltimer/qeltimer_testhook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLongWaitMs = 5000;

// What the APC routines of a test saw: arguments in the order they ran.
std::vector<uintptr_t> g_apcCalls;
void RecordApc(uintptr_t argument) {
    g_apcCalls.push_back(argument);
}

// Runs every APC queued to this thread and returns the arguments seen since the last call.
std::vector<uintptr_t> TakeApcs() {
    while (zk::SleepEx(0, true) == zk::kWaitIoCompletion) {
    }
    std::vector<uintptr_t> calls;
    calls.swap(g_apcCalls);
    return calls;
}

zk::Handle Kernel(QelTimerKernelHandle h) {
    return static_cast<zk::Handle>(h);
}

// Waits up to MS milliseconds for the event; consumes the signal.
bool WaitSignalled(QelTimerKernelHandle event, uint32_t ms) {
    return zk::WaitForSingleObject(Kernel(event), ms) == zk::kWaitObject0;
}

// A handle of the calling thread for APCs, open until the thread ends.
QelTimerKernelHandle CurrentThread() {
    thread_local zk::UniqueHandle own(zk::OpenCurrentThread());
    return own.get();
}

// Timers made by a test, destroyed at its end; the tick count is the test's own.
class TimerTest : public ::testing::Test {
protected:
    static constexpr uint32_t kBase = 1000;
    std::vector<QelTimerHandle> timers;

    void SetUp() override {
        g_apcCalls.clear();
        SetTick(kBase);
    }
    void TearDown() override {
        for (QelTimerHandle t : timers) {
            EXPECT_EQ(QelTimerDestroy(t), 1);
        }
        TakeApcs();
        QelTimerHookSetTick(0, 0);
    }

    // Sets the tick count and lets the timer thread make one pass with it.
    static void SetTick(uint32_t tick) {
        QelTimerHookSetTick(1, tick);
        ASSERT_EQ(QelTimerHookRunPass(), 1);
    }

    QelTimerHandle Make(uint32_t mode) {
        QelTimerHandle t = QelTimerCreate(mode);
        EXPECT_NE(t, nullptr);
        timers.push_back(t);
        return t;
    }
    QelTimerHandle MakeApc(uint32_t mode, uintptr_t argument) {
        QelTimerHandle t =
            QelTimerCreateEx(mode | QELTIMER_MODE_APC, RecordApc, CurrentThread(), argument);
        EXPECT_NE(t, nullptr);
        timers.push_back(t);
        return t;
    }
    static bool Signalled(QelTimerHandle t, uint32_t ms = 0) {
        return WaitSignalled(QelTimerGetEventHandle(t), ms);
    }
};

// Result and last-error code of a call that must fail.
#define EXPECT_FAILS_WITH(call, code)                                                              \
    do {                                                                                           \
        zk::SetLastError(0);                                                                       \
        EXPECT_FALSE(call);                                                                        \
        EXPECT_EQ(zk::GetLastError(), static_cast<uint32_t>(code));                                \
    } while (0)

TEST_F(TimerTest, VersionModesAndValidity) {
    EXPECT_EQ(QelTimerDLLVersion(), 0x2501u);
    EXPECT_EQ(QelTimerSupportedModes(), 0x8000001u);
    QelTimerHandle t = Make(0);
    EXPECT_EQ(QelTimerCheckValid(t), 1);
    EXPECT_FAILS_WITH(QelTimerCheckValid(nullptr), QELTIMER_E_HANDLE);
}

TEST_F(TimerTest, RefusesBadModesTimesAndHandles) {
    EXPECT_FAILS_WITH(QelTimerCreate(2), QELTIMER_E_MODE);
    EXPECT_FAILS_WITH(QelTimerCreate(QELTIMER_MODE_APC), QELTIMER_E_MODE);
    EXPECT_FAILS_WITH(QelTimerCreateEx(0x10, nullptr, nullptr, 0), QELTIMER_E_MODE);

    QelTimerHandle t = Make(1);
    for (uint32_t ms : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_FAILS_WITH(QelTimerStart(t, ms), QELTIMER_E_TIME);
    }
    EXPECT_FALSE(QelTimerTestRunning(t));
    EXPECT_EQ(QelTimerStart(t, 0x7FFFFFFFu), 1);
    EXPECT_EQ(QelTimerTestRunning(t), 1);

    // A record that is not a timer, and no record at all.
    alignas(QelTimerRecord*) unsigned char notATimer[128] = {};
    auto* fake = reinterpret_cast<QelTimerHandle>(notATimer);
    for (QelTimerHandle h : {static_cast<QelTimerHandle>(nullptr), fake}) {
        EXPECT_FAILS_WITH(QelTimerStart(h, 10), QELTIMER_E_HANDLE);
        EXPECT_FAILS_WITH(QelTimerStop(h), QELTIMER_E_HANDLE);
        EXPECT_FAILS_WITH(QelTimerTestRunning(h), QELTIMER_E_HANDLE);
        EXPECT_FAILS_WITH(QelTimerTestElapsed(h), QELTIMER_E_HANDLE);
        EXPECT_FAILS_WITH(QelTimerGetEventHandle(h), QELTIMER_E_HANDLE);
        EXPECT_FAILS_WITH(QelTimerDestroy(h), QELTIMER_E_HANDLE);
    }
    const QelTimerHandle some[] = {t, fake};
    EXPECT_FAILS_WITH(QelTimerStopMultiple(some, 2), QELTIMER_E_HANDLE);
    EXPECT_EQ(QelTimerTestRunning(t), 1); // nothing was stopped
}

TEST_F(TimerTest, ApcModeNeedsARoutineAndHasNoEvent) {
    QelTimerHandle t = QelTimerCreateEx(QELTIMER_MODE_APC, nullptr, nullptr, 0);
    ASSERT_NE(t, nullptr);
    timers.push_back(t);
    EXPECT_FAILS_WITH(QelTimerStart(t, 10), QELTIMER_E_APC_ROUTINE);
    EXPECT_FAILS_WITH(QelTimerGetEventHandle(t), QELTIMER_E_MODE);
    EXPECT_FAILS_WITH(QelTimerTestElapsed(t), QELTIMER_E_MODE);
    EXPECT_EQ(QelTimerStartEx(t, 10, RecordApc, CurrentThread(), 7), 1);
    SetTick(kBase + 10);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{7}));
    // StartEx replaces the values; an event-mode timer ignores them.
    EXPECT_FAILS_WITH(QelTimerStartEx(t, 10, nullptr, nullptr, 0), QELTIMER_E_APC_ROUTINE);
    QelTimerHandle e = Make(0);
    EXPECT_EQ(QelTimerStartEx(e, 10, nullptr, nullptr, 0), 1);
}

TEST_F(TimerTest, EqualDueTicksFireInReverseStartOrder) {
    QelTimerHandle a = MakeApc(0, 1);
    QelTimerHandle b = MakeApc(0, 2);
    QelTimerHandle c = MakeApc(0, 3);
    ASSERT_EQ(QelTimerStart(a, 20), 1);
    ASSERT_EQ(QelTimerStart(b, 20), 1);
    ASSERT_EQ(QelTimerStart(c, 10), 1);
    SetTick(kBase + 20);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{3, 2, 1}));
}

TEST_F(TimerTest, RestartMovesARunningTimerAndKeepsOneEntry) {
    QelTimerHandle t = MakeApc(0, 1);
    QelTimerHandle other = MakeApc(0, 2);
    ASSERT_EQ(QelTimerStart(other, 50), 1);
    ASSERT_EQ(QelTimerStart(t, 10), 1);
    ASSERT_EQ(QelTimerStart(t, 100), 1);
    ASSERT_EQ(QelTimerStart(t, 30), 1);
    SetTick(kBase + 30);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{1}));
    uint32_t wait = 0;
    QelTimerDiagTimeOuts(nullptr, nullptr, &wait);
    EXPECT_EQ(wait, 20u);
    SetTick(kBase + 200);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{2}));
    EXPECT_FALSE(QelTimerTestRunning(t));
    QelTimerDiagTimeOuts(nullptr, nullptr, &wait);
    EXPECT_EQ(wait, 0xFFFFFFFFu);
}

// A timer started for the longest time while the head is overdue (the thread has not served it
// yet) goes behind the head; the head still fires.
TEST_F(TimerTest, LongestStartDoesNotOvertakeAnOverdueHead) {
    QelTimerHandle head = MakeApc(0, 1);
    QelTimerHandle longest = MakeApc(0, 2);
    ASSERT_EQ(QelTimerStart(head, 1000), 1); // the thread now waits about a second
    QelTimerHookSetTick(1, kBase + 1005);    // overdue, not yet served
    ASSERT_EQ(QelTimerStart(longest, 0x7FFFFFFFu), 1);
    SetTick(kBase + 1005);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{1}));
    EXPECT_EQ(QelTimerTestRunning(longest), 1);
    uint32_t wait = 0;
    QelTimerDiagTimeOuts(nullptr, nullptr, &wait);
    EXPECT_EQ(wait, 0x7FFFFFFFu);
}

// A 10 ms periodic timer whose thread is held up for 35 ms.
TEST_F(TimerTest, PeriodicTimerFiresMissedPeriodsBackToBackAndStaysInPhase) {
    QelTimerHandle t = MakeApc(QELTIMER_MODE_PERIODIC, 5);
    ASSERT_EQ(QelTimerStart(t, 10), 1);
    SetTick(kBase + 35);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{5, 5, 5}));
    int32_t lateness = 0;
    uint32_t wait = 0;
    QelTimerDiagTimeOuts(nullptr, &lateness, &wait);
    EXPECT_EQ(lateness, -5);
    EXPECT_EQ(wait, 5u);
    SetTick(kBase + 39);
    EXPECT_TRUE(TakeApcs().empty());
    SetTick(kBase + 40);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{5}));
    EXPECT_EQ(QelTimerTestRunning(t), 1);
}

TEST_F(TimerTest, StopWithdrawsTheSignalOfARunningTimerOnly) {
    QelTimerHandle periodic = Make(1);
    QelTimerHandle oneShot = Make(0);
    ASSERT_EQ(QelTimerStart(periodic, 10), 1);
    ASSERT_EQ(QelTimerStart(oneShot, 10), 1);
    SetTick(kBase + 10);
    EXPECT_EQ(QelTimerTestRunning(periodic), 1);
    EXPECT_FAILS_WITH(QelTimerTestRunning(oneShot), QELTIMER_E_NOT_RUNNING);

    EXPECT_EQ(QelTimerStop(periodic), 1);
    EXPECT_FALSE(Signalled(periodic));
    EXPECT_FAILS_WITH(QelTimerStop(oneShot), QELTIMER_E_NOT_RUNNING);
    EXPECT_TRUE(Signalled(oneShot));
    EXPECT_FAILS_WITH(QelTimerStop(periodic), QELTIMER_E_NOT_RUNNING);
}

TEST_F(TimerTest, StopMultipleStopsInOneStep) {
    QelTimerHandle a = Make(1);
    QelTimerHandle b = Make(1);
    QelTimerHandle idle = Make(0);
    const QelTimerHandle all[] = {a, b, idle};
    EXPECT_FAILS_WITH(QelTimerStopMultiple(all, 3), QELTIMER_E_NOT_RUNNING);
    EXPECT_FAILS_WITH(QelTimerStopMultiple(all, 0), QELTIMER_E_NOT_RUNNING);
    ASSERT_EQ(QelTimerStart(a, 10), 1);
    ASSERT_EQ(QelTimerStart(b, 20), 1);
    SetTick(kBase + 10);
    EXPECT_EQ(QelTimerStopMultiple(all, 3), 1);
    EXPECT_FALSE(QelTimerTestRunning(a));
    EXPECT_FALSE(QelTimerTestRunning(b));
    EXPECT_FALSE(Signalled(a));
    SetTick(kBase + 50);
    EXPECT_FALSE(Signalled(b));
}

TEST_F(TimerTest, TestElapsedConsumesTheSignal) {
    QelTimerHandle periodic = Make(1);
    QelTimerHandle oneShot = Make(0);
    EXPECT_FAILS_WITH(QelTimerTestElapsed(oneShot), QELTIMER_E_NOT_RUNNING);
    ASSERT_EQ(QelTimerStart(periodic, 10), 1);
    ASSERT_EQ(QelTimerStart(oneShot, 15), 1);
    EXPECT_FAILS_WITH(QelTimerTestElapsed(periodic), QELTIMER_E_NOT_ELAPSED);
    SetTick(kBase + 20);
    EXPECT_EQ(QelTimerTestElapsed(periodic), 1);
    EXPECT_FAILS_WITH(QelTimerTestElapsed(periodic), QELTIMER_E_NOT_ELAPSED);
    // A fired one-shot timer is idle, yet its expiry is reported once.
    EXPECT_EQ(QelTimerTestElapsed(oneShot), 1);
    EXPECT_FAILS_WITH(QelTimerTestElapsed(oneShot), QELTIMER_E_NOT_RUNNING);
}

TEST_F(TimerTest, DueTicksAcrossTheWrapOfTheTickCount) {
    SetTick(0xFFFFFFF0u);
    QelTimerHandle late = MakeApc(0, 1);
    QelTimerHandle early = MakeApc(QELTIMER_MODE_PERIODIC, 2);
    ASSERT_EQ(QelTimerStart(late, 0x20), 1);  // due 0x10
    ASSERT_EQ(QelTimerStart(early, 0x0C), 1); // due 0xFFFFFFFC, then 0x08, 0x14
    SetTick(0xFFFFFFFFu);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{2}));
    SetTick(0x0Fu);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{2}));
    SetTick(0x10u);
    EXPECT_EQ(TakeApcs(), (std::vector<uintptr_t>{1}));
    uint32_t wait = 0;
    QelTimerDiagTimeOuts(nullptr, nullptr, &wait);
    EXPECT_EQ(wait, 4u);
}

TEST_F(TimerTest, ResolutionRequestIsRaisedToTheDeviceMinimumAndWithdrawn) {
    QelTimerHookSetDeviceMinimum(2);
    uint32_t requested = 9;
    uint32_t inEffect = 9;
    EXPECT_EQ(QelTimerSetHighResolution(1), 1);
    ASSERT_EQ(QelTimerHookRunPass(), 1);
    QelTimerHookGetPeriods(&requested, &inEffect);
    EXPECT_EQ(requested, 2u);
    EXPECT_EQ(inEffect, 2u);
    EXPECT_EQ(QelTimerSetHighResolution(0), 1); // ignored
    ASSERT_EQ(QelTimerHookRunPass(), 1);
    QelTimerHookGetPeriods(&requested, &inEffect);
    EXPECT_EQ(requested, 2u);
    EXPECT_EQ(inEffect, 2u);
    EXPECT_EQ(QelTimerClearHighResolution(), 1);
    ASSERT_EQ(QelTimerHookRunPass(), 1);
    QelTimerHookGetPeriods(&requested, &inEffect);
    EXPECT_EQ(inEffect, 0u);
    // A request withdrawn before the timer thread took it up never takes effect.
    EXPECT_EQ(QelTimerSetHighResolution(5), 1);
    EXPECT_EQ(QelTimerClearHighResolution(), 1);
    ASSERT_EQ(QelTimerHookRunPass(), 1);
    QelTimerHookGetPeriods(&requested, &inEffect);
    EXPECT_EQ(requested, 0u);
    EXPECT_EQ(inEffect, 0u);
    QelTimerHookSetDeviceMinimum(0);
}

TEST_F(TimerTest, DiagnosticsCountTheRecords) {
    uint32_t before = 0;
    QelTimerDiagTimeOuts(&before, nullptr, nullptr);
    QelTimerHandle t = QelTimerCreate(0);
    uint32_t count = 0;
    QelTimerDiagTimeOuts(&count, nullptr, nullptr);
    EXPECT_EQ(count, before + 1);
    EXPECT_EQ(QelTimerDestroy(t), 1);
    QelTimerDiagTimeOuts(&count, nullptr, nullptr);
    EXPECT_EQ(count, before);
}

// With the real tick count.
class RealTimeTimerTest : public ::testing::Test {
protected:
    void SetUp() override { QelTimerHookSetTick(0, 0); }
    void TearDown() override { zk::SetTickOffset(0); }
};

TEST_F(RealTimeTimerTest, EventIsSetWhenDueAndNotBefore) {
    QelTimerHandle t = QelTimerCreate(0);
    ASSERT_NE(t, nullptr);
    const uint32_t start = zk::GetTickCount();
    ASSERT_EQ(QelTimerStart(t, 30), 1);
    EXPECT_TRUE(WaitSignalled(QelTimerGetEventHandle(t), kLongWaitMs));
    EXPECT_GE(zk::GetTickCount() - start, 30u);
    EXPECT_EQ(QelTimerDestroy(t), 1);
}

// The system tick count wraps while the timer runs.
TEST_F(RealTimeTimerTest, FiresAcrossTheWrapOfTheSystemTickCount) {
    zk::SetTickOffset(0xFFFFFF80u - zk::GetTickCount()); // 128 ms before the wrap
    QelTimerHandle t = QelTimerCreate(0);
    ASSERT_NE(t, nullptr);
    const uint32_t start = zk::GetTickCount();
    ASSERT_GE(start, 0xFFFFFF80u);
    ASSERT_EQ(QelTimerStart(t, 200), 1);
    EXPECT_TRUE(WaitSignalled(QelTimerGetEventHandle(t), kLongWaitMs));
    EXPECT_LT(zk::GetTickCount(), 0x80000000u);
    EXPECT_GE(zk::GetTickCount() - start, 200u);
    EXPECT_EQ(QelTimerDestroy(t), 1);
}

// The head timer restarted earlier stays head; the timer thread must still be woken for it.
TEST_F(RealTimeTimerTest, RestartingTheHeadEarlierWakesTheTimerThread) {
    QelTimerHandle t = QelTimerCreate(0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(QelTimerStart(t, 60000), 1);
    ASSERT_EQ(QelTimerHookRunPass(), 1); // the thread now sleeps for a minute
    ASSERT_EQ(QelTimerStart(t, 10), 1);
    EXPECT_TRUE(WaitSignalled(QelTimerGetEventHandle(t), 20000));
    EXPECT_EQ(QelTimerDestroy(t), 1);
}

TEST_F(RealTimeTimerTest, ApcRunsOnTheNamedThreadInItsAlertableWait) {
    std::atomic<QelTimerKernelHandle> target{nullptr};
    std::atomic<bool> ranOnTarget{false};
    static thread_local bool onTarget = false;
    static std::atomic<bool>* seen = nullptr;
    seen = &ranOnTarget;
    std::atomic<int> apcsInWait{-1};

    std::thread worker([&] {
        onTarget = true;
        target.store(CurrentThread());
        apcsInWait.store(zk::SleepEx(kLongWaitMs * 4, true) == zk::kWaitIoCompletion ? 1 : 0);
    });
    while (target.load() == nullptr) {
        std::this_thread::yield();
    }
    QelTimerHandle t = QelTimerCreateEx(
        QELTIMER_MODE_APC, [](uintptr_t argument) { seen->store(onTarget && argument == 42); },
        target.load(), 42);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(QelTimerStart(t, 20), 1);
    worker.join();
    EXPECT_EQ(apcsInWait.load(), 1);
    EXPECT_TRUE(ranOnTarget.load());
    EXPECT_EQ(QelTimerDestroy(t), 1);
}

// Several threads start, stop and destroy timers of their own (event and APC mode) while the
// timer thread fires them. A successful stop leaves no signal behind, and every record is freed.
TEST_F(RealTimeTimerTest, StartStopAndDestroyFromSeveralThreads) {
    uint32_t recordsBefore = 0;
    QelTimerDiagTimeOuts(&recordsBefore, nullptr, nullptr);
    std::atomic<int> faults{0};
    auto worker = [&faults](uint32_t seed) {
        const uint32_t modes[] = {0, QELTIMER_MODE_PERIODIC, QELTIMER_MODE_APC,
                                  QELTIMER_MODE_APC | QELTIMER_MODE_PERIODIC};
        auto make = [&](size_t slot) {
            return QelTimerCreateEx(
                modes[slot], [](uintptr_t) {}, CurrentThread(), slot);
        };
        std::vector<QelTimerHandle> mine;
        for (size_t slot = 0; slot < std::size(modes); ++slot) {
            mine.push_back(make(slot));
        }
        for (uint32_t i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            const size_t slot = (seed >> 8) % mine.size();
            QelTimerHandle t = mine[slot];
            QelTimerStart(t, 1 + (seed >> 16) % 3);
            if ((seed >> 20) % 4 == 0) {
                zk::SleepEx(1 + (seed >> 24) % 3, true); // APCs run here
            }
            if ((seed >> 12) % 8 == 0) {
                // Destroyed while it may be firing, and made anew.
                faults += QelTimerDestroy(t) == 1 ? 0 : 1;
                mine[slot] = make(slot);
                continue;
            }
            const bool stopped = (seed >> 28) % 2 == 0 ? QelTimerStop(t) == 1
                                                       : QelTimerStopMultiple(mine.data(), 4) == 1;
            if (!stopped && zk::GetLastError() != QELTIMER_E_NOT_RUNNING) {
                ++faults;
            }
            QelTimerKernelHandle event =
                (modes[slot] & QELTIMER_MODE_APC) == 0 ? QelTimerGetEventHandle(t) : nullptr;
            if (stopped && event != nullptr && WaitSignalled(event, 0)) {
                ++faults; // a withdrawn signal came back
            }
        }
        for (QelTimerHandle t : mine) {
            faults += QelTimerDestroy(t) == 1 ? 0 : 1;
        }
        while (zk::SleepEx(0, true) == zk::kWaitIoCompletion) {
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t n = 1; n <= 4; ++n) {
        threads.emplace_back(worker, n);
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(faults.load(), 0);
    uint32_t recordsAfter = 0;
    QelTimerDiagTimeOuts(&recordsAfter, nullptr, nullptr);
    EXPECT_EQ(recordsAfter, recordsBefore);
}

} // namespace
