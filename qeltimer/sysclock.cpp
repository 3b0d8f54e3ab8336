// The timer thread's wait that ends at the start of a given tick, and the timer device.
#include "qeltimer/sysclock.h"

#include "Platform/kernel/kernel_sync.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace qeltimer {

namespace {

constexpr int64_t kNsPerMs = 1000000;
// The thread is woken this much before a due tick and spins for the rest, so that the time the
// system takes to wake it does not delay the firing.
constexpr int64_t kSpinLeadNs = 200000;

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The monotonic instant at which the kernel layer's tick count reaches TICK (a tick near now).
int64_t StartOfTickNs(uint32_t tick) {
    for (;;) {
        const int64_t before = MonotonicNs() / kNsPerMs;
        const uint32_t now = zk::GetTickCount();
        if (MonotonicNs() / kNsPerMs == before) {
            return (before + static_cast<int32_t>(tick - now)) * kNsPerMs;
        }
    }
}

} // namespace

void TickWaiter::Open() {
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    readiness_ = zk::CreateReadinessObject(fd_, POLLIN);
    if (readiness_ == nullptr) {
        close(fd_);
        fd_ = -1;
    }
}

void TickWaiter::Close() {
    if (readiness_ != nullptr) {
        zk::CloseHandle(readiness_);
        readiness_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

WaitResult TickWaiter::Wait(zk::Handle quit, zk::Handle wake, uint32_t now, uint32_t wait,
                            bool exact) {
    zk::Handle handles[3] = {quit, wake, readiness_};
    uint32_t count = 2;
    uint32_t timeout = wait;
    int64_t due = 0;
    if (exact && wait != zk::kInfinite && readiness_ != nullptr) {
        due = StartOfTickNs(now + wait);
        const int64_t wakeAt = due - kSpinLeadNs;
        itimerspec when{};
        when.it_value = zk::detail::NanosToTimespec(wakeAt);
        if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0) {
            count = 3;
            timeout = zk::kInfinite;
        }
    }
    // Arming the timerfd again drops an expiry not read, so it is never read here.
    const uint32_t r = zk::WaitForMultipleObjects(count, handles, timeout);
    if (r == zk::kWaitObject0) {
        return WaitResult::Quit;
    }
    if (r == zk::kWaitObject0 + 1) {
        return WaitResult::Wake;
    }
    if (count == 3 && r == zk::kWaitObject0 + 2) {
        // Woken a little early on purpose: the last stretch to the due tick.
        while (MonotonicNs() < due) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }
    if (r == zk::kWaitFailed) {
        // A failing wait must not become a busy loop at the timer thread's priority.
        zk::SleepEx(1, false);
    }
    return WaitResult::TimedOut;
}

bool QueryTimerDevice(uint32_t& minimum, uint32_t& maximum) {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) {
        return false;
    }
    const int64_t ns = int64_t{res.tv_sec} * 1000000000 + res.tv_nsec;
    minimum = static_cast<uint32_t>((ns + kNsPerMs - 1) / kNsPerMs);
    if (minimum == 0) {
        minimum = 1;
    }
    maximum = 1000000;
    return true;
}

} // namespace qeltimer
