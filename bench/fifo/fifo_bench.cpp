// Messages per second through a FIFO between one writer and one reader that waits on the FIFO's
// event, against peers measured in the same run:
//   threads:   private FIFO, std::mutex + std::condition_variable +
//   std::deque<std::vector<uint8_t>>,
//              moodycamel::BlockingConcurrentQueue<std::vector<uint8_t>>;
//   processes: shared FIFO, POSIX message queue (the writer is this program started again).
// Messages of 16 and 136 bytes. Run: bench_fifo [--benchmark_filter=...]
#include "qelsfifo/qelsfifo.h"

#include "Platform/kernel/kernel.h"

#include <benchmark/benchmark.h>
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <mqueue.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Each benchmark has one writer send a fixed number of messages while the timed loop takes out
// exactly as many, so both sides finish together. Between threads, BetweenThreads drives a queue
// type through Push and Pop. Between processes, the benchmark creates a named queue first, then
// StartWriter runs this program again with that name, and main hands the child to RunWriter before
// the benchmark library starts. The reading side is always the benchmark's own thread, and its
// message contents are not checked.
extern char** environ;

namespace {

constexpr uint64_t kBatch = 10000;      // messages per benchmark iteration
constexpr uint32_t kCapacity = 1 << 24; // 16 MiB: the writer seldom finds the FIFO full
// Sizes every message buffer as well as the queues' message limit, so a benchmark's Arg must not
// exceed it.
constexpr uint32_t kMaxLength = 256;

void FillMessage(uint8_t* m, size_t len, uint64_t i) {
    memset(m, int(i & 0xFF), len);
    memcpy(m, &i, sizeof i < len ? sizeof i : len);
}

// --- peers between threads ---------------------------------------------------------------

struct FifoQueue {
    FifoQueue() : f(QelSFifoCreate(0, kCapacity, kMaxLength, nullptr)) {
        event = static_cast<zk::Handle>(QelSFifoGetEventHandle(f));
    }
    ~FifoQueue() { QelSFifoDestroy(f); }
    void Push(const uint8_t* m, size_t len) { QelSFifoWriteWait(f, m, uint32_t(len)); }
    size_t Pop(uint8_t* out) {
        uint32_t len = 0;
        // The read is tried first, so the thread sleeps only when nothing could be read, and a
        // wake-up that brings no message just leads to another wait.
        while (!QelSFifoRead(f, out, kMaxLength, &len))
            zk::WaitForSingleObject(event, zk::kInfinite);
        return len;
    }
    QelSFifoHandle f;
    zk::Handle event;
};

struct MutexDequeQueue {
    void Push(const uint8_t* m, size_t len) {
        {
            std::lock_guard g(lock);
            q.emplace_back(m, m + len);
        }
        // Notifying after the lock is released keeps the woken reader from running straight into a
        // mutex still held here.
        cv.notify_one();
    }
    size_t Pop(uint8_t* out) {
        std::unique_lock g(lock);
        // The predicate covers both a message pushed before the wait began and a spurious wake-up;
        // front() below needs a non-empty deque.
        cv.wait(g, [this] { return !q.empty(); });
        std::vector<uint8_t> v = std::move(q.front());
        q.pop_front();
        // The message has been moved out, so the copy to the caller runs without holding up the
        // writer.
        g.unlock();
        memcpy(out, v.data(), v.size());
        return v.size();
    }
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> q;
};

struct MoodycamelQueue {
    void Push(const uint8_t* m, size_t len) { q.enqueue(std::vector<uint8_t>(m, m + len)); }
    size_t Pop(uint8_t* out) {
        std::vector<uint8_t> v;
        q.wait_dequeue(v);
        memcpy(out, v.data(), v.size());
        return v.size();
    }
    moodycamel::BlockingConcurrentQueue<std::vector<uint8_t>> q;
};

template <class Queue> void BetweenThreads(benchmark::State& state) {
    const size_t len = size_t(state.range(0));
    Queue q;
    // max_iterations is fixed before the loop starts: 3 iterations make 30000 messages, which the
    // reader takes in 3 batches of 10000. With fewer, the last Pop would block forever.
    const uint64_t total = uint64_t(state.max_iterations) * kBatch;
    std::thread writer([&q, len, total] {
        uint8_t m[kMaxLength];
        for (uint64_t i = 0; i < total; ++i) {
            FillMessage(m, len, i);
            q.Push(m, len);
        }
    });
    uint8_t buf[kMaxLength];
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (uint64_t k = 0; k < kBatch; ++k)
            bytes += q.Pop(buf);
        benchmark::DoNotOptimize(buf);
    }
    // The thread uses q by reference, so it must end before q is destroyed.
    writer.join();
    state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
    state.SetBytesProcessed(int64_t(bytes));
}

// --- peers between processes -------------------------------------------------------------

std::string gSelf;

// Passes six arguments, the count main tests for, with the numbers as decimal text. Returns the
// child's process id, or -1 if it could not be started.
pid_t StartWriter(const char* kind, const std::string& name, uint64_t total, size_t len) {
    std::string t = std::to_string(total), l = std::to_string(len);
    std::string k = kind;
    char* argv[] = {gSelf.data(), const_cast<char*>("--writer"),
                    k.data(),     const_cast<char*>(name.c_str()),
                    t.data(),     l.data(),
                    nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, gSelf.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// The child's side; the result becomes its exit status: 0 after all messages, 3 if the queue could
// not be opened, 4 if a send failed. Any KIND other than "fifo" means the message queue.
int RunWriter(const std::string& kind, const std::string& name, uint64_t total, size_t len) {
    uint8_t m[kMaxLength];
    if (kind == "fifo") {
        // Flags, sizes and name match those in SharedFifoBetweenProcesses, so that both processes
        // use one FIFO.
        QelSFifoHandle f = QelSFifoCreate(0x10000, kCapacity, kMaxLength, name.c_str());
        if (f == nullptr)
            return 3;
        for (uint64_t i = 0; i < total; ++i) {
            FillMessage(m, len, i);
            if (!QelSFifoWriteWait(f, m, uint32_t(len)))
                return 4;
        }
        QelSFifoDestroy(f);
        return 0;
    }
    // Without O_CREAT this opens only a queue the parent has already made. Without O_NONBLOCK,
    // mq_send waits while the queue is full.
    mqd_t q = mq_open(name.c_str(), O_WRONLY);
    if (q == mqd_t(-1))
        return 3;
    for (uint64_t i = 0; i < total; ++i) {
        FillMessage(m, len, i);
        if (mq_send(q, reinterpret_cast<const char*>(m), len, 0) != 0)
            return 4;
    }
    mq_close(q);
    return 0;
}

void SharedFifoBetweenProcesses(benchmark::State& state) {
    const size_t len = size_t(state.range(0));
    // The process id keeps benchmark runs going on at the same time from sharing a FIFO.
    const std::string name = "bench-fifo-" + std::to_string(getpid());
    QelSFifoHandle f = QelSFifoCreate(0x10000, kCapacity, kMaxLength, name.c_str());
    auto event = static_cast<zk::Handle>(QelSFifoGetEventHandle(f));
    const uint64_t total = uint64_t(state.max_iterations) * kBatch;
    pid_t writer = StartWriter("fifo", name, total, len);
    uint8_t buf[kMaxLength];
    for (auto _ : state) {
        for (uint64_t k = 0; k < kBatch; ++k) {
            uint32_t got = 0;
            while (!QelSFifoRead(f, buf, kMaxLength, &got))
                zk::WaitForSingleObject(event, zk::kInfinite);
        }
        benchmark::DoNotOptimize(buf);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    QelSFifoDestroy(f);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("writer failed");
    state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
}

void PosixMqBetweenProcesses(benchmark::State& state) {
    const size_t len = size_t(state.range(0));
    const std::string name = "/zorvik-bench-mq-" + std::to_string(getpid());
    // As many messages as the FIFO holds of this size, or as many as the system allows.
    mq_attr attr{};
    // mq_receive fails if its buffer is smaller than this, so buf below has the same size.
    attr.mq_msgsize = long(kMaxLength);
    mqd_t q = mqd_t(-1);
    // Tries the largest depth first: 16777216 / 17 = 986895 messages of 16 bytes, or 16777216 /
    // 137 = 122461 of 136. attr keeps the depth that succeeded, for the counter reported at the
    // end.
    for (long n : {long(kCapacity / (len + 1)), 4096L, 1024L, 256L, 64L, 10L}) {
        attr.mq_maxmsg = n;
        q = mq_open(name.c_str(), O_CREAT | O_RDONLY, 0600, &attr);
        if (q != mqd_t(-1))
            break;
    }
    if (q == mqd_t(-1)) {
        state.SkipWithError("mq_open failed");
        return;
    }
    const uint64_t total = uint64_t(state.max_iterations) * kBatch;
    pid_t writer = StartWriter("mq", name, total, len);
    char buf[kMaxLength];
    for (auto _ : state) {
        for (uint64_t k = 0; k < kBatch; ++k)
            mq_receive(q, buf, sizeof buf, nullptr);
        benchmark::DoNotOptimize(buf);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    mq_close(q);
    // A message queue outlives its processes until its name is unlinked.
    mq_unlink(name.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("writer failed");
    state.counters["mq_maxmsg"] = double(attr.mq_maxmsg);
    state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
}

// Real time is used because the reader's CPU time would leave out its waits and the writer's work.
BENCHMARK_TEMPLATE(BetweenThreads, FifoQueue)
    ->Name("Threads/PrivateFifo")
    ->Arg(16)
    ->Arg(136)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BetweenThreads, MutexDequeQueue)
    ->Name("Threads/MutexDeque")
    ->Arg(16)
    ->Arg(136)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BetweenThreads, MoodycamelQueue)
    ->Name("Threads/Moodycamel")
    ->Arg(16)
    ->Arg(136)
    ->UseRealTime();
BENCHMARK(SharedFifoBetweenProcesses)
    ->Name("Processes/SharedFifo")
    ->Arg(16)
    ->Arg(136)
    ->UseRealTime();
BENCHMARK(PosixMqBetweenProcesses)->Name("Processes/PosixMq")->Arg(16)->Arg(136)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    gSelf = "/proc/self/exe";
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating zero, hence the explicit length. If it fails, gSelf stays the
    // link, which names the same program in the child too.
    if (n > 0)
        gSelf.assign(path, size_t(n));
    // Tested before Initialize, so a writer child runs no benchmarks.
    if (argc == 6 && std::string(argv[1]) == "--writer")
        return RunWriter(argv[2], argv[3], strtoull(argv[4], nullptr, 10),
                         size_t(strtoul(argv[5], nullptr, 10)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
