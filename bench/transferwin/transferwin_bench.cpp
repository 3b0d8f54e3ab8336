// The reading window against the command line, on a Brisca read out of the telephone simulator
// (2000 entries at 9600 baud with --full): each iteration runs one read through the real read
// dialog (CEnbReadDlg::RunTransfer, modal over a shown main window) and one read headless on the
// calling thread (CTransfer::RunHeadless, what `zorvik read` runs), in alternating order, each
// from a fresh simulator.
// - How the main window keeps answering during the window's read: a 5 ms timer of the main
//   window notes when its events are handled; the longest gap between two of them and the p99
//   gap (goal: below 50 ms).
// - The wall time of the window's read against the headless one (goal: at most 1.02x).
// Counters: medians over the iterations with min and max (the spread), the window's notes
// (progress calls, the count shown at the end). Run pinned: taskset -c 2,3 bench_transferwin
// --full --benchmark_min_time=1 (one iteration a pair; --pairs N sets the number of pairs).
// Without --full: 8 entries and one pair, the smoke run. Without a display it skips.
#include "Comm/transferdlg_wx.h"
#include "Common/langres.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/settings.h"
#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "Platform/base/dirs.h"
#include "bench/benchenv.h"
#include "bench/phonesimchild.h"
#include "bench/wxbench.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zorvik {
namespace {

bench::CQuietUi g_ui;
std::string g_dir, g_book;
int g_entries = 8;
int g_pairs = 1;
unsigned g_baud = 9600;
wxFrame* g_main = nullptr;

// The read dialog, noting what it is asked to show.
class CNotingReadDlg : public CEnbReadDlg {
public:
    void ShowProgress(uint32_t done, uint32_t total) override {
        ++progressCalls;
        lastDone = done;
        CEnbReadDlg::ShowProgress(done, total);
        if (auto* count = dynamic_cast<wxStaticText*>(FindWindow(IDC_TRANSFER_COUNT)))
            shownCount = count->GetLabel().ToStdString();
    }
    int progressCalls = 0;
    uint32_t lastDone = 0;
    std::string shownCount;
};

// The handled events of the main window's 5 ms timer while a read runs.
class CTicks {
public:
    CTicks() {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { times_.push_back(Now()); });
    }
    void Start() {
        times_.clear();
        times_.push_back(Now());
        timer_.Start(5);
    }
    // Stops; the gaps in milliseconds, up to the end.
    std::vector<double> Stop() {
        timer_.Stop();
        times_.push_back(Now());
        std::vector<double> gaps;
        for (size_t i = 1; i < times_.size(); ++i)
            gaps.push_back(
                std::chrono::duration<double, std::milli>(times_[i] - times_[i - 1]).count());
        return gaps;
    }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Now() { return Clock::now(); }
    wxTimer timer_{};
    std::vector<Clock::time_point> times_;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct WindowRead {
    double wallS = 0;
    std::vector<double> gapsMs;
    int progressCalls = 0;
    uint32_t lastDone = 0;
    std::string shownCount;
};

WindowRead ReadInWindow(CTicks& ticks) {
    bench::CSim sim({"brisca", "--send", g_book}, g_baud, g_dir);
    g_setBriscaCommPort->WriteText(sim.port);
    CBriscaDoc doc;
    if (!doc.OnNewDocument())
        std::abort();
    WindowRead r;
    CNotingReadDlg dlg;
    ticks.Start();
    const double start = bench::NowS();
    const int result = dlg.RunTransfer(doc);
    r.wallS = bench::NowS() - start;
    r.gapsMs = ticks.Stop();
    if (result != kCommResultOk || doc.GetEntryCount() != g_entries) {
        std::fprintf(stderr, "window read: result %d, %d entries\n", result,
                     int(doc.GetEntryCount()));
        std::abort();
    }
    r.progressCalls = dlg.progressCalls;
    r.shownCount = dlg.shownCount;
    r.lastDone = dlg.lastDone;
    sim.Finish();
    return r;
}

double ReadHeadless() {
    bench::CSim sim({"brisca", "--send", g_book}, g_baud, g_dir);
    CBriscaDoc doc;
    if (!doc.OnNewDocument())
        std::abort();
    CTransferView view;
    CTransfer transfer(doc, false, view);
    transfer.SetPort(sim.port);
    const double start = bench::NowS();
    const int result = transfer.RunHeadless();
    const double wall = bench::NowS() - start;
    if (result != kCommResultOk || doc.GetEntryCount() != g_entries) {
        std::fprintf(stderr, "headless read: result %d, %d entries\n", result,
                     int(doc.GetEntryCount()));
        std::abort();
    }
    sim.Finish();
    return wall;
}

void Spread(benchmark::State& state, const std::string& name, const std::vector<double>& v) {
    state.counters[name + "_med"] = Percentile(v, 0.5);
    state.counters[name + "_min"] = Percentile(v, 0.0);
    state.counters[name + "_max"] = Percentile(v, 1.0);
}

void BM_WindowReadAgainstHeadless(benchmark::State& state) {
    CTicks ticks;
    std::vector<double> window, headless, ratio, maxGap, p99Gap;
    int pair = 0, progressCalls = 0;
    bool countShown = true;
    for (auto _ : state) {
        double w = 0, h = 0;
        WindowRead r;
        // Alternating order, so that neither side always runs first; 200 ms of events after each
        // read (the closed dialog goes).
        if (pair++ % 2 == 0) {
            r = ReadInWindow(ticks);
            bench::Settle(200);
            h = ReadHeadless();
        } else {
            h = ReadHeadless();
            bench::Settle(200);
            r = ReadInWindow(ticks);
        }
        bench::Settle(200);
        w = r.wallS;
        window.push_back(w);
        headless.push_back(h);
        ratio.push_back(w / h);
        maxGap.push_back(Percentile(r.gapsMs, 1.0));
        p99Gap.push_back(Percentile(r.gapsMs, 0.99));
        progressCalls = r.progressCalls;
        // One progress call an entry, each shown (a Brisca read reports the count stored
        // before the entry it has just received).
        countShown = countShown && r.progressCalls == g_entries &&
                     r.shownCount == std::to_string(r.lastDone);
        state.SetIterationTime(w);
        if (std::getenv("TRANSFERWIN_GAPS")) {
            double at = 0;
            for (double g : r.gapsMs) {
                if (g > 20)
                    std::fprintf(stderr, "  gap %.1f ms at %.1f ms\n", g, at);
                at += g;
            }
            std::fprintf(stderr, "  shown count '%s', %d progress calls\n", r.shownCount.c_str(),
                         r.progressCalls);
        }
        std::fprintf(stderr,
                     "pair %d: window %.3f s, headless %.3f s, ratio %.4f, gap max %.1f ms, "
                     "p99 %.1f ms, %zu ticks\n",
                     pair, w, h, w / h, maxGap.back(), p99Gap.back(), r.gapsMs.size());
    }
    if (!countShown)
        state.SkipWithError("the window did not show every entry's progress");
    Spread(state, "window_s", window);
    Spread(state, "headless_s", headless);
    Spread(state, "ratio", ratio);
    Spread(state, "gap_max_ms", maxGap);
    Spread(state, "gap_p99_ms", p99Gap);
    state.counters["progress_calls"] = progressCalls;
    state.counters["entries"] = g_entries;
}

bool SetUp() {
    g_dir = bench::SetUpEnvironment(g_ui);
    if (!LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)))
        return false;
    InitResourceAccess();
    if (SettingsSetUp(IDS_REGISTRY_KEY) == 0)
        return false;
    g_book = g_dir + "/brisca.txt";
    bench::WriteBriscaBook(g_book, g_entries);
    g_main = new wxFrame(nullptr, wxID_ANY, "ZorvikE", wxDefaultPosition, wxSize(800, 600));
    wxTheApp->SetTopWindow(g_main);
    g_main->Show();
    return bench::PumpUntil([] { return g_main->IsShownOnScreen(); }, 5000);
}

} // namespace
} // namespace zorvik

int main(int argc, char** argv) {
    // --full: 2000 entries; --pairs N: N pairs of reads (default 1, with --full 3).
    std::vector<char*> args;
    bool pairsGiven = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            zorvik::g_entries = 2000;
        } else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
            zorvik::g_pairs = std::max(1, std::atoi(argv[++i]));
            pairsGiven = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!pairsGiven && zorvik::g_entries == 2000)
        zorvik::g_pairs = 3;
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    const int rc = zorvik::bench::RunWxBenchmarks(
        argc, argv, "bench_transferwin",
        [] {
            if (!zorvik::SetUp())
                return false;
            benchmark::RegisterBenchmark("BM_WindowReadAgainstHeadless",
                                         zorvik::BM_WindowReadAgainstHeadless)
                ->Iterations(zorvik::g_pairs)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
            return true;
        },
        [] {
            if (zorvik::g_main)
                zorvik::g_main->Destroy();
            zorvik::SettingsTearDown();
            zorvik::SetUserInterface(nullptr);
        });
    benchmark::Shutdown();
    return rc;
}
