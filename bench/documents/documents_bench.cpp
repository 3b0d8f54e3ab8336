// Open, sort by every column and save a full Brisca (2000) and Lumetra (320) phonebook; merge
// two 2000-entry phonebooks that differ in half their entries with scripted answers; and
// CEntryArray::Sort against std::sort on the same entries.
#include "Common/security.h"
#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/lumetradoc.h"
#include "Entries/collate.h"
#include "Platform/base/dirs.h"
#include "bench/benchenv.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace zorvik {
namespace {

// Takes over every difference, deletes every target-only entry and applies at the end.
class CScriptUi : public CUserInterface {
public:
    int MessageBox(const std::string&, const std::string&, unsigned style) override {
        return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDYES;
    }
    int MessageBoxById(uint32_t, uint32_t, unsigned style) override {
        return MessageBox({}, {}, style);
    }
    int AskMergeStep(const CPBEntry* target, const CPBEntry* source, uint32_t) override {
        return source ? kMergeTakeOver : (target ? kMergeDelete : kMergeSkip);
    }
};

std::string g_dir;
CScriptUi g_ui;

void SetUpOnce() {
    g_dir = bench::SetUpEnvironment(g_ui);
}

// A random text of up to LEN letters and digits from RNG.
std::string RandomText(std::mt19937& rng, size_t len, const char* alphabet) {
    const size_t n = std::strlen(alphabet);
    std::string s(1 + rng() % len, ' ');
    for (char& c : s)
        c = alphabet[rng() % n];
    return s;
}

// Fills DOC with COUNT entries of random names, numbers and texts.
void Fill(CZorvikDoc& doc, int count, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CPBEntry> e;
        if (doc.IsLumetra())
            e = std::make_unique<CLumetraEntry>();
        else
            e = std::make_unique<CBriscaEntry>();
        const int fields = doc.IsLumetra() ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
        e->SetField(0,
                    RandomText(rng, 18, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") +
                        std::to_string(i));
        for (int f = 1; f < fields; ++f)
            e->SetField(f, RandomText(rng, 12, "0123456789"));
        doc.AddEntry(std::move(e), 1, false);
    }
}

// The column comparisons of the list views: the name with the entries' own comparison, any
// other column by the collation of its field.
void SortEveryColumn(CZorvikDoc& doc, int columns) {
    CEntryArray& a = doc.Entries();
    for (int c = 0; c < columns; ++c) {
        if (c == 0)
            a.SortByName(true);
        else
            a.Sort(
                0, a.GetSize() - 1,
                [c](const CPBEntry& x, const CPBEntry& y) {
                    return CollateCompare(x.GetField(c), y.GetField(c));
                },
                true);
    }
}

template <class Doc> void BM_OpenSortSave(benchmark::State& state) {
    SetUpOnce();
    const int count = static_cast<int>(state.range(0));
    const std::string in = g_dir + "/in" + std::to_string(count), out = g_dir + "/out";
    {
        Doc doc;
        doc.OnNewDocument();
        Fill(doc, count, 1);
        if (!doc.OnSaveDocument(in))
            state.SkipWithError("cannot write the phonebook");
    }
    const int columns = Doc().IsLumetra() ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
    for (auto _ : state) {
        Doc doc;
        if (!doc.OnOpenDocument(in) || doc.GetEntryCount() != count) {
            state.SkipWithError("open failed");
            break;
        }
        SortEveryColumn(doc, columns);
        if (!doc.OnSaveDocument(out)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK_TEMPLATE(BM_OpenSortSave, CBriscaDoc)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenSortSave, CLumetraDoc)->Arg(320)->Unit(benchmark::kMillisecond);

// Two 2000-entry Brisca phonebooks: 1000 entries equal, 500 of the same names with other
// numbers, and 500 names each that only one of them has.
void BM_Merge2000(benchmark::State& state) {
    SetUpOnce();
    for (auto _ : state) {
        state.PauseTiming();
        CBriscaDoc target, source;
        target.OnNewDocument();
        source.OnNewDocument();
        for (int i = 0; i < 2000; ++i) {
            auto t = std::make_unique<CBriscaEntry>();
            t->SetName((i < 1500 ? "Common " : "Target ") + std::to_string(i));
            t->SetNumber(std::to_string(100000 + i));
            target.AddEntry(std::move(t), 1, false);
            auto s = std::make_unique<CBriscaEntry>();
            s->SetName((i < 1500 ? "Common " : "Source ") + std::to_string(i));
            s->SetNumber(std::to_string(i >= 1000 && i < 1500 ? 900000 + i : 100000 + i));
            source.AddEntry(std::move(s), 1, false);
        }
        state.ResumeTiming();
        target.Merge(source);
        benchmark::DoNotOptimize(target.GetEntryCount());
    }
}
BENCHMARK(BM_Merge2000)->Unit(benchmark::kMillisecond);

// The same 2000 entries in the same shuffled order for both sorts.
struct SortData {
    CBriscaDoc doc;
    std::vector<int> order; // a fixed shuffle, applied before each sort
    SortData() {
        doc.OnNewDocument();
        Fill(doc, 2000, 7);
        order.resize(2000);
        for (int i = 0; i < 2000; ++i)
            order[static_cast<size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(3));
    }
};

SortData& Data() {
    SetUpOnce();
    static SortData d;
    return d;
}

void BM_EntryArraySort(benchmark::State& state) {
    SortData& d = Data();
    CEntryArray& a = d.doc.Entries();
    for (auto _ : state) {
        state.PauseTiming();
        a.SortByName(true);
        for (int i = 0; i < a.GetSize(); ++i)
            a.Swap(i, d.order[static_cast<size_t>(i)]);
        state.ResumeTiming();
        a.SortByName(true);
    }
}
BENCHMARK(BM_EntryArraySort)->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state) {
    SortData& d = Data();
    CEntryArray& a = d.doc.Entries();
    std::vector<CPBEntry*> v(static_cast<size_t>(a.GetSize()));
    auto less = [](const CPBEntry* x, const CPBEntry* y) { return x->CompareForSort(*y) < 0; };
    for (auto _ : state) {
        state.PauseTiming();
        a.SortByName(true);
        for (int i = 0; i < a.GetSize(); ++i)
            a.Swap(i, d.order[static_cast<size_t>(i)]);
        for (int i = 0; i < a.GetSize(); ++i)
            v[static_cast<size_t>(i)] = a[i];
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), less);
    }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zorvik

BENCHMARK_MAIN();
