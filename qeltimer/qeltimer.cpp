// The timer library: the timer records, the delta list served by one timer thread, the
// resolution request and the diagnostics. Built with QELTIMER_TEST_HOOKS (the qeltimer_testing
// variant for the tests), it also has the hooks of qeltimer_testhook.h.
#include "qeltimer/qeltimer.h"
#include "Platform/kernel/kernel.h"
#include "qeltimer/deltalist.h"
#include "qeltimer/priority.h"
#ifdef QELTIMER_TEST_HOOKS
#include "qeltimer/qeltimer_testhook.h"
#endif
#include "qeltimer/sysclock.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

namespace {

using namespace qeltimer;

constexpr uint32_t kMaxTime = 0x7FFFFFFFu;
constexpr uint32_t kStopWaitMs = 1000;

// The library state, one per process. Everything below the lock is guarded by it.
struct Library {
    zk::Handle thread = nullptr;
    zk::Handle quit = nullptr;
    zk::Handle wake = nullptr;
    zk::Handle lock = nullptr;
    TickWaiter waiter;
    std::atomic<bool> initialised{false};
    char priority[64] = "not started";

    DeltaList list;
    uint32_t periodInEffect = 0;
    uint32_t periodRequested = 0;
    uint32_t deviceMinimum = 0;
    uint32_t deviceMaximum = 0;
    bool deviceOpen = false;
    uint32_t recordCount = 0;
    int32_t lastLateness = 0;
    uint32_t lastWait = kNoLimit;
    // The tick the timer thread sleeps until, when it sleeps with a limit.
    bool sleepBounded = false;
    uint32_t sleepUntil = 0;

#ifdef QELTIMER_TEST_HOOKS
    // State of the test hooks.
    std::atomic<bool> tickInjected{false};
    std::atomic<uint32_t> injectedTick{0};
    std::atomic<uint64_t> passes{0};
    uint32_t deviceMinimumOverride = 0;
#endif
};

// Constant-initialised and trivially destructible: usable from load to unload whatever the order
// of the other static objects.
constinit Library g_library;
// So its handles are closed by hand: a timer thread that did not end at unloading still uses them.
static_assert(std::is_trivially_destructible_v<Library>);

Library& Lib() {
    return g_library;
}

// Holds the library lock for a scope.
class LockGuard {
public:
    LockGuard() { zk::WaitForSingleObject(Lib().lock, zk::kInfinite); }
    ~LockGuard() { zk::ReleaseMutex(Lib().lock); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
};

int Fail(uint32_t code) {
    zk::SetLastError(code);
    return 0;
}

// Whether the tick count is the system's (not one injected by a test).
bool SystemTick() {
#ifdef QELTIMER_TEST_HOOKS
    return !Lib().tickInjected.load();
#else
    return true;
#endif
}

uint32_t Now() {
#ifdef QELTIMER_TEST_HOOKS
    Library& lib = Lib();
    if (lib.tickInjected.load()) {
        return lib.injectedTick.load();
    }
#endif
    return zk::GetTickCount();
}

// The timer device's minimum period, unless a test replaced it.
uint32_t DeviceMinimum([[maybe_unused]] const Library& lib, uint32_t systemMinimum) {
#ifdef QELTIMER_TEST_HOOKS
    return lib.deviceMinimumOverride != 0 ? lib.deviceMinimumOverride : systemMinimum;
#else
    return systemMinimum;
#endif
}

// Counts a finished pass of the timer thread (under the lock) for the hook that waits for one.
void CountPass([[maybe_unused]] Library& lib) {
#ifdef QELTIMER_TEST_HOOKS
    lib.passes.fetch_add(1);
#endif
}

bool IsTimer(const QelTimerRecord* t) {
    return t != nullptr && t->tag == kTimerTag;
}

zk::Handle K(QelTimerKernelHandle h) {
    return static_cast<zk::Handle>(h);
}

bool IsApc(const QelTimerRecord* t) {
    return (t->mode & QELTIMER_MODE_APC) != 0;
}

// The head and its due tick, to see whether a change of the list moved the earliest due time.
struct HeadState {
    const QelTimerRecord* head;
    uint32_t due;
    bool operator==(const HeadState&) const = default;
};

HeadState Head(const DeltaList& list) {
    return {list.head, list.head != nullptr ? list.head->delta : 0};
}

// Brings the system timer period in line with the request (under the lock).
void ApplyResolution(Library& lib) {
    if (lib.periodRequested == lib.periodInEffect) {
        return;
    }
    if (!lib.deviceOpen) {
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        if (!QueryTimerDevice(minimum, maximum)) {
            lib.periodRequested = 0;
            lib.periodInEffect = 0;
            return;
        }
        lib.deviceMinimum = DeviceMinimum(lib, minimum);
        lib.deviceMaximum = maximum;
        lib.deviceOpen = true;
    }
    if (lib.periodRequested != 0 && lib.periodRequested < lib.deviceMinimum) {
        lib.periodRequested = lib.deviceMinimum;
    }
    // The system's timers are already as fine as the device allows; the period in effect is
    // recorded only.
    lib.periodInEffect = lib.periodRequested;
    if (lib.periodInEffect == 0) {
        lib.deviceOpen = false;
    }
}

void Fire(Library& lib, QelTimerRecord* t, int32_t lateness) {
    if (IsApc(t)) {
        zk::QueueUserApc(t->apcRoutine, K(t->apcThread), t->apcArgument);
    } else {
        zk::SetEvent(t->event.get());
    }
    lib.lastLateness = lateness;
}

// One pass after another until the quit event is set.
uint32_t TimerThreadBody(void*) {
    Library& lib = Lib();
    pthread_setname_np(pthread_self(), "qeltimer");
    const std::string priority = RaiseCallingThreadPriority();
    {
        LockGuard guard;
        std::snprintf(lib.priority, sizeof lib.priority, "%s", priority.c_str());
    }
    for (;;) {
        uint32_t now = 0;
        uint32_t wait = 0;
        {
            LockGuard guard;
            ApplyResolution(lib);
            now = Now();
            ServeDue(lib.list, now,
                     [&lib](QelTimerRecord* t, int32_t lateness) { Fire(lib, t, lateness); });
            wait = WaitUntilHead(lib.list, now);
            lib.lastWait = wait;
            lib.sleepBounded = wait != kNoLimit;
            lib.sleepUntil = now + wait;
            CountPass(lib);
        }
        if (lib.waiter.Wait(lib.quit, lib.wake, now, wait, SystemTick()) == WaitResult::Quit) {
            return 0;
        }
    }
}

template <class H> void CloseIfOpen(H& h) {
    if (h != nullptr) {
        zk::CloseHandle(K(h));
        h = nullptr;
    }
}

// Unloading: the thread gets 1000 ms to end, then the list is emptied and everything closed.
__attribute__((destructor)) void UnloadLibrary() {
    Library& lib = Lib();
    if (lib.thread != nullptr) {
        lib.initialised.store(false);
        zk::SetEvent(lib.quit);
        if (zk::WaitForSingleObject(lib.thread, kStopWaitMs) != zk::kWaitObject0) {
            // A thread cannot be ended from outside here; it still ends at its next pass, so
            // what it uses stays open.
            return;
        }
        CloseIfOpen(lib.thread);
    }
    if (lib.lock != nullptr) {
        LockGuard guard;
        Clear(lib.list);
        lib.periodInEffect = 0;
        lib.periodRequested = 0;
        lib.deviceOpen = false;
    }
    lib.waiter.Close();
    CloseIfOpen(lib.quit);
    CloseIfOpen(lib.wake);
    CloseIfOpen(lib.lock);
}

// Loading the library: lock, events and the timer thread (which raises its own priority first).
__attribute__((constructor)) void LoadLibrary() {
    Library& lib = Lib();
    lib.lock = zk::CreateMutex(false);
    lib.quit = zk::CreateEvent(false, false);
    lib.wake = zk::CreateEvent(false, false);
    if (lib.lock == nullptr || lib.quit == nullptr || lib.wake == nullptr) {
        return;
    }
    lib.waiter.Open();
    lib.thread = zk::CreateThread(TimerThreadBody, nullptr, zk::kCreateSuspended, nullptr);
    if (lib.thread == nullptr) {
        return;
    }
    zk::SetThreadPriority(lib.thread, zk::kThreadPriorityTimeCritical);
    zk::ResumeThread(lib.thread);
    lib.initialised.store(true);
}

// Under the lock: whether the timer thread must be woken for the head of the list. It need not be
// when it sleeps until the head's due tick or an earlier one: it then serves the head in time, or
// looks again, finds nothing due and sleeps on. So a stop, and a start behind the tick the thread
// sleeps until (a protocol time-out restarted after every answer), wake nobody.
bool HeadNeedsWake(const Library& lib) {
    const QelTimerRecord* head = lib.list.head;
    return head != nullptr &&
           (!lib.sleepBounded || static_cast<int32_t>(head->delta - lib.sleepUntil) < 0);
}

// Called after the lock is released when the earliest due tick has changed.
void WakeTimerThreadIf(bool headChanged) {
    if (headChanged) {
        zk::SetEvent(Lib().wake);
    }
}

// Starts (or moves) T; REPLACE gives the APC values of QelTimerStartEx.
int StartTimer(QelTimerHandle t, uint32_t milliseconds, bool replace, QelTimerApcRoutine routine,
               QelTimerKernelHandle thread, uintptr_t argument) {
    Library& lib = Lib();
    if (!IsTimer(t)) {
        return Fail(QELTIMER_E_HANDLE);
    }
    if (!lib.initialised.load()) {
        return Fail(QELTIMER_E_NOT_INIT);
    }
    bool headChanged = false;
    {
        LockGuard guard;
        if (replace && IsApc(t)) {
            t->apcRoutine = routine;
            t->apcThread = thread;
            t->apcArgument = argument;
        }
        if (milliseconds == 0 || milliseconds > kMaxTime) {
            return Fail(QELTIMER_E_TIME);
        }
        if (IsApc(t) && t->apcRoutine == nullptr) {
            return Fail(QELTIMER_E_APC_ROUTINE);
        }
        const HeadState before = Head(lib.list);
        const uint32_t now = Now();
        const uint32_t due = now + milliseconds;
        t->period = (t->mode & QELTIMER_MODE_PERIODIC) != 0 ? milliseconds : 0;
        t->due = due;
        if (t->running) {
            Unlink(lib.list, t);
        }
        Insert(lib.list, t, due, now);
        headChanged = !(Head(lib.list) == before) && HeadNeedsWake(lib);
    }
    WakeTimerThreadIf(headChanged);
    return 1;
}

// Takes T out of the list if it runs and withdraws its signal (under the lock). The timer thread
// is not woken: removing a timer makes nothing due earlier, and the thread's pass at the tick it
// sleeps until finds nothing to do and sleeps on.
void StopLocked(Library& lib, QelTimerRecord* t) {
    if (t->running) {
        Unlink(lib.list, t);
    }
    if (!IsApc(t)) {
        zk::ResetEvent(t->event.get());
    }
}

} // namespace

extern "C" {

uint32_t QelTimerDLLVersion(void) {
    return QELTIMER_VERSION;
}

uint32_t QelTimerSupportedModes(void) {
    return QELTIMER_SUPPORTED_MODES;
}

int QelTimerCheckValid(QelTimerHandle timer) {
    if (!IsTimer(timer)) {
        return Fail(QELTIMER_E_HANDLE);
    }
    if (!Lib().initialised.load()) {
        return Fail(QELTIMER_E_NOT_INIT);
    }
    return 1;
}

QelTimerHandle QelTimerCreate(uint32_t mode) {
    if (mode != 0 && mode != QELTIMER_MODE_PERIODIC) {
        Fail(QELTIMER_E_MODE);
        return nullptr;
    }
    return QelTimerCreateEx(mode, nullptr, nullptr, 0);
}

QelTimerHandle QelTimerCreateEx(uint32_t mode, QelTimerApcRoutine apcRoutine,
                                QelTimerKernelHandle apcThread, uintptr_t apcArgument) {
    Library& lib = Lib();
    if ((mode & ~QELTIMER_SUPPORTED_MODES) != 0) {
        Fail(QELTIMER_E_MODE);
        return nullptr;
    }
    if (lib.lock == nullptr) {
        Fail(QELTIMER_E_NOT_INIT);
        return nullptr;
    }
    std::unique_ptr<QelTimerRecord> t(new (std::nothrow) QelTimerRecord());
    if (t == nullptr) {
        Fail(QELTIMER_E_RESOURCES);
        return nullptr;
    }
    t->mode = mode;
    if ((mode & QELTIMER_MODE_APC) != 0) {
        t->apcRoutine = apcRoutine;
        t->apcThread = apcThread;
        t->apcArgument = apcArgument;
    } else {
        t->event.reset(zk::CreateEvent(false, false));
        if (!t->event) {
            Fail(QELTIMER_E_RESOURCES);
            return nullptr;
        }
    }
    t->tag = kTimerTag;
    LockGuard guard;
    ++lib.recordCount;
    return t.release();
}

int QelTimerDestroy(QelTimerHandle timer) {
    Library& lib = Lib();
    if (!IsTimer(timer)) {
        return Fail(QELTIMER_E_HANDLE);
    }
    {
        LockGuard guard;
        if (timer->running) {
            StopLocked(lib, timer);
        }
        --lib.recordCount;
        timer->tag = 0;
    }
    delete timer; // closes its event
    return 1;
}

int QelTimerStart(QelTimerHandle timer, uint32_t milliseconds) {
    return StartTimer(timer, milliseconds, false, nullptr, nullptr, 0);
}

int QelTimerStartEx(QelTimerHandle timer, uint32_t milliseconds, QelTimerApcRoutine apcRoutine,
                    QelTimerKernelHandle apcThread, uintptr_t apcArgument) {
    return StartTimer(timer, milliseconds, true, apcRoutine, apcThread, apcArgument);
}

int QelTimerStop(QelTimerHandle timer) {
    Library& lib = Lib();
    if (!IsTimer(timer)) {
        return Fail(QELTIMER_E_HANDLE);
    }
    {
        LockGuard guard;
        if (!timer->running) {
            return Fail(QELTIMER_E_NOT_RUNNING);
        }
        StopLocked(lib, timer);
    }
    return 1;
}

int QelTimerStopMultiple(const QelTimerHandle* timers, uint32_t count) {
    Library& lib = Lib();
    for (uint32_t i = 0; i < count; ++i) {
        if (timers == nullptr || !IsTimer(timers[i])) {
            return Fail(QELTIMER_E_HANDLE);
        }
    }
    if (!lib.initialised.load()) {
        return Fail(QELTIMER_E_NOT_INIT);
    }
    {
        LockGuard guard;
        bool anyRunning = false;
        for (uint32_t i = 0; i < count && !anyRunning; ++i) {
            anyRunning = timers[i]->running != 0;
        }
        if (!anyRunning) {
            return Fail(QELTIMER_E_NOT_RUNNING);
        }
        for (uint32_t i = 0; i < count; ++i) {
            StopLocked(lib, timers[i]);
        }
    }
    return 1;
}

int QelTimerTestRunning(QelTimerHandle timer) {
    if (!IsTimer(timer)) {
        return Fail(QELTIMER_E_HANDLE);
    }
    LockGuard guard;
    return timer->running ? 1 : Fail(QELTIMER_E_NOT_RUNNING);
}

int QelTimerTestElapsed(QelTimerHandle timer) {
    if (!IsTimer(timer)) {
        return Fail(QELTIMER_E_HANDLE);
    }
    if (IsApc(timer)) {
        return Fail(QELTIMER_E_MODE);
    }
    // The signal is looked at first: a one-shot timer that has fired is no longer running.
    if (zk::WaitForSingleObject(timer->event.get(), 0) == zk::kWaitObject0) {
        return 1;
    }
    LockGuard guard;
    return Fail(timer->running ? QELTIMER_E_NOT_ELAPSED : QELTIMER_E_NOT_RUNNING);
}

QelTimerKernelHandle QelTimerGetEventHandle(QelTimerHandle timer) {
    if (!IsTimer(timer)) {
        Fail(QELTIMER_E_HANDLE);
        return nullptr;
    }
    if (IsApc(timer)) {
        Fail(QELTIMER_E_MODE);
        return nullptr;
    }
    return timer->event.get();
}

int QelTimerSetHighResolution(uint32_t milliseconds) {
    Library& lib = Lib();
    if (lib.lock == nullptr) {
        return Fail(QELTIMER_E_NOT_INIT);
    }
    if (milliseconds != 0) {
        // Also replaces a request that has not taken effect yet.
        LockGuard guard;
        lib.periodRequested = milliseconds;
    }
    return 1;
}

int QelTimerClearHighResolution(void) {
    Library& lib = Lib();
    if (lib.lock == nullptr) {
        return Fail(QELTIMER_E_NOT_INIT);
    }
    // Withdraws a period in effect as well as one still waiting for the next pass.
    LockGuard guard;
    lib.periodRequested = 0;
    return 1;
}

void QelTimerDiagTimeOuts(uint32_t* outCount, int32_t* outLastLateness, uint32_t* outLastWait) {
    Library& lib = Lib();
    if (lib.lock == nullptr) {
        return;
    }
    LockGuard guard;
    if (outCount != nullptr) {
        *outCount = lib.recordCount;
    }
    if (outLastLateness != nullptr) {
        *outLastLateness = lib.lastLateness;
    }
    if (outLastWait != nullptr) {
        *outLastWait = lib.lastWait;
    }
}

#ifdef QELTIMER_TEST_HOOKS
void QelTimerHookSetTick(int injected, uint32_t tick) {
    Library& lib = Lib();
    lib.injectedTick.store(tick);
    lib.tickInjected.store(injected != 0);
}

int QelTimerHookRunPass(void) {
    Library& lib = Lib();
    if (!lib.initialised.load()) {
        return 0;
    }
    uint64_t seen = 0;
    {
        // No pass is under way while the lock is held: any pass counted later began later.
        LockGuard guard;
        seen = lib.passes.load();
    }
    zk::SetEvent(lib.wake);
    for (int i = 0; i < 10000; ++i) {
        if (lib.passes.load() > seen) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

void QelTimerHookSetDeviceMinimum(uint32_t milliseconds) {
    Library& lib = Lib();
    LockGuard guard;
    lib.deviceMinimumOverride = milliseconds;
    lib.deviceOpen = lib.deviceOpen && milliseconds == 0;
}

void QelTimerHookGetPeriods(uint32_t* outRequested, uint32_t* outInEffect) {
    Library& lib = Lib();
    LockGuard guard;
    if (outRequested != nullptr) {
        *outRequested = lib.periodRequested;
    }
    if (outInEffect != nullptr) {
        *outInEffect = lib.periodInEffect;
    }
}

const char* QelTimerHookThreadPriority(void) {
    // The thread sets its priority before its first pass.
    QelTimerHookRunPass();
    return Lib().priority;
}
#endif // QELTIMER_TEST_HOOKS

} // extern "C"
