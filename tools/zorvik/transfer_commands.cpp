// The telephone transfers: read a phonebook out of a telephone, write one into one or several
// telephones. They run the transfer dialog's channel and procedures without its window.
#include "Comm/transfer.h"
#include "Common/langres.h"
#include "DocVwIF/famdoc.h"
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zorvik::cli {
namespace {

// Exit statuses of a transfer; 0 for result 0, kExitFailure and kExitUsage as for every command.
inline constexpr int kExitStopped = 130; // result -1: Ctrl-C
inline constexpr int kExitTransferFailed = 10;
inline constexpr int kExitEndedByPhone = 11;
inline constexpr int kExitWrongFamily = 12;

const char* const kTransferNotes =
    "Exit status: 0 the transfer ended with result 0; 1 no transfer (login, phonebook\n"
    "file) or OUT could not be saved; 2 a wrong command line; 10 result -10 (the transfer\n"
    "failed, also when the port cannot be opened); 11 result -11 (the telephone ended it);\n"
    "12 result -12 (a telephone of the other family); 130 result -1 (stopped by Ctrl-C).\n"
    "Progress goes to standard error.";

int ExitStatusOf(int result) {
    switch (result) {
    case kCommResultOk:
        return 0;
    case kCommResultStopped:
        return kExitStopped;
    case kCommResultEndedByPhone:
        return kExitEndedByPhone;
    case kCommResultWrongFamily:
        return kExitWrongFamily;
    default:
        return kExitTransferFailed;
    }
}

// Ctrl-C (and SIGTERM) during a transfer: the transfers are told to stop.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

class CInterruptCatcher {
public:
    CInterruptCatcher() {
        g_interrupted = 0;
        struct sigaction act {};
        act.sa_handler = OnInterrupt;
        act.sa_flags = SA_RESTART;
        sigemptyset(&act.sa_mask);
        ::sigaction(SIGINT, &act, &previous_[0]);
        ::sigaction(SIGTERM, &act, &previous_[1]);
    }
    ~CInterruptCatcher() {
        ::sigaction(SIGINT, &previous_[0], nullptr);
        ::sigaction(SIGTERM, &previous_[1], nullptr);
    }
    CInterruptCatcher(const CInterruptCatcher&) = delete;
    CInterruptCatcher& operator=(const CInterruptCatcher&) = delete;

    static bool Interrupted() { return g_interrupted != 0; }

private:
    struct sigaction previous_[2] = {};
};

// Standard error is shared by the transfers of a multi-port write.
std::mutex g_errorOutput;

// What the transfer window would show, on standard error: on a terminal one line redrawn (a bar
// while writing, a count while reading), otherwise one plain line for each change, prefixed with
// the port when several transfers run.
class CProgressOutput : public CTransferView {
public:
    CProgressOutput(std::string label, bool redraw) : label_(std::move(label)), redraw_(redraw) {}
    ~CProgressOutput() override { EndLine(); }
    CProgressOutput(const CProgressOutput&) = delete;
    CProgressOutput& operator=(const CProgressOutput&) = delete;

    void ShowHeading(const std::string& text) override { Line(text); }
    // The channel's progress comes as the count, then the status it goes with.
    void ShowProgress(uint32_t done, uint32_t total) override {
        done_ = done;
        total_ = total;
        countDue_ = true;
    }
    void ShowStatus(const std::string& text) override {
        if (countDue_) {
            countDue_ = false;
            status_ = text;
            ShowCount();
        } else if (text != status_) {
            status_ = text;
            Line(text);
        }
    }

    // Ends a redrawn line.
    void EndLine() {
        std::lock_guard<std::mutex> lock(g_errorOutput);
        if (open_)
            std::fputs("\n", stderr);
        open_ = false;
    }

private:
    void ShowCount() {
        const std::string count =
            total_ ? CTransfer::ProgressText(done_, total_) : std::to_string(done_);
        if (!redraw_) {
            Line(status_ + " " + count);
            return;
        }
        std::string bar;
        if (total_) {
            constexpr uint32_t kWidth = 30;
            const uint32_t filled = done_ >= total_ ? kWidth : done_ * kWidth / total_;
            bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] ";
        }
        std::lock_guard<std::mutex> lock(g_errorOutput);
        std::fprintf(stderr, "\r\033[K%s%s%s %s", label_.c_str(), bar.c_str(),
                     Terminal(status_).c_str(), count.c_str());
        std::fflush(stderr);
        open_ = true;
    }
    static std::string Terminal(const std::string& text) {
        return Escaped(TerminalText().ToTerminal(text));
    }
    void Line(const std::string& text) {
        EndLine();
        std::lock_guard<std::mutex> lock(g_errorOutput);
        std::fprintf(stderr, "%s%s\n", label_.c_str(), Terminal(text).c_str());
    }

    std::string label_;
    bool redraw_;
    std::string status_;
    uint32_t done_ = 0, total_ = 0;
    bool countDue_ = false;
    bool open_ = false;
};

// The text of a transfer's result for its result line.
std::string ResultText(int result) {
    if (const uint32_t id = CTransfer::FailureTextId(result))
        return TerminalText().ToTerminal(LoadResString(id));
    return result == kCommResultOk ? "done" : result == kCommResultStopped ? "stopped" : "failed";
}

// One transfer of DOC on PORT (empty: the family's setting), progress labelled LABEL; the
// result code.
int RunTransfer(CZorvikDoc& doc, bool write, const std::string& port, const std::string& label,
                bool redraw) {
    CProgressOutput view(label, redraw);
    CTransfer transfer(doc, write, view);
    transfer.SetPort(port);
    const int result = transfer.RunHeadless(&CInterruptCatcher::Interrupted);
    view.EndLine();
    return result;
}

struct ReadArgs {
    std::string family, port, out;
};

int RunRead(CSession& s, const ReadArgs& a) {
    CZorvikDocTemplate* t = s.TemplateFor(a.family);
    if (!CSession::OutputAllowed(a.out) || !s.LogIn())
        return kExitFailure;
    auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!doc)
        return kExitFailure;
    CInterruptCatcher catcher;
    const int result = RunTransfer(*doc, false, a.port, "", isatty(STDERR_FILENO) == 1);
    if (result != kCommResultOk) {
        Error("the read ended with " + std::to_string(result) + ": " + ResultText(result) +
              "; nothing was written");
        return ExitStatusOf(result);
    }
    return s.Save(*doc, a.out) ? 0 : kExitFailure;
}

struct WriteArgs {
    std::vector<std::string> ports;
    std::string file;
};

int RunWrite(CSession& s, const WriteArgs& a) {
    CZorvikDoc* doc = s.LogInAndOpen(a.file);
    if (!doc)
        return kExitFailure;
    CInterruptCatcher catcher;
    if (a.ports.size() <= 1) {
        const std::string port = a.ports.empty() ? std::string() : a.ports.front();
        const int result = RunTransfer(*doc, true, port, "", isatty(STDERR_FILENO) == 1);
        if (result != kCommResultOk)
            Error("the write ended with " + std::to_string(result) + ": " + ResultText(result));
        return ExitStatusOf(result);
    }
    // One channel per port, each on its own thread; the write only reads the document.
    std::vector<int> results(a.ports.size(), kCommResultFailed);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < a.ports.size(); ++i)
        threads.emplace_back(
            [&, i] { results[i] = RunTransfer(*doc, true, a.ports[i], a.ports[i] + ": ", false); });
    for (std::thread& t : threads)
        t.join();
    int status = 0;
    for (size_t i = 0; i < a.ports.size(); ++i) {
        PrintLine(a.ports[i] + ": " + std::to_string(results[i]) + " " + ResultText(results[i]));
        if (status == 0)
            status = ExitStatusOf(results[i]);
    }
    return status;
}

} // namespace

void AddTransferCommands(CCommandSet& commands) {
    {
        auto [cmd, a] =
            commands.AddWithArgs("read", "Read the phonebook out of a telephone and save it",
                                 "--family lumetra|brisca [--port PORT] OUT", RunRead);
        AddFamilyOption(cmd, "--family", a.family, "The family of the telephone");
        cmd.add_option("--port", a.port, "The serial port (default: the family's setting)")
            ->type_name("PORT");
        AddArgument(cmd, "OUT", a.out, "The phonebook file to write (only when the read succeeds)");
        cmd.footer(kTransferNotes);
    }
    {
        auto [cmd, a] = commands.AddWithArgs(
            "write", "Write a phonebook into one telephone, or into several at once",
            "[--port PORT]... FILE", RunWrite);
        cmd.add_option("--port", a.ports,
                       "The serial port (default: the family's setting); given several times, "
                       "the phonebook is written into each at once, one result line per port on "
                       "standard output, the exit status that of the first port that failed")
            ->type_name("PORT");
        AddArgument(cmd, "FILE", a.file, "The phonebook file");
        cmd.footer(kTransferNotes);
    }
}

} // namespace zorvik::cli
