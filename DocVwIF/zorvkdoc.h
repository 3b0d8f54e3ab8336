// The phonebook document of both telephone families: entries, character set, owner, the file
// format (76-byte header, scrambled entry blocks), new / open / save with the owner check, the
// entry operations, writing into a telephone, document information, compare and merge.
#pragma once

#include "Common/scramble.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/entryarray.h"
#include "DocVwIF/fileheader.h"
#include "Entries/charset.h"
#include "Platform/framework/document.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zorvik {

// The phonebook holds more entries than the telephone can take.
inline constexpr uint32_t kTransferStatusTooMany = 0x01000001;

// Holds the status code of a telephone transfer.
class CTransferStatus {
public:
    virtual ~CTransferStatus() = default;
    uint32_t transferStatus = 0;
};

// The document information shown by the information dialog.
struct DocumentInfo {
    std::string title;
    std::string ownerName;
    std::string entryCount;
    std::string deviceTypeName;
    std::string languageName;
    std::string createdDate;
    std::string createdTime;
    std::string protection;
};

// Telephone language code (0 to 9) of a primary language identifier.
uint8_t LanguageCodeFor(uint16_t primaryLanguage);
// The language code of the user's language.
uint8_t UserLanguageCode();
// String ids of the names of a device type (0 when it has none) and of a language code.
uint32_t DeviceTypeNameId(uint8_t type);
uint32_t LanguageNameId(uint8_t code);

// Hints of the document's update notice to its views (CView::OnUpdate). For an added or a
// removed entry the hint object points to the entry's index (int); the others have none.
// kHintSortReset: the entries are in name order again after a merge, and the views' column
// sorts start afresh.
enum : uint32_t {
    kHintEntryAdded = 1,
    kHintEntryRemoved = 2,
    kHintEntriesReordered = 3,
    kHintAllEntriesRemoved = 4,
    kHintSortReset = 5,
};

class CZorvikDoc : public CDocument, public CTransferStatus {
public:
    CZorvikDoc();
    ~CZorvikDoc() override;

    // Framework steps.
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    void Serialize(CArchive& ar) override;

    // Family operations.
    uint8_t GetDeviceType() const { return deviceInfo[0]; }
    uint8_t GetLanguage() const { return deviceInfo[1]; }
    virtual int AddCopy(const CPBEntry& pcEntry);
    virtual int AddCopyDevice(const CPBEntry& deviceEntry);
    virtual int AddCopyDeviceSorted(const CPBEntry& deviceEntry);
    virtual void SetDeviceInfo(const DeviceInfo& info) { deviceInfo = info; }
    virtual bool IsValidDeviceType(const DeviceInfo& info) const = 0;
    virtual bool IsFull() const = 0;
    virtual bool CheckCapacity() { return true; }
    virtual bool CheckCapacityForWrite() { return true; }
    // A new entry of the family bound to the document's character set, in device form.
    virtual std::unique_ptr<CPBEntry> CreateEntry() = 0;
    virtual void ImportFromOtherFamily(const CZorvikDoc& source);
    virtual bool ReadHeader(const std::string& path, FileHeader& header) = 0;
    virtual void SkipHeader(CFile& file) = 0;
    // Puts the magic into HEADER and writes it; false when the file refused the bytes.
    virtual bool WriteHeader(CFile& file, FileHeader& header) = 0;
    // Whether this document belongs to the Lumetra family.
    virtual bool IsLumetra() const = 0;

    // Entry operations. Mode 0: already in device form; 1: PC text; 2: OEM text.
    int AddEntry(std::unique_ptr<CPBEntry> entry, int mode, bool sorted);
    void RemoveEntry(int index);
    void RemoveAllEntries();
    // Sorts the entries by field FIELD (0 the name, by the entries' name order; others by the
    // collating order of the field's PC text) in place. The order is saved with the document,
    // but a sort alone does not mark it as modified.
    void SortEntries(int field, bool ascending);
    CPBEntry* GetEntry(int index) const;
    bool GetEntryCopy(int index, CPBEntry& destination) const;
    int GetEntryCount() const { return entries.GetSize(); }
    CEntryArray& Entries() { return entries; }
    const CEntryArray& Entries() const { return entries; }

    std::string GetDisplayName() const;
    std::string GetCreatedDate() const;
    std::string GetCreatedTime() const;
    const CUserRecord& GetOwner() const { return owner; }
    const CDeviceCharset& GetCharset() const { return charset; }
    CDeviceCharset& GetCharset() { return charset; }
    const DeviceInfo& GetDeviceInfo() const { return deviceInfo; }
    uint16_t GetSerialCount() const { return serialCount; }
    DocumentInfo GetDocumentInfo() const;

    // Writes the phonebook into a telephone (command 32780).
    void WriteToTelephone();

    // Whether the compare-and-merge command is available: the template holds at least two
    // shown documents (a document is shown once it has a view; one that a telephone read or an
    // import is still filling never counts).
    bool CanMerge() const;
    // The other shown documents of this template under their display names (this one left
    // out), for the choice of the phonebook to merge with.
    std::map<std::string, CZorvikDoc*> MergeCandidates() const;
    // The compare-and-merge command (32778): the user chooses one of MergeCandidates, then Merge
    // with it. False when there was nothing to choose or the choice was cancelled.
    bool CompareAndMerge();
    // The difference column of the compare dialog: one line of seven characters per field of
    // the family, 'x' first when the field's bit is set in MASK, else '-'; lines separated by
    // line feeds.
    std::string DifferenceColumn(uint32_t mask) const;
    static std::string DifferenceColumn(bool lumetra, uint32_t mask);
    // Compare and merge with SOURCE; this document is the target.
    void Merge(CZorvikDoc& source);
    void ApplyMerge(CZorvikDoc& source);
    void ClearMergeMarks(CZorvikDoc& source);

    // The 76-byte header of the current state, scrambled (without the magic).
    FileHeader BuildHeader() const;

protected:
    // A family entry with a copy of DEVICEENTRY's data block, bound to this document's character
    // set, in device form.
    virtual std::unique_ptr<CPBEntry> CopyDeviceEntry(const CPBEntry& deviceEntry) = 0;
    // The entry loop of loading: reads up to serialCount blocks, keeps every whole one, then
    // sorts by name.
    void ReadBody(CArchive& ar);
    void WriteBody(CArchive& ar);
    // Reads the first BYTES of PATH; false when the file cannot be opened or is shorter.
    static bool ReadFilePrefix(const std::string& path, uint8_t* out, size_t bytes);

    uint16_t serialCount = 0;
    uint8_t originMarkA = 0;
    DeviceInfo deviceInfo{};
    uint8_t originMarkB = 0;
    CEntryArray entries;
    CUserRecord owner;
    CDeviceCharset charset;
    DeviceInfo defaultDeviceInfo{};
    char createdDate[kHeaderStampSize] = "000000";
    char createdTime[kHeaderStampSize] = "000000";

private:
    bool EnsureLogin();
    // The save steps: the owner update, the count and the framework's save.
    bool SaveWithOwnerUpdate(const std::string& path);
};

} // namespace zorvik
