// The document framework's host: what the framework needs from the program above it, namely a
// place to report a file it could not open, read or save, and the string resources (a template's
// document string). The program installs its host; without one, a default stands in that writes
// failures to standard error and knows no strings.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

// What the document framework was doing when a file failed.
enum class FileFailure { open, read, save };

class CFrameworkHost {
public:
    virtual ~CFrameworkHost() = default;
    // A file the framework could not open, read or save; SYSERROR is the errno (0 when the
    // contents were refused).
    virtual void ReportFileFailure(FileFailure what, const std::string& path, int sysError) = 0;
    // The string resource ID (CP1252); empty when it does not exist.
    virtual std::string LoadString(uint32_t id) = 0;
};

// The installed host, or the default.
CFrameworkHost& FrameworkHost();
// Installs HOST (not owned) for the whole process; nullptr restores the default.
void SetFrameworkHost(CFrameworkHost* host);

// The line a program without windows writes for a file failure, on standard error:
// "ZorvikE: cannot save PATH: <reason of SYSERROR>" (without the reason when SYSERROR is 0).
void WriteFileFailureLine(FileFailure what, const std::string& path, int sysError);

} // namespace zorvik
