// One entry of a Lumetra phonebook: a name, three numbers with the index of the preferred one and
// four further texts, in a 204-byte data block of 25-byte fields.
#pragma once

#include "Entries/pbentry.h"

#include <array>

namespace zorvik {

class CLumetraEntry : public CFieldBlockEntry {
public:
    static const CEntryClass classInfo;
    static constexpr size_t kBlockSize = 204;
    static constexpr size_t kFieldWidth = 25;
    static constexpr int kFieldCount = 8;
    static constexpr size_t kPreferredOffset = 200;

    // Not bound to a character set, not converted.
    CLumetraEntry();
    // All fields empty, no preferred number.
    CLumetraEntry(const CDeviceCharset* charset, bool converted);
    // A copy of a 204-byte block in device form, bound to CHARSET, merge marks cleared.
    CLumetraEntry(const uint8_t* block, const CDeviceCharset* charset);

    const CEntryClass* GetRuntimeClass() const override { return &classInfo; }

    void ConvertFrom(const CPBEntry& other) override;
    bool FillFromImportRecord(const COlderRecord& record, const COlderClassTable* classes,
                              const CDeviceCharset* charset) override;
    uint32_t CompareFields(const CPBEntry& other) const override;
    // Does what Assign does; the column-title entry is replaced through it.
    virtual void CopyFrom(const CPBEntry& other);

    std::string GetName() const { return GetField(0); }
    void SetName(std::string_view text) { SetField(0, text); }
    // Number I (0 to 2); an empty text for any other index.
    std::string GetNumber(int i) const;
    void SetNumber(int i, std::string_view text);
    // Text I (0 to 3); an empty text for any other index.
    std::string GetText(int i) const;
    void SetText(int i, std::string_view text);

    int GetPreferredNumber() const;
    // Stores I; -1 becomes the index of the first non-empty number (stays -1 when all are empty).
    void SetPreferredNumber(int i);

protected:
    uint8_t* Block() override { return data_.data(); }

private:
    static const Layout kLayout;
    void StorePreferred(int32_t i);

    std::array<uint8_t, kBlockSize> data_{};
};

} // namespace zorvik
