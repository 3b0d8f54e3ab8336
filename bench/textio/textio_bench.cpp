// The text engine (read, convert, split and check every line into an entry of the family) over a
// 100 000-line file, and a whole import of a 2000-line file into a Brisca phonebook, against
// Python's csv module parsing the same file (csv.reader over the decoded file into a list) in
// the same run. Each file comes in CP1252 and in UTF-8.
//
// Peer timing: one Python interpreter per file stays up for the whole run; it parses the file
// once untimed (the codec loaded, the heap grown), then on each request parses it again, timed
// with time.perf_counter around the open and the parse, and answers that time. Only that time
// counts (manual time): the interpreter's start and the pipe are left out.
//
// The whole import is timed around ImportText alone (manual time): opening the file, finding its
// encoding, reading, splitting, checking and adding every entry to the phonebook. Making the
// empty phonebook and destroying the full one are left out, as Python's timing leaves out
// freeing its list.
#include "Common/langres.h"
#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "Entries/briscaentry.h"
#include "ImportExport/columnmap.h"
#include "ImportExport/encoding.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textimport.h"
#include "ImportExport/textsource.h"
#include "Platform/base/dirs.h"
#include "bench/benchenv.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace zorvik {
namespace {

// Answers every message box with its default, silently; file failures keep their line on
// standard error (the default). (bench::CQuietUi prints the messages and drops file failures.)
class CSilentUi : public CUserInterface {
public:
    int MessageBox(const std::string&, const std::string&, unsigned style) override {
        return DefaultMessageBoxAnswer(style);
    }
};

std::string g_dir;
CSilentUi g_ui;

void SetUpOnce() {
    static bool done = false;
    if (done)
        return;
    done = true;
    g_dir = bench::SetUpEnvironment(g_ui);
    // The titles of the configurations and the messages come from the language file.
    LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish));
    IEConfigSet().LoadFrom(std::string());
}

// A file of LINES Brisca lines as a spreadsheet writes them: some fields quoted, a separator
// inside a quoted name, German umlauts in CP1252 or UTF-8.
const std::string& FileOf(int lines, bool utf8) {
    static std::map<std::pair<int, bool>, std::string> paths;
    auto& path = paths[{lines, utf8}];
    if (!path.empty())
        return path;
    SetUpOnce();
    std::mt19937 rng(42);
    const char* umlaut = utf8 ? "\xC3\xBC" : "\xFC";
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const unsigned r = rng();
        text += "\"M" + std::string(umlaut) + "ller, Hans " + std::to_string(i) + "\",";
        text += "+49 (89) " + std::to_string(100000 + r % 900000) + ",";
        text += (r & 1) ? "Kunde" : "\"Stra" + std::string(utf8 ? "\xC3\x9F" : "\xDF") + "e 5\"";
        text += ",,Abteilung " + std::to_string(r % 97) + "\r\n";
    }
    path = g_dir + "/lines" + std::to_string(lines) + (utf8 ? "-utf8" : "-cp1252") + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Read, convert, split and check every line into a Brisca entry in device codes, through the
// import's text source and its one-pass check.
void BM_TextEngine(benchmark::State& state) {
    const bool utf8 = state.range(1) != 0;
    const std::string& path = FileOf(static_cast<int>(state.range(0)), utf8);
    CDeviceCharset charset;
    charset.Init({'D', 2, 0, 0, 0, 0, 0, 0});
    const CColumnMap map = CColumnMap::Identity(CBriscaEntry::kFieldCount);
    // Each field from its own column, as the import takes a Brisca line.
    int columns[CBriscaEntry::kFieldCount];
    if (!map.SingleColumns(CBriscaEntry::kFieldCount, columns))
        std::abort();
    int64_t lines = 0;
    for (auto _ : state) {
        CDiskFile file;
        if (!file.Open(path, CDiskFile::modeRead))
            std::abort();
        CTextSource source(file, false, TextEncoding::codePage, false, ',');
        std::vector<std::string_view> fields;
        const CBriscaEntry empty;
        CBriscaEntry entry(&charset, true);
        int valid = 0;
        for (;;) {
            const TextRecord r = source.Read(fields);
            if (r.error == kErrEmptyLine || r.error == kErrSplit)
                continue;
            if (r.error != 0)
                break;
            std::string_view texts[CBriscaEntry::kFieldCount];
            for (int f = 0; f < CBriscaEntry::kFieldCount; ++f)
                if (static_cast<size_t>(columns[f]) < fields.size())
                    texts[f] = fields[columns[f]];
            uint32_t message = 0;
            valid +=
                empty.ValidateToDevice(texts, CBriscaEntry::kFieldCount, charset, &message, entry);
            ++lines;
        }
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(lines);
}

// The whole import into a new Brisca phonebook, as the program runs it.
void BM_WholeImport(benchmark::State& state) {
    const bool utf8 = state.range(1) != 0;
    const std::string& path = FileOf(static_cast<int>(state.range(0)), utf8);
    int64_t lines = 0;
    for (auto _ : state) {
        CBriscaDoc doc;
        if (!doc.OnNewDocument())
            std::abort();
        doc.SetDeviceInfo({'D', 2, 0, 0, 0, 0, 0, 0});
        doc.GetCharset().Init({'D', 2, 0, 0, 0, 0, 0, 0});
        CImportLog log;
        log.SetShown(true, true);
        const auto start = std::chrono::steady_clock::now();
        const uint16_t result = ImportText(doc, path, log);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (result != kImportClean) {
            for (const ImportLogLine& l : log.Lines())
                std::fprintf(stderr, "%s\n", l.text.c_str());
            std::abort();
        }
        lines += doc.GetEntryCount();
    }
    state.SetItemsProcessed(lines);
}

// The peer: Python's csv module over the same file, one interpreter per file for the whole run.
class CPythonPeer {
public:
    CPythonPeer(const std::string& path, bool utf8) {
#ifdef ZORVIK_PYTHON
        // One parse first, untimed: it loads the codec and grows the heap, as the engine's
        // earlier iterations do for it; each line on standard input then asks for a timed parse.
        static const char* const kScript =
            "import csv,sys,time\n"
            "def parse():\n"
            " with open(sys.argv[1],encoding=sys.argv[2],newline='') as f: return "
            "list(csv.reader(f))\n"
            "rows=parse()\n"
            "del rows\n"
            "for _ in sys.stdin:\n"
            " t=time.perf_counter()\n"
            " rows=parse()\n"
            " t=time.perf_counter()-t\n"
            " print(t, len(rows), flush=True)\n"
            " del rows\n";
        int in[2], out[2];
        // Closed on exec: a later interpreter must not hold this one's standard input open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ < 0)
            std::abort();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            execl(ZORVIK_PYTHON, ZORVIK_PYTHON, "-c", kScript, path.c_str(),
                  utf8 ? "utf-8" : "cp1252", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toPeer_ = fdopen(in[1], "w");
        fromPeer_ = fdopen(out[0], "r");
#else
        (void)path;
        (void)utf8;
#endif
    }
    ~CPythonPeer() {
        if (toPeer_)
            std::fclose(toPeer_);
        if (fromPeer_)
            std::fclose(fromPeer_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    bool Available() const {
        return toPeer_ && fromPeer_;
    }
    // One timed parse: its seconds and the rows it made.
    bool Parse(double& seconds, long& rows) {
        return std::fputs("\n", toPeer_) >= 0 && std::fflush(toPeer_) == 0 &&
               std::fscanf(fromPeer_, "%lf %ld", &seconds, &rows) == 2;
    }

private:
    pid_t pid_ = -1;
    FILE* toPeer_ = nullptr;
    FILE* fromPeer_ = nullptr;
};

void BM_PythonCsv(benchmark::State& state) {
#ifdef ZORVIK_PYTHON
    const bool utf8 = state.range(1) != 0;
    const std::string& path = FileOf(static_cast<int>(state.range(0)), utf8);
    // Kept for the whole run: interleaved repetitions come back to the same interpreter.
    static std::map<std::string, std::unique_ptr<CPythonPeer>> peers;
    auto& peer = peers[path];
    if (!peer)
        peer = std::make_unique<CPythonPeer>(path, utf8);
    if (!peer->Available()) {
        state.SkipWithError("Python does not answer");
        return;
    }
    int64_t lines = 0;
    for (auto _ : state) {
        double seconds = 0;
        long rows = 0;
        if (!peer->Parse(seconds, rows))
            std::abort();
        state.SetIterationTime(seconds);
        lines += rows;
    }
    state.SetItemsProcessed(lines);
#else
    state.SkipWithError("no Python interpreter");
#endif
}

void Files(benchmark::internal::Benchmark* b, int lines) {
    b->ArgNames({"lines", "utf8"})
        ->Args({lines, 0})
        ->Args({lines, 1})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TextEngine)->Apply([](auto* b) { Files(b, 100000); });
BENCHMARK(BM_PythonCsv)->Apply([](auto* b) { Files(b, 100000); }) -> UseManualTime();
BENCHMARK(BM_WholeImport)->Apply([](auto* b) { Files(b, 2000); }) -> UseManualTime();
BENCHMARK(BM_PythonCsv)->Apply([](auto* b) { Files(b, 2000); }) -> UseManualTime();

} // namespace
} // namespace zorvik

BENCHMARK_MAIN();
