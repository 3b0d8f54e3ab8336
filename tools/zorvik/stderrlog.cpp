/*
 * Writes import messages and a running percentage to standard error. Both share one terminal line,
 * so the percentage is wiped before a message is printed and when the log is destroyed.
 */
#include "tools/zorvik/stderrlog.h"

#include "tools/zorvik/terminal.h"

#include <cstdio>
#include <unistd.h>

namespace zorvik::cli {

CStderrLog::CStderrLog(std::string source, std::string label, bool greek, uint64_t longRun)
    : source_(std::move(source)), label_(std::move(label)), greek_(greek), longRun_(longRun),
      terminal_(isatty(STDERR_FILENO) == 1) {}

CStderrLog::~CStderrLog() {
    ClearProgress();
}

void CStderrLog::SetRange(uint64_t low, uint64_t high) {
    low_ = low;
    high_ = high;
}

void CStderrLog::SetPos(uint64_t position) {
    // Short ranges show no progress. The test also ensures that high_ is above low_, so the
    // division below cannot be by zero.
    if (!terminal_ || high_ <= low_ + longRun_ || position < low_)
        return;
    // With a range from 100 to 300, position 150 gives 50 * 100 / 200 = 25 percent; a position
    // past the end counts as 100.
    const uint64_t done = position > high_ ? high_ - low_ : position - low_;
    const int percent = static_cast<int>(done * 100 / (high_ - low_));
    if (percent == percent_)
        return;
    percent_ = percent;
    std::fprintf(stderr, "\r%3d%%", percent);
    std::fflush(stderr);
}

void CStderrLog::OnLine(const ImportLogLine& line) {
    ClearProgress();
    const std::string text = Escaped(TerminalText().ToTerminal(line.text, greek_));
    if (line.line)
        std::fprintf(stderr, "%s:%u: %s\n", Escaped(source_).c_str(), line.line, text.c_str());
    else if (!label_.empty())
        std::fprintf(stderr, "%s: %s\n", Escaped(label_).c_str(), text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void CStderrLog::ClearProgress() {
    if (percent_ < 0)
        return;
    // Four blanks cover the widest text, "100%".
    std::fputs("\r    \r", stderr);
    percent_ = -1;
}

} // namespace zorvik::cli
