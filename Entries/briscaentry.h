// One entry of a Brisca phonebook: a name, one number and three further texts, in a 116-byte data
// block of 23-byte fields.
#pragma once

#include "Entries/pbentry.h"

#include <array>

namespace zorvik {

class CBriscaEntry : public CFieldBlockEntry {
public:
    static const CEntryClass classInfo;
    static constexpr size_t kBlockSize = 116;
    static constexpr size_t kFieldWidth = 23;
    static constexpr int kFieldCount = 5;

    // Not bound to a character set, not converted.
    CBriscaEntry();
    CBriscaEntry(const CDeviceCharset* charset, bool converted);
    // A copy of a 116-byte block in device form, bound to CHARSET, merge marks cleared.
    CBriscaEntry(const uint8_t* block, const CDeviceCharset* charset);

    const CEntryClass* GetRuntimeClass() const override { return &classInfo; }

    void ConvertFrom(const CPBEntry& other) override;
    bool FillFromImportRecord(const COlderRecord& record, const COlderClassTable* classes,
                              const CDeviceCharset* charset) override;
    uint32_t CompareFields(const CPBEntry& other) const override;
    // A loaded block is always in device form.
    bool LoadData(const uint8_t* data, size_t size) override;

    std::string GetName() const { return GetField(0); }
    void SetName(std::string_view text) { SetField(0, text); }
    std::string GetNumber() const { return GetField(1); }
    void SetNumber(std::string_view text) { SetField(1, text); }
    // Text I (0 to 2); an empty text for any other index.
    std::string GetText(int i) const;
    void SetText(int i, std::string_view text);

protected:
    uint8_t* Block() override { return data_.data(); }

private:
    static const Layout kLayout;

    std::array<uint8_t, kBlockSize> data_{};
};

} // namespace zorvik
