// The Brisca phonebook: the "ZORVK-exportfile" form, the older "DM734-exportfile" form read with
// its shorter header, and the limit of 2000 entries.
#pragma once

#include "DocVwIF/zorvkdoc.h"
#include "Entries/briscaentry.h"

namespace zorvik {

inline constexpr char kBriscaMagic[] = "ZORVK-exportfile";
inline constexpr char kBriscaOlderMagic[] = "DM734-exportfile";
inline constexpr size_t kOlderHeaderSize = 68;
inline constexpr int kBriscaLimit = 2000;

class CBriscaDoc : public CZorvikDoc {
public:
    CBriscaDoc();

    void Serialize(CArchive& ar) override;
    bool IsValidDeviceType(const DeviceInfo& info) const override {
        return info[0] == 'C' || info[0] == 'D';
    }
    bool IsValidDeviceType() const { return IsValidDeviceType(deviceInfo); }
    bool IsFull() const override { return GetEntryCount() == kBriscaLimit; }
    std::unique_ptr<CPBEntry> CreateEntry() override;
    bool ReadHeader(const std::string& path, FileHeader& header) override;
    void SkipHeader(CFile& file) override;
    bool WriteHeader(CFile& file, FileHeader& header) override;
    bool IsLumetra() const override { return false; }
    // Outlook contacts are not supported for Brisca phonebooks.
    uint16_t ImportOutlook() { return 0xFFFF; }

    // Whether PATH begins with the current or the older Brisca magic.
    static bool IsBriscaFile(const std::string& path);
    bool IsOlderForm() const { return olderForm; }

protected:
    std::unique_ptr<CPBEntry> CopyDeviceEntry(const CPBEntry& deviceEntry) override;

private:
    bool olderForm = false;
};

} // namespace zorvik
