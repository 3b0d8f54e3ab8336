// Timer lateness and start/stop cost of qeltimer against a timerfd peer, in the same run.
//
// Lateness is the time from a timer's due instant to the moment the waiting thread runs. Both
// sides follow the same schedule: a timer started at tick N for M ms is due when the tick count
// reaches N + M (the start of that millisecond), and the timerfd peer is armed for exactly that
// instant (TFD_TIMER_ABSTIME). The waiting thread is an ordinary thread on both sides.
//
// Options (before the Google Benchmark ones): --long runs each lateness benchmark for 10 s
// instead of 0.5 s.
#include "Platform/kernel/kernel.h"
#include "qeltimer/qeltimer.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

double g_seconds = 0.5;

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The monotonic instant at which the tick count reaches TICK (the tick count is the monotonic
// clock in whole milliseconds, 32 bits), for a TICK near now.
int64_t TickStartNs(uint32_t tick) {
    const int64_t nowMs = MonotonicNs() / 1000000;
    const int64_t ms = nowMs + static_cast<int32_t>(tick - static_cast<uint32_t>(nowMs));
    return ms * 1000000;
}

timespec ToTimespec(int64_t ns) {
    timespec ts{};
    ts.tv_sec = ns / 1000000000;
    ts.tv_nsec = ns % 1000000000;
    return ts;
}

// Lateness samples in microseconds, reported as p50, p99 and max.
struct Lateness {
    std::vector<double> us;
    void Add(int64_t ns) { us.push_back(static_cast<double>(ns) / 1000.0); }
    void Report(benchmark::State& state) {
        if (us.empty()) {
            state.SkipWithError("no samples");
            return;
        }
        std::sort(us.begin(), us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["max_us"] = us.back();
        state.counters["samples"] = static_cast<double>(us.size());
    }
};

// Both sides: a one-shot timer for MS milliseconds starting at tick NOW; returns the due instant
// and blocks until it fires.
struct QelSide {
    QelTimerHandle timer = QelTimerCreate(0);
    QelTimerHandle periodic = QelTimerCreate(1);
    ~QelSide() {
        QelTimerDestroy(timer);
        QelTimerDestroy(periodic);
    }
    // Starts T and returns its due tick; false when the tick count moved during the call.
    static bool Start(QelTimerHandle t, uint32_t ms, uint32_t& due) {
        const uint32_t before = zk::GetTickCount();
        QelTimerStart(t, ms);
        due = before + ms;
        return zk::GetTickCount() == before;
    }
    bool OneShot(uint32_t ms, int64_t& dueNs) {
        uint32_t due = 0;
        const bool exact = Start(timer, ms, due);
        zk::WaitForSingleObject(static_cast<zk::Handle>(QelTimerGetEventHandle(timer)),
                                zk::kInfinite);
        dueNs = TickStartNs(due);
        return exact;
    }
    bool StartPeriodic(uint32_t ms, int64_t& firstDueNs) {
        uint32_t due = 0;
        const bool exact = Start(periodic, ms, due);
        firstDueNs = TickStartNs(due);
        return exact;
    }
    // Waits for the next expiry; returns the number of periods it stands for.
    uint64_t WaitPeriod() {
        zk::WaitForSingleObject(static_cast<zk::Handle>(QelTimerGetEventHandle(periodic)),
                                zk::kInfinite);
        return 1;
    }
    void StopPeriodic() { QelTimerStop(periodic); }
};

struct TimerfdSide {
    int fd = timerfd_create(CLOCK_MONOTONIC, 0);
    ~TimerfdSide() { close(fd); }
    void Arm(int64_t dueNs, int64_t periodNs) {
        itimerspec when{};
        when.it_value = ToTimespec(dueNs);
        when.it_interval = ToTimespec(periodNs);
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
    }
    uint64_t Read() {
        uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) != sizeof expirations) {
            return 0;
        }
        return expirations;
    }
    bool OneShot(uint32_t ms, int64_t& dueNs) {
        dueNs = TickStartNs(zk::GetTickCount() + ms);
        Arm(dueNs, 0);
        Read();
        return true;
    }
    bool StartPeriodic(uint32_t ms, int64_t& firstDueNs) {
        firstDueNs = TickStartNs(zk::GetTickCount() + ms);
        Arm(firstDueNs, int64_t{ms} * 1000000);
        return true;
    }
    uint64_t WaitPeriod() { return Read(); }
    void StopPeriodic() { Arm(0, 0); }
};

// One-shot timers of 1, 2, ..., 20 ms, again and again.
template <class Side> void BM_OneShotLateness(benchmark::State& state) {
    Side side;
    Lateness lateness;
    for (auto _ : state) {
        const int64_t end = MonotonicNs() + static_cast<int64_t>(g_seconds * 1e9);
        for (uint32_t ms = 1; MonotonicNs() < end; ms = ms % 20 + 1) {
            int64_t dueNs = 0;
            if (side.OneShot(ms, dueNs)) {
                lateness.Add(MonotonicNs() - dueNs);
            }
        }
    }
    lateness.Report(state);
}

// A 10 ms periodic timer.
template <class Side> void BM_PeriodicLateness(benchmark::State& state) {
    constexpr int64_t kPeriodNs = 10000000;
    Side side;
    Lateness lateness;
    for (auto _ : state) {
        int64_t dueNs = 0;
        const bool exact = side.StartPeriodic(10, dueNs);
        const int64_t end = MonotonicNs() + static_cast<int64_t>(g_seconds * 1e9);
        int64_t nextDue = dueNs;
        while (MonotonicNs() < end) {
            const uint64_t periods = side.WaitPeriod();
            const int64_t now = MonotonicNs();
            // Periods missed by the waiting thread count from the latest due instant.
            nextDue += static_cast<int64_t>(periods - 1) * kPeriodNs;
            while (now - nextDue >= kPeriodNs) {
                nextDue += kPeriodNs;
            }
            if (exact) {
                lateness.Add(now - nextDue);
            }
            nextDue += kPeriodNs;
        }
        side.StopPeriodic();
    }
    lateness.Report(state);
}

// Start and stop of one timer while N others run (due in one to two hours).
void BM_StartStopQel(benchmark::State& state) {
    std::mt19937 random(1);
    std::uniform_int_distribution<uint32_t> due(3600000, 7200000);
    std::vector<QelTimerHandle> others(static_cast<size_t>(state.range(0)));
    for (QelTimerHandle& t : others) {
        t = QelTimerCreate(0);
        QelTimerStart(t, due(random));
    }
    QelTimerHandle t = QelTimerCreate(0);
    for (auto _ : state) {
        QelTimerStart(t, due(random));
        QelTimerStop(t);
    }
    QelTimerDestroy(t);
    for (QelTimerHandle o : others) {
        QelTimerDestroy(o);
    }
}

void BM_StartStopTimerfd(benchmark::State& state) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int64_t> due(3600, 7200);
    std::vector<TimerfdSide> others(static_cast<size_t>(state.range(0)));
    for (TimerfdSide& o : others) {
        if (o.fd < 0) {
            state.SkipWithError("not enough file descriptors");
            return;
        }
        o.Arm(MonotonicNs() + due(random) * 1000000000, 0);
    }
    TimerfdSide t;
    for (auto _ : state) {
        t.Arm(MonotonicNs() + due(random) * 1000000000, 0);
        t.Arm(0, 0);
    }
}

BENCHMARK_TEMPLATE(BM_OneShotLateness, QelSide)->Name("OneShotLateness/qeltimer")->Iterations(1);
BENCHMARK_TEMPLATE(BM_OneShotLateness, TimerfdSide)->Name("OneShotLateness/timerfd")->Iterations(1);
BENCHMARK_TEMPLATE(BM_PeriodicLateness, QelSide)->Name("PeriodicLateness/qeltimer")->Iterations(1);
BENCHMARK_TEMPLATE(BM_PeriodicLateness, TimerfdSide)
    ->Name("PeriodicLateness/timerfd")
    ->Iterations(1);
BENCHMARK(BM_StartStopQel)->Name("StartStop/qeltimer")->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_StartStopTimerfd)->Name("StartStop/timerfd")->Arg(1)->Arg(100)->Arg(10000);

// How the library's timer thread is scheduled, e.g. "SCHED_FIFO 99", read from the system once
// a timer has fired (the thread sets its priority before its first pass).
std::string TimerThreadScheduling() {
    QelTimerHandle t = QelTimerCreate(0);
    if (t == nullptr || QelTimerStart(t, 1) == 0 ||
        zk::WaitForSingleObject(static_cast<zk::Handle>(QelTimerGetEventHandle(t)), 5000) !=
            zk::kWaitObject0) {
        return "unknown";
    }
    QelTimerDestroy(t);
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "qeltimer") {
            continue;
        }
        const auto tid = static_cast<pid_t>(std::stol(e.path().filename().string()));
        sched_param param{};
        if (sched_getscheduler(tid) == SCHED_FIFO && sched_getparam(tid, &param) == 0) {
            return "SCHED_FIFO " + std::to_string(param.sched_priority);
        }
        return "SCHED_OTHER nice " +
               std::to_string(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)));
    }
    return "unknown";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) {
            g_seconds = 10.0;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::AddCustomContext("qeltimer thread", TimerThreadScheduling());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
