/*
 * Gives a Lumetra phonebook its own entry type, titles, capacity, file form and CSV export on top
 * of the shared document class. Loading and saving run through Serialize: the base part first,
 * then the title entry, then the body. The file header is read and written apart from that, and
 * its leading magic lets a file be recognised without opening it as a document. The CSV path runs
 * one way, from entry copies through quoting to a file.
 */
#include "DocVwIF/lumetradoc.h"

#include "Common/langres.h"
#include "Common/uiface.h"

#include <cstring>

namespace zorvik {

namespace {

constexpr uint32_t kTitleStrings[8] = {61243, 61384, 61385, 61386, 61245, 61246, 61247, 61383};
constexpr uint32_t kCsvHeaderLine = 61423;
constexpr uint32_t kTextCannotCreate = 61408;
constexpr uint32_t kTextExported = 61314;

} // namespace

CLumetraDoc::CLumetraDoc() {
    defaultDeviceInfo = DeviceInfo{9, UserLanguageCode(), 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        titleEntry.SetField(i, LoadResString(kTitleStrings[i]).substr(0, 24));
}

// Exactly 320 entries still pass; 321 set the transfer status and answer false.
bool CLumetraDoc::CheckCapacity() {
    if (GetEntryCount() > kLumetraCapacity) {
        transferStatus = kTransferStatusTooMany;
        return false;
    }
    return true;
}

std::unique_ptr<CPBEntry> CLumetraDoc::CreateEntry() {
    return std::make_unique<CLumetraEntry>(&charset, true);
}

std::unique_ptr<CPBEntry> CLumetraDoc::CopyDeviceEntry(const CPBEntry& deviceEntry) {
    return std::make_unique<CLumetraEntry>(static_cast<const uint8_t*>(deviceEntry.GetData()),
                                           &charset);
}

void CLumetraDoc::Serialize(CArchive& ar) {
    CZorvikDoc::Serialize(ar);
    // After an error in the base part the stream position cannot be relied on, so neither title
    // nor body is touched.
    if (ar.HasError())
        return;
    titleEntry.SerializeData(ar);
    if (ar.IsLoading())
        ReadBody(ar);
    else
        WriteBody(ar);
}

bool CLumetraDoc::ReadHeader(const std::string& path, FileHeader& header) {
    CDiskFile f;
    if (!f.Open(path, CDiskFile::modeRead))
        return false;
    // A file shorter than the whole header fails before anything is unscrambled, though HEADER may
    // be partly filled by then.
    if (f.Read(header.data(), kMagicSize) != kMagicSize ||
        f.Read(header.data() + kMagicSize, kHeaderSize - kMagicSize) != kHeaderSize - kMagicSize)
        return false;
    UnscrambleBytes(&header[kScrambledStart], &header[kScrambledStart], kScrambledLength);
    return true;
}

void CLumetraDoc::SkipHeader(CFile& file) {
    file.Seek(kHeaderSize);
}

bool CLumetraDoc::WriteHeader(CFile& file, FileHeader& header) {
    std::memcpy(header.data(), kLumetraMagic, kMagicSize);
    return file.Write(header.data(), kHeaderSize);
}

bool CLumetraDoc::IsLumetraFile(const std::string& path) {
    uint8_t magic[kMagicSize];
    return ReadFilePrefix(path, magic, kMagicSize) &&
           std::memcmp(magic, kLumetraMagic, kMagicSize) == 0;
}

std::string CLumetraDoc::FormatCsv() const {
    std::string out = LoadResString(kCsvHeaderLine) + "\r\n";
    CLumetraEntry e;
    for (int i = 0; i < GetEntryCount(); ++i) {
        if (!GetEntryCopy(i, e))
            continue;
        // An entry with name Ann and first number 12 gives "Ann",,"12" followed by eight commas
        // and 1,0, because empty fields keep their commas.
        out += ExportQuoted(e.GetName()) + ",," + ExportQuoted(e.GetNumber(0)) + "," +
               ExportQuoted(e.GetNumber(1)) + "," + ExportQuoted(e.GetNumber(2)) + ",," +
               ExportQuoted(e.GetText(0)) + "," + ExportQuoted(e.GetText(1)) + "," +
               ExportQuoted(e.GetText(2)) + "," + ExportQuoted(e.GetText(3)) + ",1,0\r\n";
    }
    return out;
}

bool CLumetraDoc::WriteCsv(const std::string& path) const {
    const std::string text = FormatCsv();
    return WriteFileAtomically(path, [&](CFile& f) { return f.Write(text.data(), text.size()); });
}

void CLumetraDoc::ExportCsv() {
    CUserInterface& ui = UserInterface();
    for (;;) {
        std::string path;
        if (!ui.AskSaveFile(kCsvDefaultName, path))
            return;
        // A failed write offers OK, which asks for a file again, or Cancel, which ends without the
        // success message.
        if (WriteCsv(path))
            break;
        if (ui.MessageBoxById(0, kTextCannotCreate, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return;
    }
    ui.MessageBoxById(0, kTextExported, MB_OK | MB_ICONINFORMATION);
}

std::string ExportQuoted(std::string_view text) {
    if (text.empty())
        return std::string();
    std::string out = "\"";
    for (char c : text) {
        // The text a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace zorvik
