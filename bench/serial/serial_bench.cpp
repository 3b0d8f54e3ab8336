// The serial port library on a pseudo-terminal pair against the bare loop a program would write
// itself (poll + read / write on the slave descriptor of a second pair), measured in the same
// run, the two taking turns sample by sample:
//   Tx latency: a 16-byte send until the far side (master) has read it;
//   Rx latency: 16 bytes written by the far side until the client holds them (result 3, mode 1);
//   Throughput: 1 MB sent in 1 KB messages until the far side has read all of it.
// Latencies report p50 and p99 in microseconds of each over 1000 round trips, and p99_ratio
// (library / bare); throughput reports both rates and their ratio. For figures:
//   taskset -c 2-5 bench_serial --benchmark_repetitions=7
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "qelsrcom/qelsrcom.h"

#include "Platform/kernel/kernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kSmall = 16;
constexpr int kSamples = 200;
constexpr size_t kMegabyte = 1 << 20;
constexpr uint16_t kMaxMessage = 1024;
constexpr uint16_t kBufferSize = 4096;

struct PtyPair {
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        char name[128];
        ptsname_r(master, name, sizeof name);
        slave = name;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~PtyPair() { close(master); }
    int master = -1;
    std::string slave;
};

// Reads exactly N bytes from FD, waiting with poll.
void ReadAll(int fd, uint8_t* buffer, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 1000);
        ssize_t r = read(fd, buffer + got, n - got);
        if (r > 0)
            got += static_cast<size_t>(r);
    }
}

void WriteAll(int fd, const uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, data + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        }
    }
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The library on the slave, mode 1, no callbacks.
struct Library {
    explicit Library(const std::string& port) {
        std::array<uint8_t, QELSRCOM_PB_LENGTH> block{};
        QelSerialCommPut32(block.data(), QELSRCOM_PB_LENGTH);
        QelSerialCommPut32(block.data() + QELSRCOM_PB_BAUD_RATE, 115200);
        block[QELSRCOM_PB_DATA_BITS] = 8;
        QelSerialCommCreateRecord record{};
        record.port = port.c_str();
        record.maxMessageLength = kMaxMessage;
        record.bufferSize = kBufferSize;
        record.parameterBlock = block.data();
        object = QelSerialCommCreate(QELSRCOM_MODE_EVENT_READ, &record);
        if (!object)
            std::abort();
        commands = record.commandFifo;
        results = record.resultFifo;
        event = static_cast<zk::Handle>(QelSerialCommGetEventHandle(object));
        std::vector<uint8_t> first(kMaxMessage + 1);
        Take(first.data()); // the first status report
    }
    ~Library() { QelSerialCommDestroy(object); }
    void Send(const uint8_t* data, size_t n) {
        message[0] = QELSRCOM_CMD_SEND;
        std::copy(data, data + n, message.begin() + 1);
        while (!QelSFifoWrite(commands, message.data(), static_cast<uint32_t>(n + 1)))
            zk::SleepEx(0, false);
    }
    uint32_t Take(uint8_t* out) {
        uint32_t length = 0;
        while (!QelSFifoRead(results, out, kMaxMessage + 1, &length))
            zk::WaitForSingleObject(event, 1000);
        return length;
    }
    QelSerialCommHandle object = nullptr;
    QelSFifoHandle commands = nullptr;
    QelSFifoHandle results = nullptr;
    zk::Handle event = nullptr;
    std::vector<uint8_t> message = std::vector<uint8_t>(kMaxMessage + 1);
};

// The bare loop on the slave.
struct Bare {
    explicit Bare(const std::string& port) {
        fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~Bare() { close(fd); }
    int fd = -1;
};

// One side's samples over the whole run and their percentiles.
struct Samples {
    std::vector<double> us;
    double At(int percent) {
        std::sort(us.begin(), us.end());
        return us[us.size() * static_cast<size_t>(percent) / 100];
    }
};

// Times kSamples round trips of each of LIB and BARE (16 bytes across the line) per iteration,
// taking turns, the first of each pair alternating, so that both meet the same load of the
// machine; reports p50 and p99 of each over all iterations and the library's p99 over the bare
// loop's.
template <typename Lib, typename Bare>
void MeasurePair(benchmark::State& state, Lib lib, Bare bare) {
    Samples s[2];
    auto time = [&](int side) {
        auto t0 = Clock::now();
        if (side == 0)
            lib();
        else
            bare();
        s[side].us.push_back(Micros(Clock::now() - t0));
    };
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            time(i & 1);
            time(1 - (i & 1));
        }
    }
    double p99[2];
    for (int side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "lib_" : "bare_";
        state.counters[std::string(name) + "p50_us"] = s[side].At(50);
        state.counters[std::string(name) + "p99_us"] = p99[side] = s[side].At(99);
    }
    state.counters["p99_ratio"] = p99[0] / p99[1];
}

const uint8_t kData[kSmall] = {1, 2, 3};

void BM_TxLatency(benchmark::State& state) {
    PtyPair libPty, barePty;
    Library lib(libPty.slave);
    Bare bare(barePty.slave);
    uint8_t got[kSmall];
    MeasurePair(
        state,
        [&] {
            lib.Send(kData, kSmall);
            ReadAll(libPty.master, got, kSmall);
        },
        [&] {
            WriteAll(bare.fd, kData, kSmall);
            ReadAll(barePty.master, got, kSmall);
        });
}

void BM_RxLatency(benchmark::State& state) {
    PtyPair libPty, barePty;
    Library lib(libPty.slave);
    Bare bare(barePty.slave);
    std::vector<uint8_t> msg(kMaxMessage + 1);
    uint8_t got[kSmall];
    MeasurePair(
        state,
        [&] {
            WriteAll(libPty.master, kData, kSmall);
            size_t have = 0;
            while (have < kSmall) {
                uint32_t n = lib.Take(msg.data());
                if (msg[0] == QELSRCOM_RES_RECEIVED)
                    have += n - 1;
            }
        },
        [&] {
            WriteAll(barePty.master, kData, kSmall);
            ReadAll(bare.fd, got, kSmall);
        });
}

// 1 MB through the library, in messages of M - 1 bytes, until the far side has read it all.
void StreamLibrary(Library& lib, int master, std::vector<uint8_t>& sink) {
    std::vector<uint8_t> chunk(kMaxMessage - 1, 0x55);
    size_t sent = 0;
    size_t read = 0;
    while (read < kMegabyte) {
        if (sent < kMegabyte) {
            size_t n = std::min(chunk.size(), kMegabyte - sent);
            lib.Send(chunk.data(), n);
            sent += n;
        }
        ssize_t r = ::read(master, sink.data(), sink.size());
        if (r > 0)
            read += static_cast<size_t>(r);
    }
}

// 1 MB through the bare loop, in writes of the same size.
void StreamBare(int fd, int master, std::vector<uint8_t>& sink) {
    std::vector<uint8_t> chunk(kMaxMessage - 1, 0x55);
    size_t sent = 0;
    size_t read = 0;
    while (read < kMegabyte) {
        bool moved = false;
        if (sent < kMegabyte) {
            ssize_t w = write(fd, chunk.data(), std::min(chunk.size(), kMegabyte - sent));
            if (w > 0) {
                sent += static_cast<size_t>(w);
                moved = true;
            }
        }
        ssize_t r = ::read(master, sink.data(), sink.size());
        if (r > 0) {
            read += static_cast<size_t>(r);
            moved = true;
        }
        if (!moved) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {master, POLLIN, 0}};
            poll(p, 2, 10);
        }
    }
}

// 1 MB streams through the library and the bare loop, taking turns; reports both rates and the
// library's over the bare loop's.
void BM_Throughput(benchmark::State& state) {
    PtyPair libPty, barePty;
    Library lib(libPty.slave);
    Bare bare(barePty.slave);
    for (int master : {libPty.master, barePty.master})
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::vector<uint8_t> sink(kMegabyte);
    Clock::duration spent[2] = {};
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            int side = (turn + k) & 1;
            auto t0 = Clock::now();
            if (side == 0)
                StreamLibrary(lib, libPty.master, sink);
            else
                StreamBare(bare.fd, barePty.master, sink);
            spent[side] += Clock::now() - t0;
        }
        ++turn;
    }
    double rate[2];
    for (int side = 0; side < 2; ++side)
        rate[side] = double(state.iterations()) * kMegabyte / 1e6 /
                     std::chrono::duration<double>(spent[side]).count();
    state.counters["lib_MBps"] = rate[0];
    state.counters["bare_MBps"] = rate[1];
    state.counters["ratio"] = rate[0] / rate[1];
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kMegabyte));
}

} // namespace

BENCHMARK(BM_TxLatency)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RxLatency)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Throughput)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
