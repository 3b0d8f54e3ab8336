// The telephone link against the telephone simulator on pseudo-terminals, through the serial
// port library as in a real transfer:
// - the program's reply turnaround (the last byte of a telephone frame in, the first byte of
//   the answer out, as the simulator sees it), p50 and p99, over a Lumetra write and a Brisca
//   read;
// - the wall time of the Lumetra write against the line-time floor of the same run: the bytes on
//   the line (both ways, the simulator holding the program's bytes for their line time too) at
//   960 bytes a second, the time the telephone stays silent before its first answered frame
//   (its ready frames come a second apart), the telephone's own reply times and the protocol's
//   quiet pause before the first record;
// - the floor of that turnaround: the same measure of a bare responder (poll, read, write) in
//   place of the program, which tells how much of the figure the pseudo-terminals and the
//   simulator's own time stamps take;
// - eight writes at once, each into its own simulator, against one write.
// Without --full the phonebooks are small and the simulator unpaced (a smoke run); with --full
// they are 320 (Lumetra) and 2000 (Brisca) entries at 9600 baud.
#include "Comm/lumetracomm.h"
#include "Comm/transfer.h"
#include "Common/security.h"
#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/lumetradoc.h"
#include "Platform/base/dirs.h"
#include "bench/benchenv.h"
#include "bench/phonesimchild.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

std::string g_dir;
bench::CQuietUi g_ui;
int g_lumetraEntries = 8, g_briscaEntries = 8;
unsigned g_baud = 0;

void SetUpOnce() {
    g_dir = bench::SetUpEnvironment(g_ui);
}

using bench::CSim;
using bench::Digits;
using bench::NowS;
using bench::SimStats;

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void Turnarounds(benchmark::State& state, const std::vector<double>& all) {
    state.counters["ta_p50_us"] = Percentile(all, 0.5);
    state.counters["ta_p99_us"] = Percentile(all, 0.99);
    state.counters["ta_max_us"] = Percentile(all, 1.0);
    state.counters["replies"] = double(all.size());
}

std::unique_ptr<CLumetraDoc> LumetraBook(int count) {
    auto doc = std::make_unique<CLumetraDoc>();
    if (!doc->OnNewDocument())
        std::abort();
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<CLumetraEntry>();
        e->SetField(0, "Name number " + std::to_string(i));
        for (int f = 1; f < 4; ++f)
            e->SetField(f, "030" + Digits(i * 7 + f, 8));
        for (int f = 4; f < CLumetraEntry::kFieldCount; ++f)
            e->SetField(f, "Text " + std::to_string(f) + " of " + std::to_string(i));
        doc->AddEntry(std::move(e), 1, false);
    }
    return doc;
}

int RunTransfer(CZorvikDoc& doc, bool write, const std::string& port) {
    CTransferView view;
    CTransfer transfer(doc, write, view);
    transfer.SetPort(port);
    return transfer.RunHeadless();
}

// One write of DOC into a fresh simulator: its wall time and the simulator's measures.
struct WriteRun {
    double startS = 0, wallS = 0;
    SimStats sim;
};
WriteRun WriteOnce(CLumetraDoc& doc) {
    CSim sim({"lumetra", "--receive"}, g_baud, g_dir);
    WriteRun r;
    r.startS = NowS();
    if (RunTransfer(doc, true, sim.port) != kCommResultOk)
        std::abort();
    r.wallS = NowS() - r.startS;
    r.sim = sim.Finish();
    return r;
}

void BM_LumetraWrite(benchmark::State& state) {
    auto doc = LumetraBook(g_lumetraEntries);
    std::vector<double> all;
    double wall = 0, floor = 0, phone = 0;
    for (auto _ : state) {
        const WriteRun r = WriteOnce(*doc);
        state.SetIterationTime(r.wallS);
        wall += r.wallS;
        // The line time of every byte, the telephone's silence before its first answered
        // frame, its own reply times, and the quiet pause before the first record.
        const double silent = std::max(0.0, r.sim.firstAnsweredS - r.startS);
        floor += double(r.sim.sent + r.sim.received) / 960.0 + silent + r.sim.phoneReplyS +
                 CLumetraComm::kWritePauseMs / 1000.0;
        phone += r.sim.phoneReplyS;
        all.insert(all.end(), r.sim.turnaroundsUs.begin(), r.sim.turnaroundsUs.end());
    }
    Turnarounds(state, all);
    state.counters["wall_s"] = wall / double(state.iterations());
    state.counters["floor_s"] = floor / double(state.iterations());
    state.counters["wall_per_floor"] = wall / floor;
    state.counters["phone_reply_s"] = phone / double(state.iterations());
}
BENCHMARK(BM_LumetraWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_BriscaRead(benchmark::State& state) {
    const std::string book = g_dir + "/brisca.txt";
    bench::WriteBriscaBook(book, g_briscaEntries);
    std::vector<double> all;
    for (auto _ : state) {
        CSim sim({"brisca", "--send", book}, g_baud, g_dir);
        CBriscaDoc doc;
        if (!doc.OnNewDocument())
            std::abort();
        const double start = NowS();
        if (RunTransfer(doc, false, sim.port) != kCommResultOk ||
            doc.GetEntryCount() != g_briscaEntries)
            std::abort();
        state.SetIterationTime(NowS() - start);
        const SimStats s = sim.Finish();
        all.insert(all.end(), s.turnaroundsUs.begin(), s.turnaroundsUs.end());
    }
    Turnarounds(state, all);
}
BENCHMARK(BM_BriscaRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The floor of the turnaround as the simulator measures it: the same pseudo-terminals and time
// stamps, with a bare responder in place of the program (one thread: poll, read, and an ACK
// written for every complete Lumetra frame), while the simulator sends a Lumetra phonebook.
void BareResponder(const std::string& port) {
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0)
        std::abort();
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const uint8_t ack[3] = {2, 2, 6};
    uint8_t buf[256];
    int need = -1, have = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (need < 0) {
                need = buf[i] == 0 ? -1 : buf[i];
                have = 0;
            } else if (++have == need) {
                need = -1;
                if (write(fd, ack, sizeof ack) != ssize_t(sizeof ack))
                    std::abort();
            }
        }
    }
    close(fd);
}

void BM_TurnaroundFloor(benchmark::State& state) {
    const std::string book = g_dir + "/lumetra.txt";
    {
        std::ofstream out(book);
        for (int i = 0; i < g_lumetraEntries; ++i)
            out << "Name number " << i << "\t030" << Digits(i, 8) << "\n";
    }
    std::vector<double> all;
    for (auto _ : state) {
        CSim sim({"lumetra", "--send", book}, g_baud, g_dir);
        const double start = NowS();
        BareResponder(sim.port);
        state.SetIterationTime(NowS() - start);
        const SimStats s = sim.Finish();
        all.insert(all.end(), s.turnaroundsUs.begin(), s.turnaroundsUs.end());
    }
    Turnarounds(state, all);
}
BENCHMARK(BM_TurnaroundFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Eight writes at once, each into its own simulator, and one write alone in the same run.
void BM_EightWritesAgainstOne(benchmark::State& state) {
    auto doc = LumetraBook(g_lumetraEntries);
    double one = 0, eight = 0;
    for (auto _ : state) {
        one += WriteOnce(*doc).wallS;
        std::vector<std::unique_ptr<CSim>> sims;
        for (int i = 0; i < 8; ++i)
            sims.push_back(std::make_unique<CSim>(std::vector<std::string>{"lumetra", "--receive"},
                                                  g_baud, g_dir));
        const double start = NowS();
        std::vector<std::thread> threads;
        std::vector<int> results(8, 1);
        for (int i = 0; i < 8; ++i)
            threads.emplace_back(
                [&, i] { results[size_t(i)] = RunTransfer(*doc, true, sims[size_t(i)]->port); });
        for (auto& t : threads)
            t.join();
        const double took = NowS() - start;
        for (int r : results)
            if (r != kCommResultOk)
                std::abort();
        std::vector<double> all;
        for (auto& s : sims) {
            const SimStats st = s->Finish();
            all.insert(all.end(), st.turnaroundsUs.begin(), st.turnaroundsUs.end());
        }
        Turnarounds(state, all);
        eight += took;
        state.SetIterationTime(took);
    }
    state.counters["one_s"] = one / double(state.iterations());
    state.counters["eight_s"] = eight / double(state.iterations());
    state.counters["eight_per_one"] = eight / one;
}
BENCHMARK(BM_EightWritesAgainstOne)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace zorvik

int main(int argc, char** argv) {
    // --full: the full phonebooks at 9600 baud; otherwise a short smoke run.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            zorvik::g_lumetraEntries = 320;
            zorvik::g_briscaEntries = 2000;
            zorvik::g_baud = 9600;
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    zorvik::SetUpOnce();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
