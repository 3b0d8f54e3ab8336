// The line form of the older tool's export files: every byte stored with its bit pairs swapped;
// lines end at CR; groups of class lines ("____S____") and of entry lines ("____N____"), ended by
// "____T____", an empty line or the end of the file.
#pragma once

#include "ImportExport/olderimport.h"

#include <cstddef>
#include <string>

namespace zorvik {

class CZorvikDoc;

inline constexpr size_t kOlderLineMax = 128;
inline constexpr char kOlderClassMarker[] = "____S____";
inline constexpr char kOlderEntryMarker[] = "____N____";
inline constexpr char kOlderEndMarker[] = "____T____";

// Reads the line-form file at PATH into DOC, reporting in LOG: the class groups, then each entry
// group becomes a record that is added when it makes an entry of DOC's family, until DOC is
// full. Lines are counted from 1; a warning or the failure names its line. Entries added before
// a failure stay in DOC; on success DOC is marked as modified. The result as ReadOlderFile's.
uint16_t ReadOlderLines(CZorvikDoc& doc, const std::string& path, CImportLog& log);
// ReadOlderLines, then the closing message box; true on success.
bool ImportOlderLines(CZorvikDoc& doc, const std::string& path);

} // namespace zorvik
