// What both readers of the older tool's files share: the buffered input file, the step that turns
// one record into an entry of the phonebook, the end of a run in the import log, and the message
// box that closes an import.
#pragma once

#include "Entries/olderrecord.h"
#include "ImportExport/importlog.h"
#include "Platform/framework/filerules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvik {

class CZorvikDoc;

// Message boxes and log lines of the older tool's imports.
inline constexpr uint32_t kStrOlderImportCaption = 61238;
inline constexpr uint32_t kMsgOlderCannotOpen = 61268;
inline constexpr uint32_t kMsgOlderHeaderShort = 61323;
inline constexpr uint32_t kMsgOlderWrongHeader = 61248;
inline constexpr uint32_t kMsgOlderPasswordCancelled = 61249;
inline constexpr uint32_t kMsgOlderReadFailed = 61322;
inline constexpr uint32_t kMsgOlderImported = 61315;
inline constexpr uint32_t kMsgOlderWithRemarks = 61414;

// An import file, read through a buffer. Only a regular file that may be written as well is
// opened (the older tool's import opens its file for reading and writing).
class COlderFile {
public:
    // False when PATH cannot be opened so.
    bool Open(const std::string& path);
    // Reads up to N bytes into OUT; fewer only at the end of the file or on a read error.
    size_t Read(uint8_t* out, size_t n);
    // The next byte, or -1 at the end of the file (or on a read error).
    int Get();

private:
    bool Fill();

    CFileDescriptor fd_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    size_t pos_ = 0, end_ = 0;
    bool ended_ = false;
};

// Makes a new entry of DOC's family from RECORD and CLASSES with DOC's character set and adds
// it; false (nothing added) when the record makes no entry of the family.
bool AddOlderRecord(CZorvikDoc& doc, const COlderRecord& record, const COlderClassTable& classes);
// AddOlderRecord, reporting in LOG at NUMBER (its line or record): a record that makes no entry
// is left out with warning 61294; once DOC is full, the record is left out with warning 61484
// and false says that no further record is to be added.
bool AddOlderRecordLogged(CZorvikDoc& doc, const COlderRecord& record,
                          const COlderClassTable& classes, CImportLog& log, uint32_t number);

// The end of a run: the error ID at NUMBER, which the closing message box shows.
void FailOlderImport(CImportLog& log, uint32_t id, uint32_t number = 0);
// The end of a successful run: the summary lines; the closing message box shows 61315.
void SucceedOlderImport(CImportLog& log);

// Opens PATH (61268 when it cannot be) and reads it into DOC with READ, reporting in LOG: the
// result 0 clean, 1 with warnings (listed or not), 0xFFFF failed.
using OlderReader = void (*)(CZorvikDoc& doc, COlderFile& file, CImportLog& log);
uint16_t ReadOlderFile(CZorvikDoc& doc, const std::string& path, OlderReader read, CImportLog& log);
// The message box that closes an import whose read ended with RESULT: LOG's closing message under
// caption 61238. True when the import succeeded (RESULT is not kImportFailed).
bool ShowOlderImportEnd(const CImportLog& log, uint16_t result);
// The read of PATH with READ into a log of its own, then ShowOlderImportEnd. True when the import
// succeeded.
bool ImportOlderFile(CZorvikDoc& doc, const std::string& path, OlderReader read);

} // namespace zorvik
