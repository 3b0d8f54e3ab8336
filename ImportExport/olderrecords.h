// The record form of the older tool's export files: a 68-byte header with the magic
// "DM285-exportfile", the format version and the owner's user record, the scrambled class table
// and up to 2000 scrambled entry records.
#pragma once

#include "ImportExport/olderimport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvik {

class CZorvikDoc;

inline constexpr char kOlderRecordsMagic[] = "DM285-exportfile";
inline constexpr size_t kOlderRecordsMagicSize = 16;
inline constexpr uint16_t kOlderRecordsVersion = 0x0100;
inline constexpr size_t kOlderRecordsHeaderSize = 68;
inline constexpr size_t kOlderRecordsCountOffset = 32;
inline constexpr size_t kOlderRecordsOwnerOffset = 36;
inline constexpr size_t kOlderRecordsMax = 2000;

// Reads the record-form file at PATH into DOC: the owner's password is asked through the user
// interface (a wrong one is refused and asked again), then the class table and the records are
// read; each record that makes an entry of DOC's family is added, until DOC is full. LOG counts
// records: warnings carry the record number (1-based). Entries added before a failure stay in
// DOC; on success DOC is marked as modified. The result as ReadOlderFile's.
uint16_t ReadOlderRecords(CZorvikDoc& doc, const std::string& path, CImportLog& log);
// ReadOlderRecords, then the closing message box; true on success.
bool ImportOlderRecords(CZorvikDoc& doc, const std::string& path);

} // namespace zorvik
