/*
 * Lays the entry out as eight 25-byte fields, the name in field 0, the numbers in 1 to 3 and the
 * texts in 4 to 7, followed by the preferred index in the four bytes from offset 200. The
 * accessors here translate their own indexes into field indexes, while CFieldBlockEntry does the
 * field work on the bytes it gets from Block(). The preferred index lies outside the fields, so
 * form conversion and tidying leave it alone, but clearing and assigning cover the whole block.
 */
#include "Entries/lumetraentry.h"

#include "Entries/briscaentry.h"
#include "Entries/collate.h"

namespace zorvik {

namespace {
std::unique_ptr<CPBEntry> CreateLumetra() {
    return std::make_unique<CLumetraEntry>();
}
} // namespace

const CEntryClass CLumetraEntry::classInfo = {"CLumetraEntry", 1, &CPBEntry::classInfo,
                                              &CreateLumetra};
// The number count of 3 also decides the mask bits: field 3 gives 0x400 and field 4, the first
// text, gives 0x10000.
const CFieldBlockEntry::Layout CLumetraEntry::kLayout = {kFieldCount, kFieldWidth, 3, kBlockSize};

CLumetraEntry::CLumetraEntry() : CLumetraEntry(nullptr, false) {}

CLumetraEntry::CLumetraEntry(const CDeviceCharset* charset, bool converted)
    : CFieldBlockEntry(charset, converted, kLayout) {
    // Needed because the zeroed block would otherwise read as number 0 being preferred.
    StorePreferred(-1);
}

CLumetraEntry::CLumetraEntry(const uint8_t* block, const CDeviceCharset* charset)
    : CFieldBlockEntry(charset, true, kLayout) {
    TakeDeviceBlock(block, charset);
}

// Writes the lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00 and -1
// becomes four FF bytes.
void CLumetraEntry::StorePreferred(int32_t i) {
    const uint32_t u = static_cast<uint32_t>(i);
    for (int b = 0; b < 4; ++b)
        data_[kPreferredOffset + b] = static_cast<uint8_t>(u >> (8 * b));
}

int CLumetraEntry::GetPreferredNumber() const {
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b)
        u |= static_cast<uint32_t>(data_[kPreferredOffset + b]) << (8 * b);
    return static_cast<int32_t>(u);
}

void CLumetraEntry::SetPreferredNumber(int i) {
    if (i == -1) {
        // With field 1 empty and field 2 filled, n = 1 is taken and the changed i ends the loop.
        for (int n = 0; n < 3 && i == -1; ++n)
            if (!GetStored(1 + n).empty())
                i = n;
    }
    StorePreferred(i);
}

std::string CLumetraEntry::GetNumber(int i) const {
    return i >= 0 && i < 3 ? GetField(1 + i) : std::string();
}

void CLumetraEntry::SetNumber(int i, std::string_view text) {
    if (i >= 0 && i < 3)
        SetField(1 + i, text);
}

std::string CLumetraEntry::GetText(int i) const {
    return i >= 0 && i < 4 ? GetField(4 + i) : std::string();
}

void CLumetraEntry::SetText(int i, std::string_view text) {
    if (i >= 0 && i < 4)
        SetField(4 + i, text);
}

// Anything but a CBriscaEntry leaves this entry unchanged. Numbers 1 and 2 and text 3 are not
// written and keep what they held.
void CLumetraEntry::ConvertFrom(const CPBEntry& other) {
    const auto* b = dynamic_cast<const CBriscaEntry*>(&other);
    if (!b)
        return;
    SetName(b->GetName());
    SetNumber(0, b->GetNumber());
    StorePreferred(0);
    for (int i = 0; i < 3; ++i)
        SetText(i, b->GetText(i));
}

bool CLumetraEntry::FillFromImportRecord(const COlderRecord& record,
                                         const COlderClassTable* classes,
                                         const CDeviceCharset* charset) {
    // Field 4 takes the class name and fields 5 and 6 the record's two texts; field 7 stays empty.
    // The clearing in FillFromRecord also sets the preferred index to 0, the number that is
    // filled.
    return FillFromRecord(record, classes, charset, 4, false);
}

uint32_t CLumetraEntry::CompareFields(const CPBEntry& other) const {
    const auto* o = dynamic_cast<const CLumetraEntry*>(&other);
    if (!o)
        return 0;
    const bool greek = GetCharset() && GetCharset()->IsGreek();
    uint32_t mask = 0;
    // Texts that collate as equal set no bit, even when their bytes differ.
    for (int i = 0; i < kFieldCount; ++i)
        if (CollateCompare(GetField(i), o->GetField(i), greek) != 0)
            mask |= FieldBit(i);
    // The top bit cannot clash with a field, as the highest field bit here is 0x80000.
    if (GetPreferredNumber() != o->GetPreferredNumber())
        mask |= 0x80000000u;
    return mask;
}

void CLumetraEntry::CopyFrom(const CPBEntry& other) {
    Assign(other);
}

} // namespace zorvik
