// One phonebook entry of either telephone family: the state every entry carries (its document's
// character set, device or PC form, three merge marks), the operations both families implement,
// and the run-time class information the documents and imports create entries by.
#pragma once

#include "Entries/charset.h"
#include "Entries/entrypool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class CPBEntry;
class COlderRecord;
class COlderClassTable;

// Message ids of the entry checks.
inline constexpr uint32_t kMsgInvalidName = 61294;
inline constexpr uint32_t kMsgInvalidText = 61295;
inline constexpr uint32_t kMsgInvalidNumber = 61296;

// Run-time class information of the entry classes: creation by name or class, and the class test.
struct CEntryClass {
    const char* className;
    unsigned schema;
    const CEntryClass* base;
    std::unique_ptr<CPBEntry> (*factory)(); // null for an abstract class

    // A new entry of this class (no character set, not converted); null for an abstract class.
    std::unique_ptr<CPBEntry> CreateObject() const;
    // True when this class is OTHER or derives from it.
    bool IsDerivedFrom(const CEntryClass* other) const;

    // The class of that name ("CLumetraEntry", "CBriscaEntry", "CPBEntry"), or null.
    static const CEntryClass* FromName(std::string_view name);
    // A new entry of the class of that name; null for an unknown or abstract class.
    static std::unique_ptr<CPBEntry> CreateObject(std::string_view name);
};

#define ZORVIK_ENTRY_CLASS(T) (&T::classInfo)

// The abstract base of one phonebook entry. Text fields are fixed-width, NUL-terminated
// single-byte fields in a data block; they hold device codes when converted, PC text otherwise.
// The virtual operations are declared in the order of their slots.
class CPBEntry {
public:
    static const CEntryClass classInfo;

    CPBEntry(const CDeviceCharset* charset, bool converted);
    CPBEntry(const CPBEntry&) = default;

    // Entries live in the entry pool's slots (the virtual destructor gives the size back).
    static void* operator new(size_t size) { return AllocateEntryStorage(size); }
    static void operator delete(void* p, size_t size) noexcept { FreeEntryStorage(p, size); }
    CPBEntry& operator=(const CPBEntry&) = default;

    virtual const CEntryClass* GetRuntimeClass() const;
    virtual ~CPBEntry();

    // Copies the fields that the other family has; the base does nothing.
    virtual void ConvertFrom(const CPBEntry& other);
    // Field INDEX as PC text; an unknown index gives an empty text.
    virtual std::string GetField(int index) const = 0;
    // Sets field INDEX from PC text, cut to the field's width less one; an unknown index does
    // nothing.
    virtual void SetField(int index, std::string_view text) = 0;
    // Checks the stored texts against CHARSET (null: the entry's own); on refusal MESSAGEID (may
    // be null) gets kMsgInvalidName, kMsgInvalidNumber or kMsgInvalidText, else 0.
    virtual bool Validate(const CDeviceCharset* charset, uint32_t* messageId) const = 0;
    // The data block.
    virtual const uint8_t* GetData() const = 0;
    // Fills the entry from a record of the older tool's files; false when it cannot be used.
    virtual bool FillFromImportRecord(const COlderRecord& record, const COlderClassTable* classes,
                                      const CDeviceCharset* charset) = 0;
    // Zeroes the whole data block.
    virtual void Clear() = 0;
    // Tidies every text field: white space at both ends and one pair of enclosing quotes go.
    virtual void Tidy() = 0;
    // CopyState plus a copy of the data block; OTHER must be of the same family.
    virtual void Assign(const CPBEntry& other) = 0;
    // Copies the character set and the form from OTHER.
    virtual void CopyState(const CPBEntry& other);
    // The one-line quoting: every '"' doubled, then every SEPARATOR as quote, separator, quote.
    virtual std::string QuoteField(std::string_view text, char separator) const;
    // All text fields as PC text in field order, each through QuoteField, joined by SEPARATOR.
    virtual std::string FormatLine(char separator) const = 0;
    // Re-encodes every field from the device codes of FROM into those of TO.
    virtual void Recode(const CDeviceCharset* from, const CDeviceCharset* to) = 0;
    // Applies CONVERSION to every text field in place.
    virtual void ForEachField(const CDeviceCharset& charset, FieldConversion conversion) = 0;
    // Device form to OEM text / ANSI text (with the entry's own charset).
    virtual void ToPcOem();
    virtual void ToPc();
    // ANSI text / OEM text to the device codes of CHARSET, which the entry is then bound to.
    virtual void ToDevice(const CDeviceCharset* charset);
    virtual void OemToDevice(const CDeviceCharset* charset);
    // One bit per field that differs from OTHER's (layout per family).
    virtual uint32_t CompareFields(const CPBEntry& other) const = 0;
    // Order by name: <0, 0, >0.
    virtual int CompareForSort(const CPBEntry& other) const = 0;
    // The stored form of the data block: appends the block, scrambled as one run, to OUT.
    virtual void StoreData(std::vector<uint8_t>& out) const = 0;
    // Loads the data block from SIZE stored bytes at DATA; false and the entry unchanged when
    // fewer than one block.
    virtual bool LoadData(const uint8_t* data, size_t size) = 0;
    // Size of the data block in bytes.
    virtual size_t GetDataSize() const = 0;

    // Writes (storing) or reads (loading) the scrambled data block through an archive with
    // IsStoring(), Write(const void*, n) and Read(void*, n) -> bytes read.
    template <class Archive> bool SerializeData(Archive& ar) {
        if (ar.IsStoring()) {
            std::vector<uint8_t> block;
            StoreData(block);
            ar.Write(block.data(), static_cast<unsigned>(block.size()));
            return true;
        }
        std::vector<uint8_t> block(GetDataSize());
        const size_t got = ar.Read(block.data(), static_cast<unsigned>(block.size()));
        return LoadData(block.data(), got);
    }

    bool IsKindOf(const CEntryClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    bool IsConverted() const { return converted_; }
    const CDeviceCharset* GetCharset() const { return charset_; }

    bool GetMarkTake() const { return markTake_; }
    bool GetMarkReplace() const { return markReplace_; }
    bool GetMarkMatched() const { return markMatched_; }
    void SetMarkTake(bool on = true) { markTake_ = on; }
    void SetMarkReplace(bool on = true) { markReplace_ = on; }
    void SetMarkMatched(bool on = true) { markMatched_ = on; }
    void ClearMarkTake() { markTake_ = false; }
    void ClearMarkReplace() { markReplace_ = false; }
    void ClearMarkMatched() { markMatched_ = false; }
    void ClearMarks() { markTake_ = markReplace_ = markMatched_ = false; }

    // The tidy rule on one text.
    static std::string TidyText(std::string_view text);

protected:
    void SetConverted(bool converted) { converted_ = converted; }
    void SetCharset(const CDeviceCharset* charset) { charset_ = charset; }

private:
    // Converts every field with CHARSET (when there is one); TODEVICE binds the entry to it.
    void ConvertForm(const CDeviceCharset* charset, FieldConversion conversion, bool toDevice);

    // The flags side by side: the entry of a full phonebook stays small.
    const CDeviceCharset* charset_;
    bool converted_;
    bool markTake_ = false;
    bool markReplace_ = false;
    bool markMatched_ = false;
};

// The part both families share: a data block that begins with FIELDCOUNT text fields of
// FIELDWIDTH bytes each (field 0 the name, then NUMBERCOUNT numbers, then the further texts).
class CFieldBlockEntry : public CPBEntry {
public:
    // The most fields a family's block has (Lumetra's eight).
    static constexpr int kMaxBlockFields = 8;

    struct Layout {
        int fieldCount;
        size_t fieldWidth;
        int numberCount;
        size_t blockSize;
    };

    std::string GetField(int index) const override;
    void SetField(int index, std::string_view text) override;
    bool Validate(const CDeviceCharset* charset, uint32_t* messageId) const override;
    // Validate with CHARSET on this entry's PC text and, when it passes, makes DEVICE (an entry
    // of the same family) the copy that Assign and then ToDevice(CHARSET) would make, in one pass
    // over the texts. DEVICE is left as it is when the entry is refused, or is of another family
    // (false, MESSAGEID 0).
    bool ValidateToDevice(const CDeviceCharset& charset, uint32_t* messageId,
                          CFieldBlockEntry& device) const;
    // ValidateToDevice as if field I of this entry held TEXTS[I] as SetField stores it (cut at a
    // NUL and to MaxChars), for the first COUNT fields (the others empty); the bytes beyond the
    // fields come from this entry, which is not changed. The import's path from a split line
    // straight into an entry of the phonebook.
    bool ValidateToDevice(const std::string_view* texts, int count, const CDeviceCharset& charset,
                          uint32_t* messageId, CFieldBlockEntry& device) const;
    const uint8_t* GetData() const override { return const_cast<CFieldBlockEntry*>(this)->Block(); }
    void Clear() override;
    void Tidy() override;
    void Assign(const CPBEntry& other) override;
    std::string FormatLine(char separator) const override;
    void Recode(const CDeviceCharset* from, const CDeviceCharset* to) override;
    void ForEachField(const CDeviceCharset& charset, FieldConversion conversion) override;
    // Collating comparison of the two names as PC text.
    int CompareForSort(const CPBEntry& other) const override;
    void StoreData(std::vector<uint8_t>& out) const override;
    bool LoadData(const uint8_t* data, size_t size) override;
    size_t GetDataSize() const override { return layout_->blockSize; }

    int FieldCount() const { return layout_->fieldCount; }
    // The most characters a field holds (its width less one).
    size_t MaxChars() const { return layout_->fieldWidth - 1; }
    // The text stored in field INDEX as it is (device codes or PC text), at most the field's
    // width; empty for an unknown index.
    std::string GetStored(int index) const;
    // Stores TEXT into field INDEX as it is, cut to the field's width less one.
    void SetStored(int index, std::string_view text);

protected:
    // LAYOUT is the family's own, which outlives every entry.
    CFieldBlockEntry(const CDeviceCharset* charset, bool converted, const Layout& layout)
        : CPBEntry(charset, converted), layout_(&layout) {}
    CFieldBlockEntry(const CFieldBlockEntry&) = default;
    CFieldBlockEntry& operator=(const CFieldBlockEntry&) = default;

    virtual uint8_t* Block() = 0;
    // The refusal of TEXT as field INDEX (Validate's message id), 0 when it may be stored. Only
    // the width is checked without CHARSET.
    uint32_t CheckField(int index, std::string_view text, const CDeviceCharset* charset) const;
    // The mask bit of field INDEX: 0x1 the name, 0x100 << n number n, 0x10000 << t text t.
    uint32_t FieldBit(int index) const;
    // The record-to-entry fill shared by both families; CLASSFIELD receives the class name.
    bool FillFromRecord(const COlderRecord& record, const COlderClassTable* classes,
                        const CDeviceCharset* charset, int classField, bool refuseEmptyName);
    // Sets the block from a block of the same size in device form bound to CHARSET.
    void TakeDeviceBlock(const uint8_t* block, const CDeviceCharset* charset);

private:
    char* FieldPtr(int index) {
        return reinterpret_cast<char*>(Block()) + index * layout_->fieldWidth;
    }
    // The work of both ValidateToDevice: CUT tells that TEXTS are cut as SetField cuts them,
    // otherwise a text longer than MaxChars is refused.
    bool TextsToDevice(const std::string_view* texts, int count, bool cut,
                       const CDeviceCharset& charset, uint32_t* messageId,
                       CFieldBlockEntry& device) const;
    // TextsToDevice for a layout of WIDTH, FIELDS and BLOCKSIZE known when compiled (0: taken
    // from the entry's layout), so that the copies and clearings of a family's block are inline.
    template <size_t Width, int Fields, size_t BlockSize>
    bool TextsToDeviceIn(const std::string_view* texts, int count, bool cut,
                         const CDeviceCharset& charset, uint32_t* messageId,
                         CFieldBlockEntry& device) const;

    const Layout* layout_;
};

} // namespace zorvik
