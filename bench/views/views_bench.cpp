// The phonebook windows against the core, on one 2000-entry Brisca phonebook file:
// - BM_CoreOpen: the template's open of the file (the core's work of the open command);
//   BM_WindowOpen: the same open, then its window shown until the list has been drawn (with
//   the time of each step as counters).
// - BM_CoreSort: the sort of the number column that a click on its header makes, alternating
//   descending and ascending; BM_WindowSort: the click on the header of a shown list until the
//   list has been drawn again.
// - The toolkit's floor of an open, in the same run: BM_EmptyWindow, a new window in the main
//   window with one empty child, shown until drawn; BM_BareWindow, the same window with the
//   pieces of a phonebook window (search box, header, scrolled window), empty. What an open costs
//   beyond the core and BM_BareWindow is the program's own.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for medians of
// interleaved repetitions. Without a display the program says so and ends successfully.
#include "Common/langres.h"
#include "Common/resources_wx.h"
#include "Common/uiface.h"
#include "Common/zorvik.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/listctrl_wx.h"
#include "DocVwIF/pbframe_wx.h"
#include "DocVwIF/pbview_wx.h"
#include "Entries/collate.h"
#include "Platform/base/dirs.h"

#include "bench/benchenv.h"
#include "bench/wxbench.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/headerctrl.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/mdi.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

namespace zorvik {
namespace {

bench::CQuietUi g_ui;
CDocManager g_manager;
// Stays null until the last steps of SetUp, which is why main tests it before destroying the
// window.
wxMDIParentFrame* g_main = nullptr;
// Written once by SetUp; the four benchmarks open it afresh through the template.
std::string g_file;

// Index 0 depends on SetUp adding the Brisca template before the Lumetra one; swapping those two
// calls would make the benchmarks open the file with the wrong template.
CDocTemplate* Brisca() {
    return g_manager.GetTemplate(0);
}

// How long a window or list may take to be drawn.
constexpr int kDrawMs = 2000;

// Marks the list of VIEW as not drawn; the next paint of its rows sets DRAWN.
void WatchPaint(CPBView* view, bool& drawn) {
    drawn = false;
    // The handler stays bound as long as the rows window lives and writes the caller's variable at
    // each paint. Waiting for a further paint therefore needs only the flag reset, not a second
    // call.
    view->GetReport()->GetRowsWindow()->Bind(wxEVT_PAINT, [&drawn](wxPaintEvent& e) {
        drawn = true;
        // Passes the event on to the list's own paint handler; without it the rows would not be
        // drawn.
        e.Skip();
    });
}

// Closes every phonebook window and lets the closed windows go.
void CloseAll() {
    // Takes document 0 each time because closing a document moves the others down. The loop ends
    // only if each close really removes its document.
    while (Brisca()->GetDocumentCount() > 0)
        CloseFamilyDocument(Brisca()->GetDocument(0), false);
    // wxWidgets puts off deleting a destroyed frame until idle time, and no main loop runs here to
    // provide that.
    wxTheApp->ProcessIdle();
}

// How long the events are processed after a close (untimed), to let the main window be drawn
// and the toolkit's frame clock come to rest: it draws at most once a display frame (1/60 s), so an
// open right after the redraw of a close would wait for the next frame, which a person opening a
// file never does. (The toolkit keeps its clock running a little after a frame: 20 ms of rest are
// not enough, 40 ms are.)
constexpr int kRestMs = 40;

// The view of the first frame of DOC, or null if it has none. The benchmarks use the result
// untested, so they call this only after ShowFamilyDocument has succeeded.
CPBView* ViewOf(CDocument* doc) {
    auto frames = PhonebookFrames(doc);
    return frames.empty() ? nullptr : frames.front()->GetView();
}

void BM_CoreOpen(benchmark::State& state) {
    for (auto _ : state) {
        CDocument* doc = Brisca()->OpenDocumentFile(g_file);
        if (!doc) {
            // SkipWithError only marks the run as failed; the code has to leave the loop itself.
            state.SkipWithError("open failed");
            break;
        }
        // Discarding the document is kept out of the measured time, and it makes the next
        // iteration open the file again instead of meeting a document that is already open.
        state.PauseTiming();
        DiscardFamilyDocument(Brisca(), doc);
        state.ResumeTiming();
    }
}

void BM_WindowOpen(benchmark::State& state) {
    bool drawn = false;
    // Where the time goes, in milliseconds an open: the core's open, making the window and its
    // view, and the event-loop passes until the rows have been drawn.
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    double core = 0, make = 0, draw = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        CDocument* doc = Brisca()->OpenDocumentFile(g_file);
        const Clock::time_point opened = Clock::now();
        if (!doc || !ShowFamilyDocument(doc, Brisca())) {
            state.SkipWithError("open failed");
            break;
        }
        const Clock::time_point made = Clock::now();
        // As after the open command: the event loop lays the new window out and draws it. (An
        // Update here would draw the frame before the toolkit has given the new window its
        // size, without the rows, and the loop would draw it all again.)
        WatchPaint(ViewOf(doc), drawn);
        if (!bench::PumpUntil([&] { return drawn; }, kDrawMs)) {
            state.SkipWithError("the list was not drawn");
            break;
        }
        core += ms(start, opened);
        make += ms(opened, made);
        draw += ms(made, Clock::now());
        state.PauseTiming();
        CloseAll();
        bench::Settle(kRestMs);
        state.ResumeTiming();
    }
    state.counters["core_ms"] = benchmark::Counter(core, benchmark::Counter::kAvgIterations);
    state.counters["make_ms"] = benchmark::Counter(make, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(draw, benchmark::Counter::kAvgIterations);
}

// Shows FRAME (a new window in the main window) until WATCHED, a window of it that draws
// nothing, has been drawn; false on time-out.
bool ShowUntilDrawn(wxMDIChildFrame* frame, wxWindow* watched) {
    auto drawn = std::make_shared<bool>(false);
    watched->Bind(wxEVT_PAINT, [drawn, watched](wxPaintEvent&) {
        wxPaintDC dc(watched);
        *drawn = true;
    });
    frame->Show();
    frame->Activate();
    return bench::PumpUntil([&] { return *drawn; }, kDrawMs);
}

// Closes FRAME (untimed) and lets the toolkit come to rest.
void CloseUntimed(benchmark::State& state, wxMDIChildFrame* frame) {
    state.PauseTiming();
    frame->Destroy();
    wxTheApp->ProcessIdle();
    bench::Settle(kRestMs);
    state.ResumeTiming();
}

// The toolkit's own part of an open: a new window in the main window with one empty child
// window, shown until that child has been drawn.
void BM_EmptyWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto* frame = new wxMDIChildFrame(g_main, wxID_ANY, "empty");
        auto* child = new wxWindow(frame, wxID_ANY);
        if (!ShowUntilDrawn(frame, child)) {
            state.SkipWithError("the window was not drawn");
            break;
        }
        CloseUntimed(state, frame);
    }
}

// The toolkit's part of the pieces of a phonebook window, without its contents: a new window in
// the main window holding a search box (cancel button and hint as the view's) and a bordered box
// with a window of the header's height above a scrolled window with the scroll bars of 2000 rows,
// laid out by sizers, shown until the scrolled window has been drawn (empty). The scrolled window
// is the dearest piece (its making alone takes some 0.6 ms).
void BM_BareWindow(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    int headerHeight = 0;
    {
        wxHeaderCtrlSimple probe(g_main, wxID_ANY);
        probe.AppendColumn(wxHeaderColumnSimple("Name", 110));
        headerHeight = probe.GetBestSize().y;
    }
    double make = 0, draw = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto* frame = new wxMDIChildFrame(g_main, wxID_ANY, "bare");
        auto* panel = new wxPanel(frame, wxID_ANY);
        auto* search = new wxSearchCtrl(panel, wxID_ANY);
        search->ShowCancelButton(true);
        search->SetDescriptiveText("Search");
        auto* list =
            new wxWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME);
        // The header's window, of the header's height; its headings are the program's drawing.
        auto* header = new wxWindow(list, wxID_ANY, wxDefaultPosition, wxSize(-1, headerHeight));
        auto* rows = new wxScrolled<wxWindow>(list, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxVSCROLL | wxHSCROLL | wxWANTS_CHARS |
                                                  wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE);
        rows->SetBackgroundStyle(wxBG_STYLE_PAINT);
        rows->SetScrollRate(10, 20);
        rows->SetVirtualSize(5 * 110, 2000 * 20);
        auto* listSizer = new wxBoxSizer(wxVERTICAL);
        listSizer->Add(header, 0, wxEXPAND);
        listSizer->Add(rows, 1, wxEXPAND);
        list->SetSizer(listSizer);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(search, 0, wxEXPAND | wxALL, 2);
        sizer->Add(list, 1, wxEXPAND);
        panel->SetSizer(sizer);
        auto* frameSizer = new wxBoxSizer(wxVERTICAL);
        frameSizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(frameSizer);
        const Clock::time_point made = Clock::now();
        if (!ShowUntilDrawn(frame, rows)) {
            state.SkipWithError("the window was not drawn");
            break;
        }
        make += std::chrono::duration<double, std::milli>(made - start).count();
        draw += std::chrono::duration<double, std::milli>(Clock::now() - made).count();
        CloseUntimed(state, frame);
    }
    state.counters["make_ms"] = benchmark::Counter(make, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(draw, benchmark::Counter::kAvgIterations);
}

void BM_CoreSort(benchmark::State& state) {
    CDocument* opened = Brisca()->OpenDocumentFile(g_file);
    // A failed open gives null, and the cast of null is null, so the one test below covers both
    // the open and the type.
    auto* doc = dynamic_cast<CZorvikDoc*>(opened);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    // Lives across the iterations because it carries the sort state from one click to the next; a
    // new object per iteration would lose the alternation of directions.
    CPBSortState sort(5);
    for (auto _ : state)
        sort.OnColumnClick(*doc, 1);
    DiscardFamilyDocument(Brisca(), doc);
}

void BM_WindowSort(benchmark::State& state) {
    CDocument* doc = Brisca()->OpenDocumentFile(g_file);
    if (!doc || !ShowFamilyDocument(doc, Brisca())) {
        state.SkipWithError("open failed");
        return;
    }
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    bool drawn = false;
    WatchPaint(view, drawn);
    bench::PumpUntil([&] { return drawn; }, kDrawMs);
    for (auto _ : state) {
        drawn = false;
        wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
        click.SetEventObject(list);
        click.m_col = 1;
        list->GetEventHandler()->ProcessEvent(click);
        list->GetRowsWindow()->Update();
        if (!bench::PumpUntil([&] { return drawn; }, kDrawMs)) {
            state.SkipWithError("the list was not redrawn");
            break;
        }
    }
    CloseAll();
}

// Repetitions are interleaved; every benchmark reports its median with the spread.
void Register() {
    auto spread = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)
            ->ComputeStatistics(
                "min",
                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ComputeStatistics("max", [](const std::vector<double>& v) {
                return *std::max_element(v.begin(), v.end());
            });
    };
    spread(benchmark::RegisterBenchmark("BM_CoreOpen/brisca2000", BM_CoreOpen));
    spread(benchmark::RegisterBenchmark("BM_WindowOpen/brisca2000", BM_WindowOpen));
    // A fixed count: each iteration waits for the frame clock to come to rest, untimed.
    spread(benchmark::RegisterBenchmark("BM_EmptyWindow", BM_EmptyWindow)->Iterations(20));
    spread(benchmark::RegisterBenchmark("BM_BareWindow", BM_BareWindow)->Iterations(20));
    spread(benchmark::RegisterBenchmark("BM_CoreSort/brisca2000", BM_CoreSort));
    spread(benchmark::RegisterBenchmark("BM_WindowSort/brisca2000", BM_WindowSort));
}

// A random text of 1 to LEN characters of ALPHABET.
std::string RandomText(std::mt19937& rng, size_t len, const std::string& alphabet) {
    // LEN and the size of ALPHABET must not be 0, since both are divisors. With LEN 12 the
    // remainder is 0 to 11, hence 1 to 12 characters.
    std::string s(1 + rng() % len, ' ');
    for (char& c : s)
        c = alphabet[rng() % alphabet.size()];
    return s;
}

bool SetUp() {
    const std::string& dir = bench::SetUpEnvironment(g_ui);
    if (!IsUserLoggedIn())
        return false;
    if (!LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)))
        return false;
    InitResourceAccess();
    InitCollationLocale(GetUserLanguage());
    g_manager.AddDocTemplate(std::make_unique<CBriscaTemplate>());
    g_manager.AddDocTemplate(std::make_unique<CLumetraTemplate>());
    InstallPhonebookFrames(g_manager);
    SetAppDocManager(&g_manager);

    CBriscaDoc doc;
    doc.OnNewDocument();
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::unique_ptr<CPBEntry> e = doc.CreateEntry();
        e->ToPc();
        e->SetField(0,
                    RandomText(rng, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") +
                        std::to_string(i));
        for (int f = 1; f < 5; ++f)
            e->SetField(f, RandomText(rng, 12, "0123456789"));
        doc.AddEntry(std::move(e), 1, false);
    }
    g_file = dir + "/brisca2000.bpb";
    if (!doc.OnSaveDocument(g_file))
        return false;

    g_main =
        new wxMDIParentFrame(nullptr, wxID_ANY, "ZorvikE", wxDefaultPosition, wxSize(1000, 700));
    wxTheApp->SetTopWindow(g_main);
    g_main->Show();
    return bench::PumpUntil([] { return g_main->IsShownOnScreen(); }, kDrawMs);
}

} // namespace
} // namespace zorvik

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const int rc = zorvik::bench::RunWxBenchmarks(
        argc, argv, "bench_views",
        [] {
            if (!zorvik::SetUp())
                return false;
            zorvik::Register();
            return true;
        },
        [] {
            zorvik::CloseAll();
            if (zorvik::g_main)
                zorvik::g_main->Destroy();
            zorvik::SetAppDocManager(nullptr);
            zorvik::SetUserInterface(nullptr);
        });
    benchmark::Shutdown();
    return rc;
}
