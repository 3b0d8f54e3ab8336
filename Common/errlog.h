// The error log "ZorvikELog.txt" in the state directory: time-stamped lines, the start and end
// marks of the program, and the one way internal failures are reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zorvik {

inline constexpr const char* kLogFileName = "ZorvikELog.txt";
// The general error message shown for every reported failure.
inline constexpr uint32_t kGeneralErrorStringId = 61351;

// Local time as the log line shows it.
struct LogTime {
    uint16_t day, month, year, hour, minute, second, millisecond;
};

// Full path of the log file; empty when the state directory cannot be determined.
std::string LogFilePath();

// Appends "DD.MM.YYYY hh:mm:ss,ms : " + TEXT + "\r\n" to the log. Lines of different threads never
// interleave; a second process holding the file at the same moment makes this line be dropped.
// Reports nothing.
void WriteLogLine(const std::string& text);

// The time stamp "%02hu.%02hu.%04hu %02hu:%02hu:%02hu,%hu : " for T.
std::string FormatLogTimeStamp(const LogTime& t);
// "I %s(%i): Error ID: %i" and "I %s(%i): Error ID: %i (LastError=0x%X))".
std::string FormatErrorLine(const char* file, int line, int error);
std::string FormatSystemErrorLine(const char* file, int line, int error, uint32_t code);

// Logs the error line, then shows the general error message (string 61351) with the exclamation
// icon and waits until the user has closed it.
void ReportError(const char* file, int line, int error);
void ReportSystemError(const char* file, int line, int error, uint32_t code);

// Replaces the clock of the log (for tests); an empty function restores the local time.
void SetLogClock(std::function<LogTime()> clock);

} // namespace zorvik

// The calling source file and line, as the build records them (paths relative to the project).
#define ZORVIK_REPORT_ERROR(error) ::zorvik::ReportError(__FILE__, __LINE__, (error))
#define ZORVIK_REPORT_SYSTEM_ERROR(error, code)                                                    \
    ::zorvik::ReportSystemError(__FILE__, __LINE__, (error), static_cast<uint32_t>(code))
