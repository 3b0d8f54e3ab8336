// Versions of the program's modules: each binary of the build carries a 52-byte fixed file
// information record in its ELF section ".zorvik_version"; these routines read it back from the
// module's file and build the module version report of the log and the About dialog.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

inline constexpr const char* kVersionSectionName = ".zorvik_version";
inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr size_t kFixedFileInfoSize = 52;

// The fixed file information, as stored (13 little-endian 32-bit words).
struct FixedFileInfo {
    uint32_t signature = 0;
    uint32_t strucVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

// Reads the version record of MODULE (a dlopen handle; nullptr: the program). On failure reports
// through ReportSystemError (error 23: the module's file name cannot be obtained; 5: the file
// cannot be opened or carries no record; 22: the record cannot be read or is not valid) and
// returns false. The system codes are errno values (ENODATA: no record in the file).
bool ReadFixedFileInfo(const void* module, FixedFileInfo& info);

// The four 16-bit parts of MODULE's file version; false (reported) when it cannot be read.
bool GetFileVersion(const void* module, uint16_t& major, uint16_t& minor, uint16_t& release,
                    uint16_t& build);
// The same for the product version; BUILD may be null.
bool GetProductVersion(const void* module, uint16_t& major, uint16_t& minor, uint16_t& release,
                       uint16_t* build = nullptr);

// The module names of the report, in their order, and the file each name stands for:
// "ZorvikE.EXE" the program (an executable named "ZorvikE"), the language files by their own
// names, "QELSRCOM.DLL", "QELSFIFO.DLL", "QELTIMER.DLL" libqelsrcom.so, libqelsfifo.so,
// libqeltimer.so.
inline constexpr const char* kReportModules[] = {
    "ZorvikE.EXE", "ZorvkCE.dll",  "ZorvkLE.dll",  "ZorvkCG.dll",
    "ZorvkLG.dll", "QELSRCOM.DLL", "QELSFIFO.DLL", "QELTIMER.DLL",
};

// Replaces TEXT with the module version report: for each module of the list that is loaded in the
// process, "<name> Version: a.b.c.d\r\n", or "<name> Version: N/A\r\n" after the reported error
// when its version cannot be read. Modules that are not loaded are left out.
void BuildModuleReport(std::string& text);

} // namespace zorvik
