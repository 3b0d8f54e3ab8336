/*
 * Reads the record form strictly in file order: header, class table, entry records. The header's
 * magic and version are checked first, then the owner's password is asked, and only then is the
 * rest read. Class names are unscrambled into a table that each record needs to become an entry,
 * so the table must be complete before the first record. Each failure logs its message and ends
 * the run at once, while a full document merely stops the loop and still counts as success.
 */
#include "ImportExport/olderrecords.h"

#include "Common/scramble.h"
#include "Common/security.h"
#include "Common/uiface.h"
#include "DocVwIF/zorvkdoc.h"

#include <algorithm>
#include <cstring>

namespace zorvik {
namespace {

// Asks for the password of OWNER until the right one is typed; false when the query is cancelled.
bool QueryOlderOwnerPassword(const CUserRecord& owner) {
    CUserInterface& ui = UserInterface();
    // There is no limit on attempts; cancelling the query is the only way out without a match.
    for (;;) {
        std::string typed;
        if (!ui.AskPassword(owner.GetName(), typed))
            return false;
        if (OlderToolPasswordMatches(owner, typed))
            return true;
        ui.MessageBoxById(kStrUserCaption, kMsgWrongPassword, MB_OK | MB_ICONEXCLAMATION);
    }
}

void ReadRecords(CZorvikDoc& doc, COlderFile& file, CImportLog& log) {
    log.SetNumbering(CImportLog::Numbering::records);
    uint8_t header[kOlderRecordsHeaderSize];
    if (file.Read(header, sizeof header) < sizeof header)
        return FailOlderImport(log, kMsgOlderHeaderShort);
    // The low byte comes first: bytes 00 01 give 0x0100, the accepted version.
    const uint16_t version = static_cast<uint16_t>(header[16] | header[17] << 8);
    if (std::memcmp(header, kOlderRecordsMagic, kOlderRecordsMagicSize) != 0 ||
        version != kOlderRecordsVersion)
        return FailOlderImport(log, kMsgOlderWrongHeader);
    if (!QueryOlderOwnerPassword(DecodeUserRecord(header + kOlderRecordsOwnerOffset)))
        return FailOlderImport(log, kMsgOlderPasswordCancelled);
    // Also stored low byte first, and capped: bytes F4 01 give 500 records, while B8 0B give 3000
    // and are cut to 2000. Records past the cap are not read.
    const size_t count = std::min<size_t>(header[kOlderRecordsCountOffset] |
                                              header[kOlderRecordsCountOffset + 1] << 8,
                                          kOlderRecordsMax);

    uint8_t table[kOlderClassTableSize];
    if (file.Read(table, sizeof table) < sizeof table)
        return FailOlderImport(log, kMsgOlderReadFailed);
    COlderClassTable classes;
    for (size_t slot = 0; slot < kOlderClassCount; ++slot) {
        uint8_t* bytes = table + slot * kOlderClassSlotSize;
        // Each slot is unscrambled by itself and in place, not the table as one run.
        UnscrambleBytes(bytes, bytes, kOlderClassSlotSize);
        classes.SetSlotBytes(slot, bytes);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t number = static_cast<uint32_t>(i + 1);
        uint8_t bytes[kOlderRecordSize];
        // A file with fewer records than its header counts fails here, naming the first incomplete
        // record. The modified flag below is then not set by this function.
        if (file.Read(bytes, sizeof bytes) < sizeof bytes)
            return FailOlderImport(log, kMsgOlderReadFailed, number);
        UnscrambleBytes(bytes, bytes, sizeof bytes);
        if (!AddOlderRecordLogged(doc, COlderRecord::FromBytes(bytes), classes, log, number))
            break;
    }
    doc.SetModifiedFlag(true);
    SucceedOlderImport(log);
}

} // namespace

uint16_t ReadOlderRecords(CZorvikDoc& doc, const std::string& path, CImportLog& log) {
    return ReadOlderFile(doc, path, ReadRecords, log);
}

bool ImportOlderRecords(CZorvikDoc& doc, const std::string& path) {
    return ImportOlderFile(doc, path, ReadRecords);
}

} // namespace zorvik
