/*
 * Translates single characters and whole texts between PC code pages and the codes of a telephone,
 * and decides which PC characters a name or a field may hold. Init derives everything from one
 * DeviceInfo: first the character sets and the national table, then the lookup tables computed
 * from them, so the order matters. Conversion from device codes works out each character as it
 * goes, while conversion into them reads the prepared table. OEM text passes through the ANSI code
 * page in both directions, and the validity checks use the sets directly.
 */
#include "Entries/charset.h"

#include "Entries/codepage.h"

#include <algorithm>

namespace zorvik {

namespace {

// National tables: eight PC characters per language code. Type 'C': positions 0-3 are device
// codes 91-94, positions 4-7 codes 123-126. Type 'D': positions 0-7 are device codes 1-8.
constexpr uint8_t kNationalC[kLanguageCount][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0x5B, 0x5C, 0x5D, 0x5E, 0x7B, 0x7C, 0x7D, 0x7E},
    {0xC4, 0xD6, 0xDC, 0x7C, 0xE4, 0xF6, 0xFC, 0xDF},
    {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xC9, 0xC7, 0xA3},
    {0xD1, 0xBF, 0xA1, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA},
    {0xC7, 0xC3, 0xD5, 0xC2, 0xCA, 0xD4, 0xDB, 0xCB},
    {0xC4, 0xD6, 0xD0, 0xDE, 0xC9, 0xC5, 0xC6, 0xD8},
    {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xC9, 0xC7, 0x7C},
    {0xC3, 0xC4, 0xC8, 0xCB, 0xCE, 0xD0, 0xD6, 0xD8},
    {0xC2, 0xCA, 0xC0, 0xD4, 0xDB, 0xC9, 0xC7, 0xC8},
};
// The rows differ from the type C ones even for the same language: in row 3, position 0 is 0xE9
// here and 0xC4 there. Text moved between the types therefore has to pass through PC text.
constexpr uint8_t kNationalD[kLanguageCount][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0x5B, 0x5C, 0x5D, 0x5E, 0x7B, 0x7C, 0x7D, 0x7E},
    {0xC4, 0xD6, 0xDC, 0x7C, 0xE4, 0xF6, 0xFC, 0xDF},
    {0xE9, 0xC9, 0xE8, 0xC8, 0xEB, 0xCB, 0xEF, 0xCF},
    {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xA1},
    {0xE1, 0xE3, 0xE9, 0xE2, 0xF3, 0xF5, 0xFA, 0xE7},
    {0xC4, 0xD6, 0xDE, 0xD0, 0xC9, 0xC5, 0xC6, 0xD8},
    {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xC1, 0xC9, 0xCD},
    {0xC3, 0xC4, 0xC8, 0xCB, 0xCE, 0xD0, 0xD6, 0xD8},
    {0xE0, 0xE2, 0xE9, 0xE8, 0xEA, 0xF4, 0xFB, 0xE7},
};

// Superscript one, two and three for device codes 29, 30 and 31.
constexpr uint8_t kSuperscripts[3] = {0xB9, 0xB2, 0xB3};
constexpr uint8_t kGuillemet = 0xBB;

// One-byte tables between an ANSI and an OEM code page, built once with iconv.
struct CodePageTables {
    uint8_t ansiToOem[256];
    uint8_t oemToAnsi[256];
};

// A byte without a one-byte counterpart becomes '?', and so does every byte when the encoding step
// reports failure, so a lookup always gives a character.
void FillTable(const char* from, const char* to, uint8_t* table) {
    std::array<std::string, 256> encoded;
    const bool known = EncodeEveryByte(from, to, encoded);
    for (int i = 0; i < 256; ++i)
        table[i] = known && encoded[i].size() == 1 ? static_cast<uint8_t>(encoded[i][0]) : '?';
}

CodePageTables BuildTables(const char* ansi, const char* oem) {
    CodePageTables t{};
    FillTable(ansi, oem, t.ansiToOem);
    FillTable(oem, ansi, t.oemToAnsi);
    return t;
}

// Both pairs are built on the first call, whichever is asked for; later calls only choose between
// them.
const CodePageTables& Tables(bool greek) {
    static const CodePageTables western = BuildTables("CP1252", "CP850");
    static const CodePageTables greekTables = BuildTables("CP1253", "CP737");
    return greek ? greekTables : western;
}

// Position of CH in the first COUNT entries of TABLE, or -1.
int FindIn(const uint8_t* table, int count, uint8_t ch) {
    for (int k = 0; k < count; ++k)
        if (table[k] == ch)
            return k;
    return -1;
}

} // namespace

uint8_t AnsiToOem(uint8_t ch, bool greek) {
    return Tables(greek).ansiToOem[ch];
}
uint8_t OemToAnsi(uint8_t ch, bool greek) {
    return Tables(greek).oemToAnsi[ch];
}

// A NUL ends the text, so character 0 can enter a set only through Add or a range.
void CCharSet::AddString(std::string_view text) {
    for (char c : text) {
        if (c == '\0')
            break;
        Add(static_cast<uint8_t>(c));
    }
}

// The ends may come in either order. The counter is wider than a byte because a uint8_t would wrap
// from 255 to 0 and the loop up to 255 would never end.
void CCharSet::AddRange(uint8_t a, uint8_t b) {
    for (unsigned c = std::min(a, b); c <= std::max(a, b); ++c)
        Add(static_cast<uint8_t>(c));
}

void CCharSet::SetRange(uint8_t a, uint8_t b) {
    Clear();
    AddRange(a, b);
}

void CDeviceCharset::BuildNameStart() {
    if (DeviceType() == kDeviceTypeUnrestricted) {
        nameStartChars_.SetRange(0, 255);
        return;
    }
    nameStartChars_.SetRange('A', 'Z');
    nameStartChars_.AddRange('a', 'z');
    if (Language() == 2) {
        for (uint8_t c : {0xE4, 0xC4, 0xF6, 0xD6, 0xFC, 0xDC})
            nameStartChars_.Add(c);
    } else if (Language() == 4) {
        nameStartChars_.Add(0xF1);
        nameStartChars_.Add(0xD1);
    }
}

void CDeviceCharset::BuildBaseText() {
    textChars_.SetRange('A', 'Z');
    textChars_.AddRange('a', 'z');
    textChars_.AddRange('0', '9');
    textChars_.AddString("*# :\"+-=.,:/()");
    textChars_.Add(127);
}

// Also serves types C and D when their language has no national row. Such a set still restricts
// the first character of a name to letters; only the unrestricted type opens that as well.
void CDeviceCharset::BuildUnrestricted() {
    nationalTable_ = nullptr;
    BuildNameStart();
    textChars_.SetRange(0, 255);
    if (DeviceType() == kDeviceTypeD) {
        // Device code 126 shows the guillemet on these telephones, so '~' has no code there.
        textChars_.SetRange(0, '~' - 1);
        textChars_.AddRange('~' + 1, 255);
    }
    fieldChars_ = textChars_;
}

// When the device type is unknown the tables are still filled: the sets are then empty, so every
// byte maps to a space and carries both flags.
bool CDeviceCharset::Init(const DeviceInfo& info) {
    const bool ok = InitSets(info);
    // Every conversion into device codes reads this table.
    for (int c = 0; c < 256; ++c) {
        const auto ch = static_cast<uint8_t>(c);
        pcToDevice_[c] = ComputePcToDevice(ch);
        // Code and verdicts share one value, so a single lookup gives both. With a national table,
        // '&' carries kNotTextChar alone, since it is allowed in fields but not in names.
        pcToDeviceChecked_[c] =
            static_cast<uint16_t>(pcToDevice_[c] | (textChars_.Contains(ch) ? 0 : kNotTextChar) |
                                  (fieldChars_.Contains(ch) ? 0 : kNotFieldChar));
    }
    return ok;
}

bool CDeviceCharset::InitSets(const DeviceInfo& info) {
    deviceInfo_ = info;
    nationalTable_ = nullptr;
    textChars_.Clear();
    nameStartChars_.Clear();
    fieldChars_.Clear();
    const uint8_t type = DeviceType();
    if (type != kDeviceTypeUnrestricted && type != kDeviceTypeC && type != kDeviceTypeD)
        return false;
    // This test also keeps the language within the rows of the national tables indexed below.
    if (type == kDeviceTypeUnrestricted || Language() >= kLanguageCount) {
        BuildUnrestricted();
        return true;
    }
    nationalTable_ = type == kDeviceTypeC ? kNationalC[Language()] : kNationalD[Language()];
    BuildNameStart();
    BuildBaseText();
    if (type == kDeviceTypeD) {
        textChars_.Add(kGuillemet);
        textChars_.AddString("[]^_{|}");
    }
    for (int k = 0; k < 8; ++k)
        textChars_.Add(nationalTable_[k]);
    // The field set starts as a copy, so it must be taken after the last addition to the text set.
    fieldChars_ = textChars_;
    fieldChars_.Add('&');
    fieldChars_.Add('$');
    return true;
}

uint8_t CDeviceCharset::DeviceToPc(uint8_t c) const {
    if (c >= 29 && c <= 31) {
        // Each of the three codes has a selector byte and a character byte in the device info:
        // code 29 uses bytes 2 and 3, code 30 bytes 4 and 5, code 31 bytes 6 and 7. A selector
        // outside 18 to 28 leaves the superscript in place.
        const int pair = 2 + 2 * (c - 29);
        const uint8_t selector = deviceInfo_[pair];
        if (selector >= 18 && selector <= 28)
            return deviceInfo_[pair + 1];
        return kSuperscripts[c - 29];
    }
    if (c == 127)
        return 127;
    switch (DeviceType()) {
    case kDeviceTypeC:
        if (nationalTable_ && c >= 91 && c <= 94)
            return nationalTable_[c - 91];
        // Code 123 is position 4 of the row, hence the 119. For language 2, code 125 gives
        // position 6, which is 0xFC.
        if (nationalTable_ && c >= 123 && c <= 126)
            return nationalTable_[c - 119];
        return c;
    case kDeviceTypeD:
        if (c == 126)
            return kGuillemet;
        if (nationalTable_ && c >= 1 && c <= 8)
            return nationalTable_[c - 1];
        return c;
    default:
        return c;
    }
}

uint8_t CDeviceCharset::ComputePcToDevice(uint8_t ch) const {
    // A character the fields do not allow becomes a space instead of being dropped, so the text
    // keeps its length.
    if (!fieldChars_.Contains(ch))
        return ' ';
    if (ch == 127)
        return 127;
    const int super = FindIn(kSuperscripts, 3, ch);
    if (super >= 0)
        return static_cast<uint8_t>(29 + super);
    switch (DeviceType()) {
    case kDeviceTypeC: {
        if (!nationalTable_)
            return ch;
        // The halves are searched separately because their codes do not adjoin. For language 2,
        // 0xDC at position 2 becomes 93, and 0xFC at position 2 of the second half becomes 125.
        int k = FindIn(nationalTable_, 4, ch);
        if (k >= 0)
            return static_cast<uint8_t>(91 + k);
        k = FindIn(nationalTable_ + 4, 4, ch);
        if (k >= 0)
            return static_cast<uint8_t>(123 + k);
        return ch;
    }
    case kDeviceTypeD: {
        if (ch == kGuillemet)
            return 126;
        const int k = nationalTable_ ? FindIn(nationalTable_, 8, ch) : -1;
        return k >= 0 ? static_cast<uint8_t>(1 + k) : ch;
    }
    case kDeviceTypeUnrestricted:
        return ch;
    default:
        return 0;
    }
}

uint8_t CDeviceCharset::DeviceToOem(uint8_t code) const {
    return AnsiToOem(DeviceToPc(code), IsGreek());
}

// An OEM byte without an ANSI counterpart arrives as '?', which the sets with a national table do
// not contain, so there it ends up as a space.
uint8_t CDeviceCharset::OemToDevice(uint8_t ch) const {
    return PcToDevice(OemToAnsi(ch, IsGreek()));
}

std::string CDeviceCharset::ToPcText(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            break;
        out.push_back(static_cast<char>(DeviceToPc(static_cast<uint8_t>(c))));
    }
    return out;
}

// DEST needs room for MAXIMUM + 1 bytes, because the closing NUL is written after up to MAXIMUM
// characters. Longer text is cut, and a NUL in TEXT ends it early.
void CDeviceCharset::ConvertInto(std::string_view text, char* dest, size_t maximum,
                                 CharConversion conv) const {
    size_t n = 0;
    // Into device codes straight through the table, without a call per character.
    if (conv == &CDeviceCharset::PcToDevice) {
        const size_t end = std::min(text.size(), maximum);
        for (; n < end && text[n] != '\0'; ++n)
            dest[n] = static_cast<char>(pcToDevice_[static_cast<uint8_t>(text[n])]);
        dest[n] = '\0';
        return;
    }
    for (; n < text.size() && n < maximum && text[n] != '\0'; ++n)
        dest[n] = static_cast<char>((this->*conv)(static_cast<uint8_t>(text[n])));
    dest[n] = '\0';
}

// The PC text is a separate string, so TEXT may lie in the DEST buffer. For language 2, code 125
// of type C becomes 0xFC and then code 7 of type D.
void CDeviceCharset::RecodeInto(const CDeviceCharset& from, std::string_view text, char* dest,
                                size_t maximum) const {
    ConvertInto(from.ToPcText(text), dest, maximum, &CDeviceCharset::PcToDevice);
}

bool CDeviceCharset::IsValidName(std::string_view text) const {
    // An empty name counts as starting with character 0, which only the unrestricted type accepts.
    const uint8_t first = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    if (!nameStartChars_.Contains(first))
        return false;
    // Up to the end or a NUL, in one pass.
    for (char c : text) {
        if (c == '\0')
            break;
        if (!textChars_.Contains(static_cast<uint8_t>(c)))
            return false;
    }
    return true;
}

// Unlike a name, an empty field is valid, and there is no rule for the first character.
bool CDeviceCharset::IsValidFieldText(std::string_view text) const {
    for (char c : text) {
        if (c == '\0')
            break;
        if (!fieldChars_.Contains(static_cast<uint8_t>(c)))
            return false;
    }
    return true;
}

void FieldDeviceToPc(const CDeviceCharset& cs, std::string_view src, char* dest, size_t maximum) {
    cs.ConvertInto(src, dest, maximum, &CDeviceCharset::DeviceToPc);
}
void FieldDeviceToOem(const CDeviceCharset& cs, std::string_view src, char* dest, size_t maximum) {
    cs.ConvertInto(src, dest, maximum, &CDeviceCharset::DeviceToOem);
}
void FieldPcToDevice(const CDeviceCharset& cs, std::string_view src, char* dest, size_t maximum) {
    cs.ConvertInto(src, dest, maximum, &CDeviceCharset::PcToDevice);
}
void FieldOemToDevice(const CDeviceCharset& cs, std::string_view src, char* dest, size_t maximum) {
    cs.ConvertInto(src, dest, maximum, &CDeviceCharset::OemToDevice);
}

} // namespace zorvik
