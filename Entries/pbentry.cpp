/*
 * Keeps phonebook entries as one data block of equally wide, zero-padded text fields, and creates
 * entry objects from a class name. Two pieces of shared state, the charset pointer and the
 * converted flag, say how the stored bytes read: as device codes of that set when the flag is on,
 * as PC or OEM text when it is off. ConvertForm moves a block between these forms, and GetField
 * and SetField consult both to hide the difference. Field positions and sizes come from the
 * family's layout, so the same code serves Brisca and Lumetra entries. Blocks leave scrambled
 * through StoreData or as text through FormatLine.
 */
#include "Entries/pbentry.h"

#include "Common/scramble.h"
#include "Entries/briscaentry.h"
#include "Entries/collate.h"
#include "Entries/lumetraentry.h"
#include "Entries/olderrecord.h"

#include <algorithm>
#include <cstring>

namespace zorvik {

// The root of the class chain: without a base the walk in IsDerivedFrom ends here, and without a
// factory CreateObject gives null.
const CEntryClass CPBEntry::classInfo = {"CPBEntry", 0xFFFF, nullptr, nullptr};

std::unique_ptr<CPBEntry> CEntryClass::CreateObject() const {
    return factory ? factory() : nullptr;
}

// Class records are compared by address, so a class counts as derived from itself, and a null
// OTHER gives false.
bool CEntryClass::IsDerivedFrom(const CEntryClass* other) const {
    for (const CEntryClass* c = this; c; c = c->base)
        if (c == other)
            return true;
    return false;
}

// The name must match exactly. An entry class missing from this list cannot be created by name, so
// a new one has to be added here.
const CEntryClass* CEntryClass::FromName(std::string_view name) {
    for (const CEntryClass* c : {ZORVIK_ENTRY_CLASS(CPBEntry), ZORVIK_ENTRY_CLASS(CLumetraEntry),
                                 ZORVIK_ENTRY_CLASS(CBriscaEntry)})
        if (name == c->className)
            return c;
    return nullptr;
}

// Null both for an unknown name and for a known class without a factory, such as CPBEntry itself.
std::unique_ptr<CPBEntry> CEntryClass::CreateObject(std::string_view name) {
    const CEntryClass* c = FromName(name);
    return c ? c->CreateObject() : nullptr;
}

// The charset is kept as a plain pointer and is not deleted with the entry, so it must outlive
// every entry bound to it.
CPBEntry::CPBEntry(const CDeviceCharset* charset, bool converted)
    : charset_(charset), converted_(converted) {}

CPBEntry::~CPBEntry() = default;

const CEntryClass* CPBEntry::GetRuntimeClass() const {
    return &classInfo;
}

void CPBEntry::ConvertFrom(const CPBEntry&) {}

// The charset and the flag go together: a block copied without them would be read in the wrong
// form.
void CPBEntry::CopyState(const CPBEntry& other) {
    charset_ = other.charset_;
    converted_ = other.converted_;
}

// Works in two passes, so that the quotes put around separators are not doubled themselves. A
// separator is quoted on its own, not the whole field: with ';' the text a;b"c becomes a";"b""c.
std::string CPBEntry::QuoteField(std::string_view text, char separator) const {
    std::string doubled;
    for (char c : text) {
        doubled.push_back(c);
        if (c == '"')
            doubled.push_back('"');
    }
    std::string out;
    for (char c : doubled) {
        if (c == separator) {
            out.push_back('"');
            out.push_back(c);
            out.push_back('"');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The present form is not tested, so the caller must know it: a second ToPc would send PC text
// through the device table again.
void CPBEntry::ConvertForm(const CDeviceCharset* charset, FieldConversion conversion,
                           bool toDevice) {
    // Without a target set nothing changes, not even the flag, so the entry stays readable in its
    // old form.
    if (toDevice && !charset)
        return;
    if (charset)
        ForEachField(*charset, conversion);
    // The set is bound after the fields are converted. The way back to PC text uses the set
    // already bound and leaves it in place for a later conversion.
    if (toDevice)
        charset_ = charset;
    // Cleared for PC and OEM text alike, so after ToPcOem GetField returns OEM bytes.
    converted_ = toDevice;
}

void CPBEntry::ToPcOem() {
    ConvertForm(charset_, FieldDeviceToOem, false);
}
void CPBEntry::ToPc() {
    ConvertForm(charset_, FieldDeviceToPc, false);
}
void CPBEntry::ToDevice(const CDeviceCharset* charset) {
    ConvertForm(charset, FieldPcToDevice, true);
}
void CPBEntry::OemToDevice(const CDeviceCharset* charset) {
    ConvertForm(charset, FieldOemToDevice, true);
}

// Trims white space, then takes off one pair of equal quotes; blanks inside the quotes stay. A
// lone quote character is kept, since a pair needs two characters.
std::string CPBEntry::TidyText(std::string_view text) {
    constexpr std::string_view kWhite = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(kWhite) - first + 1);
    if (text.size() >= 2 && text.front() == text.back() &&
        (text.front() == '\'' || text.front() == '"'))
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// --- CFieldBlockEntry ---

namespace {
// The length of the text in a field of WIDTH bytes (fields are short: no library call; a byte
// at a time also reads well just after the field was written).
size_t FieldLength(const char* f, size_t width) {
    // A field filled to its whole width has no NUL, so the width must bound the search.
    size_t n = 0;
    while (n < width && f[n] != '\0')
        ++n;
    return n;
}
} // namespace

// The bytes as they are stored, in whatever form the entry has. The cast is needed because
// FieldPtr is not const; the field is just read.
std::string CFieldBlockEntry::GetStored(int index) const {
    if (index < 0 || index >= layout_->fieldCount)
        return {};
    const char* f = const_cast<CFieldBlockEntry*>(this)->FieldPtr(index);
    return std::string(f, FieldLength(f, layout_->fieldWidth));
}

// The whole width is cleared first, so no rest of a longer old text stays behind a shorter one.
// TEXT must therefore not point into this same field.
void CFieldBlockEntry::SetStored(int index, std::string_view text) {
    if (index < 0 || index >= layout_->fieldCount)
        return;
    char* f = FieldPtr(index);
    std::memset(f, 0, layout_->fieldWidth);
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    std::memcpy(f, text.data(), std::min(text.size(), MaxChars()));
}

std::string CFieldBlockEntry::GetField(int index) const {
    std::string stored = GetStored(index);
    if (IsConverted() && GetCharset())
        return GetCharset()->ToPcText(stored);
    return stored;
}

// TEXT is PC text and goes straight into device codes when the entry is converted; otherwise it is
// stored unchanged. As in SetStored, it must not point into the field.
void CFieldBlockEntry::SetField(int index, std::string_view text) {
    if (index < 0 || index >= layout_->fieldCount)
        return;
    if (IsConverted() && GetCharset()) {
        char* f = FieldPtr(index);
        std::memset(f, 0, layout_->fieldWidth);
        GetCharset()->ConvertInto(text, f, MaxChars(), &CDeviceCharset::PcToDevice);
    } else {
        SetStored(index, text);
    }
}

// Without a charset just the length and the empty name are checked. Fields 1 to numberCount are
// numbers: with three of them, index 3 reports kMsgInvalidNumber and index 4 kMsgInvalidText.
uint32_t CFieldBlockEntry::CheckField(int index, std::string_view text,
                                      const CDeviceCharset* charset) const {
    const bool fits = text.size() <= MaxChars();
    if (index == 0)
        return text.empty() || !fits || (charset && !charset->IsValidName(text)) ? kMsgInvalidName
                                                                                 : 0;
    if (!fits || (charset && !charset->IsValidFieldText(text)))
        return index <= layout_->numberCount ? kMsgInvalidNumber : kMsgInvalidText;
    return 0;
}

// Checks the stored bytes without converting them and stops at the first refused field, whose
// message is reported; the message is 0 on success. The entry's own set stands in for a null
// CHARSET.
bool CFieldBlockEntry::Validate(const CDeviceCharset* charset, uint32_t* messageId) const {
    const CDeviceCharset* cs = charset ? charset : GetCharset();
    uint32_t id = 0;
    for (int i = 0; i < layout_->fieldCount && id == 0; ++i) {
        const char* f = const_cast<CFieldBlockEntry*>(this)->FieldPtr(i);
        id = CheckField(i, std::string_view(f, FieldLength(f, layout_->fieldWidth)), cs);
    }
    if (messageId)
        *messageId = id;
    return id == 0;
}

// Nothing is cut here: a 25-byte field holding 25 characters without a NUL is refused, not
// shortened.
bool CFieldBlockEntry::ValidateToDevice(const CDeviceCharset& charset, uint32_t* messageId,
                                        CFieldBlockEntry& device) const {
    // The fields as they are stored, each up to its NUL or its whole width.
    std::string_view texts[kMaxBlockFields];
    const int count = std::min(layout_->fieldCount, kMaxBlockFields);
    const char* data = reinterpret_cast<const char*>(GetData());
    for (int i = 0; i < count; ++i) {
        const char* f = data + i * layout_->fieldWidth;
        texts[i] = std::string_view(f, FieldLength(f, layout_->fieldWidth));
    }
    return TextsToDevice(texts, count, false, charset, messageId, device);
}

// Texts too long for their field are cut, and fields from COUNT on become empty. The name is still
// required, so a COUNT of 0 is refused.
bool CFieldBlockEntry::ValidateToDevice(const std::string_view* texts, int count,
                                        const CDeviceCharset& charset, uint32_t* messageId,
                                        CFieldBlockEntry& device) const {
    return TextsToDevice(texts, count, true, charset, messageId, device);
}

bool CFieldBlockEntry::TextsToDevice(const std::string_view* texts, int count, bool cut,
                                     const CDeviceCharset& charset, uint32_t* messageId,
                                     CFieldBlockEntry& device) const {
    const Layout& l = *layout_;
    // The two known layouts run with their sizes as compile-time constants; zeros make the same
    // code read the sizes from the layout.
    if (l.fieldWidth == CBriscaEntry::kFieldWidth && l.fieldCount == CBriscaEntry::kFieldCount &&
        l.blockSize == CBriscaEntry::kBlockSize)
        return TextsToDeviceIn<CBriscaEntry::kFieldWidth, CBriscaEntry::kFieldCount,
                               CBriscaEntry::kBlockSize>(texts, count, cut, charset, messageId,
                                                         device);
    if (l.fieldWidth == CLumetraEntry::kFieldWidth && l.fieldCount == CLumetraEntry::kFieldCount &&
        l.blockSize == CLumetraEntry::kBlockSize)
        return TextsToDeviceIn<CLumetraEntry::kFieldWidth, CLumetraEntry::kFieldCount,
                               CLumetraEntry::kBlockSize>(texts, count, cut, charset, messageId,
                                                          device);
    return TextsToDeviceIn<0, 0, 0>(texts, count, cut, charset, messageId, device);
}

template <size_t Width, int Fields, size_t BlockSize>
bool CFieldBlockEntry::TextsToDeviceIn(const std::string_view* texts, int count, bool cut,
                                       const CDeviceCharset& charset, uint32_t* messageId,
                                       CFieldBlockEntry& device) const {
    // Set before the early returns, so false with message 0 means that DEVICE or the layout did
    // not fit, not that a field was refused.
    if (messageId)
        *messageId = 0;
    // Each family has its one layout, so the layouts tell whether DEVICE is of this family.
    if (&device == this || device.layout_ != layout_)
        return false;
    const size_t width = Width ? Width : layout_->fieldWidth;
    const int fields = Fields ? Fields : layout_->fieldCount;
    const size_t blockSize = BlockSize ? BlockSize : layout_->blockSize;
    // The block is made aside (the widest family's), so that a refusal leaves DEVICE as it is;
    // the bytes beyond the fields are copied as they are, and each field is cleared first.
    uint8_t block[256];
    static_assert(BlockSize <= sizeof block && Fields <= kMaxBlockFields);
    if (blockSize > sizeof block || fields > kMaxBlockFields)
        return false;
    const size_t maxChars = width - 1;
    // A Lumetra block has 8 fields of 25 bytes, 200 in all; the 4 bytes after them, from
    // kPreferredOffset on, come through by this copy.
    std::memcpy(block, GetData(), blockSize);
    for (int i = 0; i < fields; ++i) {
        char* f = reinterpret_cast<char*>(block) + i * width;
        std::memset(f, 0, width);
        std::string_view text = i < count ? texts[i] : std::string_view();
        const CCharSet& allowed = i == 0 ? charset.TextChars() : charset.FieldChars();
        if (cut) {
            // Where every character is allowed, a NUL is too: the text ends at it first.
            if (allowed.Contains(0))
                text = text.substr(0, text.find('\0'));
            if (text.size() > maxChars)
                text = text.substr(0, maxChars);
        }
        // Every character is checked and turned into its device code in the same pass. A NUL
        // is otherwise refused, so the exact measure of a text that holds one is taken only
        // when the field is refused.
        const unsigned notAllowed =
            i == 0 ? CDeviceCharset::kNotTextChar : CDeviceCharset::kNotFieldChar;
        // Gathers the marks of all characters with OR, so one test after the loop is enough. The
        // device codes mix in the low byte, which the test masks out.
        unsigned marks = 0;
        // Bounded by the width and not by maxChars, so that a text filling the whole field gets a
        // length above maxChars and is refused below.
        const size_t n = std::min(text.size(), width);
        for (size_t k = 0; k < n; ++k) {
            const unsigned v = charset.PcToDeviceChecked(static_cast<uint8_t>(text[k]));
            marks |= v;
            f[k] = static_cast<char>(v);
        }
        bool refused = (marks & notAllowed) != 0;
        size_t length = n;
        if (refused) {
            // Up to a NUL, as the field would hold it; refused only when a character before it
            // is not allowed.
            length = std::min(text.find('\0'), n);
            // For a text of A, B, NUL and more, the NUL alone may have set the mark. The length
            // becomes 2, A and B are checked again, and the codes written from the NUL on are
            // cleared.
            refused = false;
            for (size_t k = 0; k < length; ++k)
                refused |= !allowed.Contains(static_cast<uint8_t>(text[k]));
            if (cut)
                text = text.substr(0, length);
            std::memset(f + length, 0, width - length);
        }
        // The length is tested before text[0] is read, since an empty name has no first character.
        const bool fits =
            length <= maxChars && (i != 0 || (length > 0 && charset.IsNameStart(text[0])));
        if (!fits || refused) {
            // The message of the first refused field, as Validate gives it.
            if (messageId)
                *messageId = CheckField(i, text.substr(0, length), &charset);
            return false;
        }
    }
    // DEVICE is first touched here, after every field has passed.
    std::memcpy(device.Block(), block, blockSize);
    device.SetCharset(&charset);
    device.SetConverted(true);
    return true;
}

// Clears the bytes beyond the fields too; the charset and the converted flag stay.
void CFieldBlockEntry::Clear() {
    std::memset(Block(), 0, layout_->blockSize);
}

// White space and quotes are looked for in the stored bytes, whichever form they are in.
void CFieldBlockEntry::Tidy() {
    for (int i = 0; i < layout_->fieldCount; ++i)
        SetStored(i, TidyText(GetStored(i)));
}

// Both entries must be of exactly the same class, which keeps the copy within both blocks;
// otherwise nothing happens.
void CFieldBlockEntry::Assign(const CPBEntry& other) {
    if (&other == this || other.GetRuntimeClass() != GetRuntimeClass())
        return;
    CopyState(other);
    std::memcpy(Block(), other.GetData(), layout_->blockSize);
}

// Empty fields keep their separators, so a line of 8 fields has 7 between them, and no line end is
// added.
std::string CFieldBlockEntry::FormatLine(char separator) const {
    std::string line;
    for (int i = 0; i < layout_->fieldCount; ++i) {
        if (i > 0)
            line.push_back(separator);
        line += QuoteField(GetField(i), separator);
    }
    return line;
}

// The stored text must be in FROM's device codes. Just the bytes change: the entry's charset
// pointer is not moved to TO.
void CFieldBlockEntry::Recode(const CDeviceCharset* from, const CDeviceCharset* to) {
    if (!from || !to)
        return;
    for (int i = 0; i < layout_->fieldCount; ++i) {
        const std::string text = GetStored(i);
        char* f = FieldPtr(i);
        std::memset(f, 0, layout_->fieldWidth);
        to->RecodeInto(*from, text, f, MaxChars());
    }
}

void CFieldBlockEntry::ForEachField(const CDeviceCharset& charset, FieldConversion conversion) {
    // Each field's text is copied aside (on the stack for the widths of both families), since
    // the conversion writes over the field.
    char local[64];
    std::string wide;
    for (int i = 0; i < layout_->fieldCount; ++i) {
        char* f = FieldPtr(i);
        const size_t n = FieldLength(f, layout_->fieldWidth);
        const char* text = local;
        if (n <= sizeof local) {
            std::memcpy(local, f, n);
        } else {
            wide.assign(f, n);
            text = wide.data();
        }
        // The old text is wiped over the whole width, as the conversion may write a shorter one.
        std::memset(f, 0, layout_->fieldWidth);
        conversion(charset, std::string_view(text, n), f, MaxChars());
    }
}

// Sorts by name alone. This entry's set decides the code page for both names, so both should come
// from the same kind of phonebook.
int CFieldBlockEntry::CompareForSort(const CPBEntry& other) const {
    const bool greek = GetCharset() && GetCharset()->IsGreek();
    return CollateCompare(GetField(0), other.GetField(0), greek);
}

// Appends to OUT. The address is taken after the resize, which may move the buffer.
void CFieldBlockEntry::StoreData(std::vector<uint8_t>& out) const {
    const size_t at = out.size();
    out.resize(at + layout_->blockSize);
    ScrambleBytes(out.data() + at, GetData(), layout_->blockSize);
}

// Bytes beyond the block size are ignored, and a refusal leaves the block as it was. The charset
// and the converted flag are not in the data, so the caller must set them to match.
bool CFieldBlockEntry::LoadData(const uint8_t* data, size_t size) {
    if (!data || size < layout_->blockSize)
        return false;
    UnscrambleBytes(Block(), data, layout_->blockSize);
    return true;
}

// The name has bit 0, numbers start at bit 8 and texts at bit 16. With three numbers, index 3
// gives 0x400 and index 4 gives 0x10000. More than eight numbers would run into the bits of the
// texts.
uint32_t CFieldBlockEntry::FieldBit(int index) const {
    if (index == 0)
        return 0x1;
    if (index <= layout_->numberCount)
        return 0x100u << (index - 1);
    return 0x10000u << (index - 1 - layout_->numberCount);
}

// CLASSFIELD is the index for the class name; the two further texts go into the fields after it.
// On false the entry is left partly filled, in OEM or PC form, so the caller should not use it.
bool CFieldBlockEntry::FillFromRecord(const COlderRecord& record, const COlderClassTable* classes,
                                      const CDeviceCharset* charset, int classField,
                                      bool refuseEmptyName) {
    Clear();
    // SetStored and not SetField, which would convert these OEM texts as PC text if the entry were
    // still marked converted.
    SetStored(0, record.Name());
    SetStored(1, record.Number());
    if (classes && COlderClassTable::IsClassLetter(record.ClassLetter()))
        SetStored(classField, classes->NameOf(record.ClassLetter()));
    SetStored(classField + 1, record.FirstText());
    SetStored(classField + 2, record.SecondText());
    if (!charset)
        return false;
    // The record's texts are OEM text; characters the set does not permit become spaces.
    OemToDevice(charset);
    // Relies on OemToDevice having just bound CHARSET. The name is then checked as PC text, as the
    // telephone's set can represent it.
    ToPc();
    const std::string name = GetStored(0);
    // Even when empty names are not refused outright, IsValidName accepts one only if the set lets
    // a NUL start a name.
    if ((refuseEmptyName && name.empty()) || !charset->IsValidName(name))
        return false;
    ToDevice(charset);
    Tidy();
    return true;
}

// BLOCK must hold a whole block in CHARSET's device codes; nothing is checked or converted.
void CFieldBlockEntry::TakeDeviceBlock(const uint8_t* block, const CDeviceCharset* charset) {
    std::memcpy(Block(), block, layout_->blockSize);
    SetCharset(charset);
    SetConverted(true);
    ClearMarks();
}

} // namespace zorvik
