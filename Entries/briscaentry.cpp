/*
 * Lays the five fields of an entry (0 the name, 1 the number, 2 to 4 the texts) over the block
 * handling of CFieldBlockEntry. An entry starts empty or from a device block, and can be filled
 * from an import record, from loaded data or from a CLumetraEntry. Two entries are compared field
 * by field into a bit mask.
 */
#include "Entries/briscaentry.h"

#include "Entries/lumetraentry.h"

namespace zorvik {

namespace {
std::unique_ptr<CPBEntry> CreateBrisca() {
    return std::make_unique<CBriscaEntry>();
}
} // namespace

const CEntryClass CBriscaEntry::classInfo = {"CBriscaEntry", 1, &CPBEntry::classInfo,
                                             &CreateBrisca};
const CFieldBlockEntry::Layout CBriscaEntry::kLayout = {kFieldCount, kFieldWidth, 1, kBlockSize};

CBriscaEntry::CBriscaEntry() : CBriscaEntry(nullptr, false) {}

CBriscaEntry::CBriscaEntry(const CDeviceCharset* charset, bool converted)
    : CFieldBlockEntry(charset, converted, kLayout) {}

CBriscaEntry::CBriscaEntry(const uint8_t* block, const CDeviceCharset* charset)
    : CFieldBlockEntry(charset, true, kLayout) {
    TakeDeviceBlock(block, charset);
}

std::string CBriscaEntry::GetText(int i) const {
    return i >= 0 && i < 3 ? GetField(2 + i) : std::string();
}

void CBriscaEntry::SetText(int i, std::string_view text) {
    if (i >= 0 && i < 3)
        SetField(2 + i, text);
}

// An entry of another class than CLumetraEntry leaves this one unchanged. Only one number fits
// here, so the preferred one is taken; an index outside 0 to 2, such as -1, falls back to number
// 0.
void CBriscaEntry::ConvertFrom(const CPBEntry& other) {
    const auto* l = dynamic_cast<const CLumetraEntry*>(&other);
    if (!l)
        return;
    SetName(l->GetName());
    const int preferred = l->GetPreferredNumber();
    SetNumber(l->GetNumber(preferred >= 0 && preferred < 3 ? preferred : 0));
    for (int i = 0; i < 3; ++i)
        SetText(i, l->GetText(i));
}

bool CBriscaEntry::FillFromImportRecord(const COlderRecord& record, const COlderClassTable* classes,
                                        const CDeviceCharset* charset) {
    return FillFromRecord(record, classes, charset, 2, true);
}

// An entry of another class also yields 0, so 0 alone does not prove that two entries are equal.
uint32_t CBriscaEntry::CompareFields(const CPBEntry& other) const {
    const auto* o = dynamic_cast<const CBriscaEntry*>(&other);
    if (!o)
        return 0;
    uint32_t mask = 0;
    for (int i = 0; i < kFieldCount; ++i)
        if (GetStored(i) != o->GetStored(i))
            mask |= FieldBit(i);
    return mask;
}

// The converted flag is set only after the base class has accepted the data.
bool CBriscaEntry::LoadData(const uint8_t* data, size_t size) {
    if (!CFieldBlockEntry::LoadData(data, size))
        return false;
    SetConverted(true);
    return true;
}

} // namespace zorvik
