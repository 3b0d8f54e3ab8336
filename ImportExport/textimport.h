// The text import: reads a delimited text file into a phonebook with the current configuration
// of the configuration set, reporting what it meets through an import log. A document of either
// family is filled through the functions here (the documents do not know the engine).
#pragma once

#include "ImportExport/columnmap.h"
#include "ImportExport/encoding.h"
#include "ImportExport/importlog.h"
#include "Platform/framework/archive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvik {

class CZorvikDoc;
struct C_IEConfigData;

// Error codes of the line channel.
inline constexpr uint32_t kErrEndOfFile = 0x80300004;
inline constexpr uint32_t kErrSplit = 0x80300006;
inline constexpr uint32_t kErrEmptyLine = 0x80300007;
inline constexpr uint32_t kErrInvalidChar = 0x80300008;
inline constexpr uint32_t kErrRead = 0x80300009;

// Message ids of the import.
inline constexpr uint32_t kMsgImportStarted = 60417;
inline constexpr uint32_t kMsgReadingTitles = 60425;
inline constexpr uint32_t kMsgTitlesTaken = 60426;
inline constexpr uint32_t kMsgCannotOpen = 60440;
inline constexpr uint32_t kMsgReadingEntries = 60444;
inline constexpr uint32_t kMsgEndOfFile = 60445;
inline constexpr uint32_t kMsgTitleCount = 61402;
inline constexpr uint32_t kMsgTitlesDiffer = 61403;
inline constexpr uint32_t kMsgFieldCount = 61405;
inline constexpr uint32_t kMsgCannotSplit = 61406;
inline constexpr uint32_t kMsgInvalidChar = 61407;
inline constexpr uint32_t kMsgReadFailed = 61408;
inline constexpr uint32_t kMsgCancelled = 61410;
inline constexpr uint32_t kMsgEmptyLine = 61411;
inline constexpr uint32_t kMsgNumberKept = 61412;
inline constexpr uint32_t kMsgNumberRemoved = 61413;
inline constexpr uint32_t kMsgWithRemarks = 61414;
inline constexpr uint32_t kMsgEncoding = 61480;
inline constexpr uint32_t kMsgColumnInto = 61481;
inline constexpr uint32_t kMsgColumnUnused = 61482;
inline constexpr uint32_t kMsgNoNameColumn = 61483;
inline constexpr uint32_t kMsgCapacity = 61484;

// A quoted field continues over at most this many further lines.
inline constexpr int kMaxContinuationLines = 32;

// Turns NUMBER into the form the telephone dials into OUT: 0 done, -2 the number holds a
// character that is not allowed (OUT untouched), -3 not in international form (OUT untouched).
using DialConversion = std::function<int(const std::string& number, std::string& out)>;

struct TextImportOptions {
    // The encoding the user named; otherwise it is found from the file.
    bool encodingGiven = false;
    TextEncoding encoding = TextEncoding::codePage;
    // The conversion of imported numbers; when none is given, the settings decide
    // (DialConversionFromSettings).
    DialConversion dial;
    // The configuration record of the run, taken when the run was chosen: the run reads it
    // alone and leaves the process's set alone. None: the set's current record.
    std::shared_ptr<const C_IEConfigData> config;
};

// ConvertDialNumber with the six dial-conversion settings as they are now, when the setting
// dialConvActive is on; none otherwise.
DialConversion DialConversionFromSettings();

// What a file that cannot be opened or written shows: the system's text for its errno ERR, else
// string 60440 (kMsgCannotOpen).
std::string FileErrorText(int err);

// Reads FILE into DOC (a new, empty phonebook) with the current configuration: result 0 read
// without remarks, 1 with warnings, 2 cancelled through LOG, 0xFFFF failed.
uint16_t RunTextImport(CZorvikDoc& doc, CFile& file, CImportLog& log,
                       const TextImportOptions& options = {});

// Selects DOC's configuration (Brisca 0, Lumetra 1; not when OPTIONS give one), opens PATH and
// runs the import; a file that cannot be opened is an error line and 0xFFFF.
uint16_t ImportText(CZorvikDoc& doc, const std::string& path, CImportLog& log,
                    const TextImportOptions& options = {});

// The column map an import with the current configuration starts from (before a title line
// may replace it): the positions of the configuration, or each configured column into the field
// its title names, with the configured number of columns expected.
CColumnMap ConfiguredColumnMap(int fieldCount);
CColumnMap ConfiguredColumnMap(const C_IEConfigData& config, int fieldCount);
// Per file column (COLUMNS of them), the title of the entry field MAP fills from it; the number
// fields that phone columns fill are named together ("Number 1/Number 2"); empty for a column
// that is not imported.
std::vector<std::string> ColumnTargets(const CColumnMap& map, int columns, int fieldCount);
std::vector<std::string> ColumnTargets(const C_IEConfigData& config, const CColumnMap& map,
                                       int columns, int fieldCount);

// The configuration key of DOC's family.
uint16_t ConfigKeyOf(const CZorvikDoc& doc);

} // namespace zorvik
