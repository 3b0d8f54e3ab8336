/*
 * Formats failure lines, appends them to the log file and tells the user. A report first writes
 * its line and then shows the message; the write returns no result, so the message appears even
 * when nothing could be logged. One mutex guards the replaceable clock and another the file; the
 * stamp is taken before the file mutex, so the two are never held together.
 */
#include "Common/errlog.h"

#include "Common/langres.h"
#include "Common/uiface.h"
#include "Platform/base/dirs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace zorvik {

namespace {

std::mutex& LogLock() {
    static std::mutex m;
    return m;
}

std::mutex g_clockLock;
std::function<LogTime()> g_clock;

LogTime LocalNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm lt{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &lt);
    // tm counts months from 0 and years from 1900: 5 and 124 become 6 and 2024. Microseconds are
    // cut to milliseconds, 7999 to 7.
    return LogTime{static_cast<uint16_t>(lt.tm_mday),        static_cast<uint16_t>(lt.tm_mon + 1),
                   static_cast<uint16_t>(lt.tm_year + 1900), static_cast<uint16_t>(lt.tm_hour),
                   static_cast<uint16_t>(lt.tm_min),         static_cast<uint16_t>(lt.tm_sec),
                   static_cast<uint16_t>(tv.tv_usec / 1000)};
}

LogTime Now() {
    // The clock runs with the mutex held, and the mutex is not recursive: a replacement clock that
    // logs or calls SetLogClock would deadlock.
    std::lock_guard<std::mutex> g(g_clockLock);
    return g_clock ? g_clock() : LocalNow();
}

// write may take only part of the data, so the loop goes on from the first unwritten byte.
bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// printf-style formatting into a string of any length.
template <typename... Args> std::string Format(const char* format, Args... args) {
    // The first pass only measures; the second needs one byte more for the terminating null, which
    // the resize then cuts off.
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

void ShowGeneralError() {
    UserInterface().MessageBox(std::string(), LoadResString(kGeneralErrorStringId),
                               MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

std::string LogFilePath() {
    std::string dir = StateDirectory();
    if (dir.empty())
        return {};
    return JoinPath(dir, kLogFileName);
}

std::string FormatLogTimeStamp(const LogTime& t) {
    char buf[64];
    // Milliseconds are not padded: 7 ms gives "05.03.2024 09:07:02,7 : ".
    std::snprintf(buf, sizeof buf, "%02hu.%02hu.%04hu %02hu:%02hu:%02hu,%hu : ", t.day, t.month,
                  t.year, t.hour, t.minute, t.second, t.millisecond);
    return buf;
}

std::string FormatErrorLine(const char* file, int line, int error) {
    return Format("I %s(%i): Error ID: %i", file ? file : "", line, error);
}

std::string FormatSystemErrorLine(const char* file, int line, int error, uint32_t code) {
    return Format("I %s(%i): Error ID: %i (LastError=0x%X))", file ? file : "", line, error, code);
}

void WriteLogLine(const std::string& text) {
    std::string dir = StateDirectory();
    if (dir.empty() || !EnsureDirectory(dir))
        return;
    const std::string path = JoinPath(dir, kLogFileName);
    const std::string line = FormatLogTimeStamp(Now()) + text + "\r\n";

    // Makes threads wait for each other. Each call opens its own descriptor, and flock treats
    // these as rivals even within one process, so without the mutex LOCK_NB would make a thread
    // drop its line.
    std::lock_guard<std::mutex> guard(LogLock());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Opened without sharing: a process that finds the file held drops its line.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        WriteAll(fd, line);
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

void ReportError(const char* file, int line, int error) {
    WriteLogLine(FormatErrorLine(file, line, error));
    ShowGeneralError();
}

void ReportSystemError(const char* file, int line, int error, uint32_t code) {
    WriteLogLine(FormatSystemErrorLine(file, line, error, code));
    ShowGeneralError();
}

void SetLogClock(std::function<LogTime()> clock) {
    std::lock_guard<std::mutex> g(g_clockLock);
    g_clock = std::move(clock);
}

} // namespace zorvik
