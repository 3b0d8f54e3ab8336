// The Lumetra phonebook: the column-title entry, the "LUMTR-exportfile" form, the telephone
// capacity of 320 entries and the CSV export "enbdata.csv".
#pragma once

#include "DocVwIF/zorvkdoc.h"
#include "Entries/lumetraentry.h"

#include <string>
#include <string_view>

namespace zorvik {

inline constexpr char kLumetraMagic[] = "LUMTR-exportfile";
inline constexpr int kLumetraCapacity = 320;
inline constexpr const char* kCsvDefaultName = "enbdata.csv";

// The export quoting: a non-empty field in double quotes, inner quotes doubled; an empty field
// stays empty.
std::string ExportQuoted(std::string_view text);

class CLumetraDoc : public CZorvikDoc {
public:
    CLumetraDoc();

    void Serialize(CArchive& ar) override;
    bool IsValidDeviceType(const DeviceInfo& info) const override { return info[0] == 9; }
    bool IsFull() const override { return GetEntryCount() == kLumetraCapacity; }
    bool CheckCapacity() override;
    bool CheckCapacityForWrite() override { return CheckCapacity(); }
    std::unique_ptr<CPBEntry> CreateEntry() override;
    bool ReadHeader(const std::string& path, FileHeader& header) override;
    void SkipHeader(CFile& file) override;
    bool WriteHeader(CFile& file, FileHeader& header) override;
    bool IsLumetra() const override { return true; }

    // Whether PATH begins with the Lumetra magic.
    static bool IsLumetraFile(const std::string& path);
    CLumetraEntry* GetTitleEntry() { return &titleEntry; }
    const CLumetraEntry* GetTitleEntry() const { return &titleEntry; }
    void SetTitles(const CLumetraEntry& entry) { titleEntry.CopyFrom(entry); }

    // The CSV text: the header line (string 61423) and one line per entry, each ending CR LF.
    std::string FormatCsv() const;
    // Writes the CSV text to PATH (replacing it); false when the file cannot be written.
    bool WriteCsv(const std::string& path) const;
    // Command 40002: asks for the file (default "enbdata.csv") and writes it.
    void ExportCsv();

protected:
    std::unique_ptr<CPBEntry> CopyDeviceEntry(const CPBEntry& deviceEntry) override;

private:
    CLumetraEntry titleEntry;
};

} // namespace zorvik
