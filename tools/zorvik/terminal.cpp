#include "tools/zorvik/terminal.h"

#include "Common/langres.h"
#include "Common/security.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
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
    default:
        return nullptr;
    }
}

bool ReadLineFrom(FILE* in, std::string& out) {
    out.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        out += static_cast<char>(c);
    if (c == EOF && out.empty())
        return false;
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return true;
}

} // namespace

void Error(const std::string& text) { std::fprintf(stderr, "zorvik: %s\n", text.c_str()); }

int CTerminalUi::MessageBox(const std::string& caption, const std::string& text, unsigned style) {
    if (!text.empty())
        Error(caption.empty() ? text : caption + ": " + text);
    return DefaultMessageBoxAnswer(style);
}

int CTerminalUi::MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style) {
    std::string text = LoadResString(textId);
    if (text.empty()) {
        const char* fallback = FallbackText(textId);
        text = fallback ? fallback : "message " + std::to_string(textId);
    }
    if (textId == kMsgWrongPassword)
        refused_ = true;
    return MessageBox(captionId ? LoadResString(captionId) : std::string(), text, style);
}

void CTerminalUi::ReportFileFailure(FileFailure what, const std::string& path, int sysError) {
    const char* verb = what == FileFailure::save ? "save" : what == FileFailure::open ? "open" : "read";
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
    return ReadPassword("Password of the file's owner " + userName + ": ", password);
}

bool CTerminalUi::ReadPassword(const std::string& prompt, std::string& out) {
    if (fromStdin_)
        return ReadLineFrom(stdin, out);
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
    std::fflush(tty);
    termios saved{};
    bool restore = ::tcgetattr(fd, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    bool ok = ReadLineFrom(tty, out);
    if (restore)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    return ok;
}

} // namespace zorvik::cli
