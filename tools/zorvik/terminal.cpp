/*
 * Carries text between the phonebooks' Windows character sets and the terminal, prints messages on
 * standard error and reads passwords. Messages given by id are looked up first, then converted by
 * the conversion tables shared for the whole run, and escaped last, just before printing.
 * Passwords take the opposite way: a raw line comes from standard input or the controlling
 * terminal, is checked, and is converted to CP1252. While the terminal's echo is off, its settings
 * also sit in file-level variables, where a signal handler can reach them.
 */
#include "tools/zorvik/terminal.h"

#include "Common/langres.h"
#include "Common/security.h"
#include "Entries/codepage.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <langinfo.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

namespace zorvik::cli {

namespace {

// Texts of the messages the core may give while the tool runs, for a run without a language
// file.
const char* FallbackText(uint32_t id) {
    switch (id) {
    case 61240:
        return "nobody is logged in";
    case 61248:
        return "not a phonebook file of this family, or its header is incomplete";
    case 61249:
        return "the file opens only with the password of its owner";
    case 61312:
        return "the file names a telephone type that is not known";
    case kMsgWrongPassword:
        return "wrong password";
    // Null makes MessageBoxById print the bare number of the message instead.
    default:
        return nullptr;
    }
}

// One line of IN without its line end, at most kMaxInputLine bytes; the rest of a longer line
// is not read.
enum class LineRead { Line, End, TooLong };
LineRead ReadLineFrom(FILE* in, std::string& out) {
    out.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        // Checked before the byte is added, so a line of exactly 4096 bytes passes and the 4097th
        // byte refuses it. A carriage return before the line feed counts too.
        if (out.size() == kMaxInputLine)
            return LineRead::TooLong;
        out += static_cast<char>(c);
    }
    // A last line without a line feed still counts as a line. End means that nothing at all was
    // left, while an empty line gives Line with OUT empty.
    if (c == EOF && out.empty())
        return LineRead::End;
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return LineRead::Line;
}

// Whether a line was read; an overlong one is told.
bool LineOrError(LineRead got) {
    if (got == LineRead::TooLong)
        Error("a line of input is longer than " + std::to_string(kMaxInputLine) +
              " bytes; it is refused");
    return got == LineRead::Line;
}

// The terminal settings to put back when a signal ends the program while the echo is off.
int g_quietFd = -1;
// Holds valid settings only while g_quietFd is not negative.
termios g_echoSettings{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

void RestoreEchoAndDie(int sig) {
    if (g_quietFd >= 0)
        ::tcsetattr(g_quietFd, TCSANOW, &g_echoSettings);
    // With the default action back in place, raising the signal again ends the program by that
    // signal, so the parent process sees the true cause rather than an ordinary exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Whether the locale the environment names for LC_CTYPE uses UTF-8.
bool LocaleIsUtf8() {
    // A separate locale object is queried, so the global locale of the program stays as it is.
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return false;
    // Copied into a string because the returned pointer may not outlive the locale object.
    const std::string codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    return codeset == "UTF-8";
}

// Length of the UTF-8 sequence that begins with LEAD; 0 for a byte that cannot begin one.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms, so
    // all of them fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

CTerminalText::CTerminalText() : CTerminalText(LocaleIsUtf8()) {}

CTerminalText::CTerminalText(bool utf8) {
    // If the CP1252 table cannot be built, the object acts as for a locale without UTF-8 and
    // passes bytes unchanged in both directions.
    utf8_ = utf8 && EncodeEveryByte("CP1252", "UTF-8", utf8Of_);
    if (utf8_ && !EncodeEveryByte("CP1253", "UTF-8", utf8OfGreek_))
        utf8OfGreek_ = utf8Of_;
}

std::string CTerminalText::ToTerminal(std::string_view text, bool greek) const {
    if (!utf8_)
        return std::string(text);
    const std::array<std::string, 256>& table = greek ? utf8OfGreek_ : utf8Of_;
    std::string out;
    for (char c : text) {
        // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
        const std::string& u = table[static_cast<unsigned char>(c)];
        out += u.empty() ? std::string("?") : u;
    }
    return out;
}

bool CTerminalText::FromTerminal(std::string_view text, std::string& cp1252) const {
    cp1252.clear();
    if (!utf8_) {
        cp1252.assign(text);
        return true;
    }
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(static_cast<unsigned char>(text[i]));
        // The second test refuses a sequence cut off by the end of the text, such as a lone 0xC3.
        // On any refusal CP1252 keeps what was converted before it.
        if (n == 0 || i + n > text.size())
            return false;
        if (n == 1) {
            cp1252 += text[i++];
            continue;
        }
        const std::string_view seq = text.substr(i, n);
        int found = -1;
        // Searches the upper half of the table backwards, from UTF-8 to byte: C3 A9 has length 2
        // and equals the entry for 0xE9, so the single byte 0xE9 is added. Malformed continuation
        // bytes need no test of their own, as they match no entry.
        for (int b = 0x80; b < 256 && found < 0; ++b)
            if (utf8Of_[static_cast<size_t>(b)] == seq)
                found = b;
        if (found < 0)
            return false;
        cp1252 += static_cast<char>(found);
        i += n;
    }
    return true;
}

const CTerminalText& TerminalText() {
    // Built at the first call, so the locale is examined once and later changes to the environment
    // have no effect.
    static const CTerminalText text;
    return text;
}

std::string Escaped(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole. Escape, 0x1B,
            // becomes \x1b from its two half-bytes 1 and 11.
            if (b < 0x20 || b == 0x7F) {
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

void Error(const std::string& text) {
    std::fprintf(stderr, "zorvik: %s\n", Escaped(text).c_str());
}

int CTerminalUi::MessageBox(const std::string& caption, const std::string& text, unsigned style) {
    if (!text.empty())
        Error(TerminalText().ToTerminal(caption.empty() ? text : caption + ": " + text));
    // Nobody is asked: the caller gets the default answer for STYLE, even when the text is empty
    // and nothing is printed.
    return DefaultMessageBoxAnswer(style);
}

int CTerminalUi::MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style) {
    std::string text = LoadResString(textId);
    if (text.empty()) {
        const char* fallback = FallbackText(textId);
        text = fallback ? fallback : "message " + std::to_string(textId);
    }
    // The only place that sets the flag, so PasswordRefused depends on the refusal being reported
    // through this method by its id.
    if (textId == kMsgWrongPassword)
        refused_ = true;
    return MessageBox(captionId ? LoadResString(captionId) : std::string(), text, style);
}

void CTerminalUi::ReportFileFailure(FileFailure what, const std::string& path, int sysError) {
    const char* verb = what == FileFailure::save   ? "save"
                       : what == FileFailure::open ? "open"
                                                   : "read";
    if (sysError)
        Error(std::string("cannot ") + verb + " " + path + ": " + std::strerror(sysError));
    else if (what == FileFailure::open)
        Error(path + " is not a phonebook file");
    else
        Error(std::string("cannot ") + verb + " " + path);
}

bool CTerminalUi::AskPassword(const std::string& userName, std::string& password) {
    // One try: a script gives one line, a person at the terminal can start again.
    if (ownerQueries_++ > 0)
        return false;
    const std::string owner = TerminalText().ToTerminal(userName);
    return ReadPassword("Password of the file's owner " + owner + ": ", password);
}

bool CTerminalUi::ReadPassword(const std::string& prompt, std::string& out) {
    std::string typed;
    if (!ReadTerminalLine(prompt, typed))
        return false;
    // Tested here because FromTerminal would accept a NUL like any other single-byte character.
    if (typed.find('\0') != std::string::npos) {
        Error("the password holds a NUL byte");
        return false;
    }
    if (!TerminalText().FromTerminal(typed, out)) {
        Error("the password holds a character that the phonebooks' character set (Windows-1252) "
              "does not have");
        return false;
    }
    return true;
}

bool CTerminalUi::ReadTerminalLine(const std::string& prompt, std::string& out) {
    // No prompt is shown here, and successive calls take successive lines.
    if (fromStdin_)
        return LineOrError(ReadLineFrom(stdin, out));
    // The controlling terminal is opened directly, so the prompt works even when standard input or
    // output is redirected.
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Error("no terminal to ask for the password; use --password-stdin");
        return false;
    }
    FILE* tty = ::fdopen(fd, "r+");
    if (!tty) {
        ::close(fd);
        return false;
    }
    std::fputs(prompt.c_str(), tty);
    // Brings the prompt out before the wait, and a stream open for both directions needs a flush
    // between writing and reading.
    std::fflush(tty);
    termios saved{};
    bool restore = ::tcgetattr(fd, &saved) == 0;
    struct sigaction previous[std::size(kEndingSignals)] = {};
    if (restore) {
        // Ctrl-C at the prompt must not leave the terminal without echo.
        g_echoSettings = saved;
        // Set after the settings and before the handlers are installed, so that the handler never
        // finds a descriptor without its settings.
        g_quietFd = fd;
        struct sigaction act {};
        act.sa_handler = RestoreEchoAndDie;
        sigemptyset(&act.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &act, &previous[i]);
        termios quiet = saved;
        // Only the echo goes; line editing such as backspace keeps working.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const LineRead got = ReadLineFrom(tty, out);
    if (restore) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        // The earlier handlers return only after the echo does, so a signal arriving in between
        // still restores the terminal.
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &previous[i], nullptr);
        // Cleared before the stream is closed, as the descriptor number may be reused afterwards.
        g_quietFd = -1;
    }
    // The user's own Enter was not echoed, so this moves the cursor off the prompt line.
    std::fputs("\n", tty);
    // Closes the descriptor as well, since the stream took it over.
    std::fclose(tty);
    return LineOrError(got);
}

} // namespace zorvik::cli
