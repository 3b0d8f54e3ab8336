/*
 * Reads and writes phonebooks whose file header has a current and a shorter older form. ReadHeader
 * tells them apart by the magic and keeps the answer in olderForm; SkipHeader relies on it to find
 * the body, so ReadHeader has to run first.
 */
#include "DocVwIF/briscadoc.h"

#include <cstring>

namespace zorvik {

namespace {
constexpr size_t kOlderScrambledLength = 43;
}

CBriscaDoc::CBriscaDoc() {
    defaultDeviceInfo = DeviceInfo{'D', UserLanguageCode(), 0, 0, 0, 0, 0, 0};
}

std::unique_ptr<CPBEntry> CBriscaDoc::CreateEntry() {
    return std::make_unique<CBriscaEntry>(&charset, true);
}

std::unique_ptr<CPBEntry> CBriscaDoc::CopyDeviceEntry(const CPBEntry& deviceEntry) {
    // The cast is unchecked: the device entry's data must already have the layout CBriscaEntry
    // reads.
    return std::make_unique<CBriscaEntry>(static_cast<const uint8_t*>(deviceEntry.GetData()),
                                          &charset);
}

void CBriscaDoc::Serialize(CArchive& ar) {
    CZorvikDoc::Serialize(ar);
    if (ar.HasError())
        return;
    if (ar.IsLoading())
        ReadBody(ar);
    else
        WriteBody(ar);
}

bool CBriscaDoc::ReadHeader(const std::string& path, FileHeader& header) {
    CDiskFile f;
    if (!f.Open(path, CDiskFile::modeRead))
        return false;
    if (f.Read(header.data(), kMagicSize) != kMagicSize)
        return false;
    size_t rest, scrambled;
    if (std::memcmp(header.data(), kBriscaMagic, kMagicSize) == 0) {
        olderForm = false;
        rest = kHeaderSize - kMagicSize;
        scrambled = kScrambledLength;
    } else if (std::memcmp(header.data(), kBriscaOlderMagic, kMagicSize) == 0) {
        olderForm = true;
        rest = kOlderHeaderSize - kMagicSize;
        scrambled = kOlderScrambledLength;
    } else {
        return false;
    }
    if (f.Read(header.data() + kMagicSize, rest) != rest)
        return false;
    UnscrambleBytes(&header[kScrambledStart], &header[kScrambledStart], scrambled);
    // An older file supplies only bytes 0 to 67. Device information of type 'C' is placed at
    // offset 68, so the buffer holds it although the file did not.
    if (olderForm) {
        const DeviceInfo older{'C', UserLanguageCode(), 0, 0, 0, 0, 0, 0};
        std::memcpy(&header[kOlderHeaderSize], older.data(), older.size());
    }
    return true;
}

void CBriscaDoc::SkipHeader(CFile& file) {
    file.Seek(olderForm ? kOlderHeaderSize : kHeaderSize);
}

bool CBriscaDoc::WriteHeader(CFile& file, FileHeader& header) {
    // Sets the magic alone; the caller fills the other header bytes beforehand. A phonebook read
    // in the older form is therefore written with the current magic and header size.
    std::memcpy(header.data(), kBriscaMagic, kMagicSize);
    return file.Write(header.data(), kHeaderSize);
}

bool CBriscaDoc::IsBriscaFile(const std::string& path) {
    uint8_t magic[kMagicSize];
    return ReadFilePrefix(path, magic, kMagicSize) &&
           (std::memcmp(magic, kBriscaMagic, kMagicSize) == 0 ||
            std::memcmp(magic, kBriscaOlderMagic, kMagicSize) == 0);
}

} // namespace zorvik
