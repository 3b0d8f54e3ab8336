/*
 * Keeps the import/export configuration records in memory and turns them into a byte stream and
 * back. LoadFrom clears the set, lets ReadStream parse the bytes, then supplies defaults for keys
 * 0 to 3 where no record was read and rebuilds the title maps, whose texts come from the language
 * resources and are not in the stream. SaveToBytes writes the layout that ReadStream expects, so
 * the two must change together. The getters and setters work through current_, a pointer into
 * records_, and therefore need a load first; LoadedIEConfigSet and SelectIEConfig see to that.
 */
#include "ImportExport/ieconfig.h"

#include "Common/langres.h"
#include "Common/settings.h"

#include <cstring>

namespace zorvik {
namespace {

// Internal field titles of the two families, in field order.
const uint32_t kBriscaTitles[] = {61243, 61244, 61245, 61246, 61247};
// The position in each title array is the field index, and RebuildMaps holds the array lengths as
// 5 and 8, so a new title needs a change there too.
const uint32_t kLumetraTitles[] = {61243, 61384, 61385, 61386, 61245, 61246, 61247, 61383};
// Parallel to kBriscaTitles: the title at position i names in the file the field that
// kBriscaTitles names at i.
const uint32_t kPlainvoxEnglish[] = {60391, 60392, 60393, 60394, 60395};
const uint32_t kPlainvoxGerman[] = {60396, 60397, 60398, 60399, 60400};

// Same order as kSeparatorTitles, as the stored index selects from both. The record default 3
// gives ',' and the Plainvox default 2 gives ';'.
const char kSeparators[] = {'\t', '|', ';', ','};
const uint32_t kSeparatorTitles[] = {60404, 60405, 60406, 60407};
const uint32_t kLineEndTitles[] = {60410, 60411};
const uint32_t kExtraTitles[] = {60408, 60409};

// The column maps are kept after the object stream: a tag, then per record with a map its
// key, mode and positions. A reader of the object stream alone stops before it.
constexpr uint32_t kColumnMapTag = 0x504D435A; // "ZCMP"

// The text is the key, so the result is sorted by text, not by index, and of two choices with
// equal text the later index stays.
template <size_t N>
void FillChoices(const uint32_t (&ids)[N], std::map<std::string, int32_t>& out) {
    out.clear();
    for (size_t i = 0; i < N; ++i)
        out[LoadResString(ids[i])] = static_cast<int32_t>(i);
}

// Turns a failed read or check into CArchiveError, which leaves ReadStream at once and is caught
// in LoadFrom.
void Need(bool ok) {
    if (!ok)
        throw CArchiveError{};
}

uint16_t ReadWord(CArchive& ar) {
    uint16_t v = 0;
    Need(ar.ReadU16(v));
    return v;
}

} // namespace

// The range check matters because neither the stream reader nor SetSeparator limits the index: a
// stored 7 gives ','.
char SeparatorCharOf(int32_t index) {
    return index >= 0 && index < 4 ? kSeparators[index] : ',';
}

// ---- title maps --------------------------------------------------------------------------------

void C_IEIFBase::GetTitles(std::vector<std::string>& titles) const {
    titles.clear();
    for (const auto& p : pairs_)
        titles.push_back(p.first);
}

bool C_IEIFBase::LookupIndex(const std::string& title, uint16_t& index) const {
    for (const auto& p : pairs_)
        if (p.first == title) {
            index = p.second;
            return true;
        }
    return false;
}

// A known title gets the new index but keeps its place in the order, so a title occurs once in the
// map.
void C_IEIFBase::SetAt(const std::string& title, uint16_t index) {
    for (auto& p : pairs_)
        if (p.first == title) {
            p.second = index;
            return;
        }
    pairs_.emplace_back(title, index);
}

// Places each title at its index instead of its insertion order: ("A", 1), ("B", 0) gives "B",
// "A". With three titles at 0, 1 and 5, the last one is left out and position 2 stays empty.
void C_IETextIF::GetTitles(std::vector<std::string>& titles) const {
    titles.assign(pairs_.size(), std::string());
    for (const auto& p : pairs_)
        if (p.second < titles.size())
            titles[p.second] = p.first;
}

namespace {

// An archive string: its length in a byte, or 0xFF and a 16-bit length, or 0xFF 0xFFFF and a
// 32-bit length; then the characters.
void WriteArchiveString(CArchive& ar, const std::string& text) {
    const size_t n = text.size();
    // 0xFF announces a longer form, so 254 is the longest length that fits the single byte. A
    // length of 300 is written as 0xFF and a 16-bit 300; from 0xFFFE on, the 32-bit form is used.
    if (n < 0xFF) {
        ar.WriteByte(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        ar.WriteByte(0xFF);
        ar.WriteU16(static_cast<uint16_t>(n));
    } else {
        ar.WriteByte(0xFF);
        ar.WriteU16(0xFFFF);
        ar.WriteU32(static_cast<uint32_t>(n));
    }
    ar.Write(text.data(), n);
}

std::string ReadArchiveString(CArchive& ar) {
    uint8_t b = 0;
    Need(ar.ReadByte(b));
    uint32_t n = b;
    if (b == 0xFF) {
        n = ReadWord(ar);
        if (n == 0xFFFF)
            Need(ar.ReadU32(n));
    }
    // No title is longer than what is left of the stream.
    Need(n <= ar.GetFile().GetLength() - ar.GetFile().GetPosition());
    std::string text(n, '\0');
    Need(ar.Read(text.data(), n) == n);
    return text;
}

} // namespace

// Reading adds to the map through SetAt without clearing it: titles already there stay, and an
// equal title gets the index from the stream.
void C_IETextIF::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteU32(static_cast<uint32_t>(pairs_.size()));
        for (const auto& p : pairs_) {
            WriteArchiveString(ar, p.first);
            ar.WriteU32(p.second);
        }
        return;
    }
    uint32_t count = 0;
    Need(ar.ReadU32(count));
    for (uint32_t i = 0; i < count; ++i) {
        const std::string title = ReadArchiveString(ar);
        uint32_t index = 0;
        Need(ar.ReadU32(index));
        SetAt(title, static_cast<uint16_t>(index));
    }
}

// ---- records -----------------------------------------------------------------------------------

std::vector<int32_t*> C_IEConfigData::Fields() {
    // This order is the stream layout for both directions of Serialize. Moving, adding or removing
    // an entry shifts the values of records already stored.
    return {&allowEdit,         &reserved1, &reserved2, &allowChange, &headerLine, &evaluateHeader,
            &omitTrailingEmpty, &lineEnd,   &separator, &extraChoice, &titleMode};
}

void C_IEConfigData::Serialize(CArchive& ar) {
    for (int32_t* f : Fields()) {
        if (ar.IsStoring()) {
            ar.WriteU32(static_cast<uint32_t>(*f));
        } else {
            // Read into a temporary, so a short read throws before the field is touched.
            uint32_t v = 0;
            Need(ar.ReadU32(v));
            *f = static_cast<int32_t>(v);
        }
    }
}

// Starts from the member initialisers and changes only what differs by key. The Plainvox records
// have both permission flags at 0, which makes Guarded refuse changes to separator, line end and
// extra choice.
std::unique_ptr<C_IEConfigData> C_IEConfigSet::MakeDefaults(uint16_t key) {
    auto r = std::make_unique<C_IEConfigData>();
    if (key == kConfigPlainvoxEnglish || key == kConfigPlainvoxGerman) {
        r->allowEdit = r->allowChange = 0;
        r->headerLine = r->evaluateHeader = 1;
        r->separator = 2;
    }
    r->titleMode = key == kConfigLumetra ? 1 : 0;
    RebuildMaps(*r, key);
    return r;
}

// Builds three maps that share the index i. For Plainvox English and i = 1, the text of 61244 goes
// to entryFields and that of 60392 to fileColumns, both with 1, and the pair goes to titleMap. A
// key other than 1, 2 or 3 gets the Brisca titles on both sides.
void C_IEConfigSet::RebuildMaps(C_IEConfigData& record, uint16_t key) {
    const uint32_t* internal = kBriscaTitles;
    const uint32_t* file = kBriscaTitles;
    size_t n = 5;
    if (key == kConfigLumetra) {
        internal = file = kLumetraTitles;
        n = 8;
    } else if (key == kConfigPlainvoxEnglish) {
        file = kPlainvoxEnglish;
    } else if (key == kConfigPlainvoxGerman) {
        file = kPlainvoxGerman;
    }
    // Emptied first, since SetAt would otherwise keep titles from an earlier build.
    record.entryFields.RemoveAll();
    record.fileColumns.RemoveAll();
    record.titleMap.clear();
    for (size_t i = 0; i < n; ++i) {
        const std::string in = LoadResString(internal[i]);
        const std::string out = LoadResString(file[i]);
        record.entryFields.SetAt(in, static_cast<uint16_t>(i));
        record.fileColumns.SetAt(out, static_cast<uint16_t>(i));
        record.titleMap.emplace_back(in, out);
    }
}

// ---- the set -----------------------------------------------------------------------------------

C_IEConfigSet& IEConfigSet() {
    // Created at the first call without any record, so HasCurrent is false until a load.
    static C_IEConfigSet set;
    return set;
}

// Loads from no bytes, which gives defaults only; the settings value is read by Load alone.
C_IEConfigSet& LoadedIEConfigSet() {
    C_IEConfigSet& set = IEConfigSet();
    if (!set.HasCurrent())
        set.LoadFrom(std::string());
    return set;
}

// The status of Select is not passed on: with an unknown key the record selected before stays
// current.
C_IEConfigSet& SelectIEConfig(uint16_t key) {
    C_IEConfigSet& set = LoadedIEConfigSet();
    set.Select(key);
    return set;
}

uint16_t FamilyConfigKey(bool lumetra) {
    return lumetra ? kConfigLumetra : kConfigBrisca;
}

// Expects a count, then for each record its key, a class tag and eleven values, then the current
// key and optionally the column maps. An error throws midway, and the records read up to then
// remain in records_.
void C_IEConfigSet::ReadStream(CArchive& ar) {
    uint32_t count = ReadWord(ar);
    if (count == 0xFFFF)
        Need(ar.ReadU32(count));
    // Object indexes of the stream: 1 is the record class once it has been named.
    bool classKnown = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t key = ReadWord(ar);
        const uint16_t tag = ReadWord(ar);
        // The first object carries 0xFFFF, the schema and the class name; later ones refer back
        // with 0x8001, the class bit 0x8000 plus object index 1. A second naming or a reference
        // before the naming is refused.
        if (tag == 0xFFFF) {
            Need(!classKnown && ReadWord(ar) == kIEConfigSchema);
            const uint16_t len = ReadWord(ar);
            // Checked before the read, so the name fits the 32-byte buffer.
            Need(len == std::strlen(kIEConfigClassName));
            char name[32] = {};
            Need(ar.Read(name, len) == len && std::memcmp(name, kIEConfigClassName, len) == 0);
            classKnown = true;
        } else {
            Need(classKnown && tag == 0x8001);
        }
        // Filled completely before it enters the set, so a stream that ends inside a record leaves
        // no half-read one behind.
        auto record = std::make_unique<C_IEConfigData>();
        record->Serialize(ar);
        // The assignment below destroys an earlier record of the same key, so a pointer to it is
        // dropped first.
        if (current_ == records_[key].get())
            current_ = nullptr;
        records_[key] = std::move(record);
    }
    currentKey_ = ReadWord(ar);
    // If the key has no record, current_ stays null and LoadFrom falls back to key 0.
    const auto found = records_.find(currentKey_);
    if (found != records_.end()) {
        current_ = found->second.get();
        selected_ = true;
    }
    // The column maps, when there are any.
    uint32_t tag = 0;
    // Not wrapped in Need, because a stream may properly end after the current key.
    if (!ar.ReadU32(tag) || tag != kColumnMapTag)
        return;
    const uint16_t maps = ReadWord(ar);
    for (uint16_t i = 0; i < maps; ++i) {
        const uint16_t key = ReadWord(ar);
        uint8_t mode = 0, n = 0;
        // The mode is checked before the cast, so only values 0 to 2 become a ColumnMapMode.
        Need(ar.ReadByte(mode) && mode <= 2 && ar.ReadByte(n));
        CColumnMapSetting m;
        m.mode = static_cast<ColumnMapMode>(mode);
        for (uint8_t k = 0; k < n; ++k) {
            uint8_t p = 0;
            Need(ar.ReadByte(p));
            // Positions are stored one higher: 0 is read as -1, and 3 as 2.
            m.positions.push_back(p == 0 ? -1 : p - 1);
        }
        // A map whose key has no record is still read to its end, which keeps the next one
        // aligned, and then dropped.
        const auto r = records_.find(key);
        if (r != records_.end())
            r->second->columnMap = m;
    }
}

void C_IEConfigSet::LoadFrom(const std::string& bytes) {
    // Destroys the old records, so references from Current and pointers from Record end here.
    records_.clear();
    current_ = nullptr;
    selected_ = false;
    currentKey_ = 0;
    if (!bytes.empty()) {
        CMemFile mem(bytes);
        CArchive ar(mem, CArchive::load);
        try {
            ReadStream(ar);
        } catch (const CArchiveError&) {
            // A damaged or foreign value: what was read stays, the rest gets defaults.
        }
    }
    // Records with higher keys stay in the set as read, but their title maps remain empty.
    for (uint16_t key = 0; key < 4; ++key) {
        auto& slot = records_[key];
        if (slot) {
            RebuildMaps(*slot, key);
            continue;
        }
        slot = MakeDefaults(key);
        // When record 0 has to be made, it also becomes the current one, whatever key the stream
        // selected.
        if (key == kConfigBrisca) {
            currentKey_ = key;
            current_ = slot.get();
            selected_ = true;
        }
    }
    // A stream that ended before its current key, or named a key without a record: key 0.
    if (!current_) {
        currentKey_ = kConfigBrisca;
        current_ = records_[kConfigBrisca].get();
        selected_ = true;
    }
}

void C_IEConfigSet::Load() {
    // Stays empty without a settings object, and LoadFrom then builds the defaults.
    CMemFile mem;
    if (g_setConfigData)
        g_setConfigData->ReadBytes(mem);
    LoadFrom(mem.Data());
}

// Writes the records in ascending key order, as the map holds them. Maps are counted in the first
// pass because their number precedes them in the stream.
std::string C_IEConfigSet::SaveToBytes() {
    CMemFile mem;
    CArchive ar(mem, CArchive::store);
    const size_t count = records_.size();
    if (count < 0xFFFF) {
        ar.WriteU16(static_cast<uint16_t>(count));
    } else {
        ar.WriteU16(0xFFFF);
        ar.WriteU32(static_cast<uint32_t>(count));
    }
    bool first = true;
    size_t maps = 0;
    for (auto& [key, record] : records_) {
        ar.WriteU16(key);
        if (first) {
            ar.WriteU16(0xFFFF);
            ar.WriteU16(kIEConfigSchema);
            const uint16_t len = static_cast<uint16_t>(std::strlen(kIEConfigClassName));
            ar.WriteU16(len);
            ar.Write(kIEConfigClassName, len);
            first = false;
        } else {
            ar.WriteU16(0x8001);
        }
        record->Serialize(ar);
        if (record->columnMap.mode != ColumnMapMode::none)
            ++maps;
    }
    ar.WriteU16(currentKey_);
    // Without a map in use nothing follows the current key, not even the tag.
    if (maps) {
        ar.WriteU32(kColumnMapTag);
        ar.WriteU16(static_cast<uint16_t>(maps));
        for (auto& [key, record] : records_) {
            const CColumnMapSetting& m = record->columnMap;
            if (m.mode == ColumnMapMode::none)
                continue;
            ar.WriteU16(key);
            ar.WriteByte(static_cast<uint8_t>(m.mode));
            // The count is one byte, so positions after the first 255 are not stored.
            const size_t n = std::min<size_t>(m.positions.size(), 255);
            ar.WriteByte(static_cast<uint8_t>(n));
            for (size_t k = 0; k < n; ++k)
                ar.WriteByte(static_cast<uint8_t>(m.positions[k] < 0 ? 0 : m.positions[k] + 1));
        }
    }
    lastError_ = 0;
    return mem.Detach();
}

void C_IEConfigSet::Save() {
    const CMemFile mem(SaveToBytes());
    if (g_setConfigData)
        g_setConfigData->WriteBytes(mem);
}

// A failed selection leaves the current record and key as they were.
uint16_t C_IEConfigSet::Select(uint16_t key) {
    const auto found = records_.find(key);
    if (found == records_.end()) {
        lastError_ = kErrNoSuchConfig;
        return kIEFailed;
    }
    currentKey_ = key;
    current_ = found->second.get();
    selected_ = true;
    lastError_ = 0;
    return kIEOk;
}

const C_IEConfigData* C_IEConfigSet::Record(uint16_t key) const {
    const auto found = records_.find(key);
    return found == records_.end() ? nullptr : found->second.get();
}

// Ascending, by the order of std::map.
std::vector<uint16_t> C_IEConfigSet::Keys() const {
    std::vector<uint16_t> keys;
    for (const auto& r : records_)
        keys.push_back(r.first);
    return keys;
}

char C_IEConfigSet::SeparatorChar() const {
    return SeparatorCharOf(current_->separator);
}

// Bypasses Guarded, so the title line settings can change even in the locked Plainvox records.
void C_IEConfigSet::SetHeader(int32_t headerLine, int32_t evaluateHeader) {
    current_->headerLine = headerLine;
    current_->evaluateHeader = evaluateHeader;
}

void C_IEConfigSet::SetOmitTrailingEmpty(int32_t omit) {
    current_->omitTrailingEmpty = omit;
}

// Both flags must be non-zero. Success does not reset lastError_, so LastError tells something
// about this call only after kIEFailed.
uint16_t C_IEConfigSet::Guarded(int32_t C_IEConfigData::*field, int32_t value) {
    if (!current_->allowEdit || !current_->allowChange) {
        lastError_ = kErrConfigLocked;
        return kIEFailed;
    }
    current_->*field = value;
    return kIEOk;
}

uint16_t C_IEConfigSet::SetSeparator(int32_t index) {
    return Guarded(&C_IEConfigData::separator, index);
}
uint16_t C_IEConfigSet::SetLineEnd(int32_t index) {
    return Guarded(&C_IEConfigData::lineEnd, index);
}
uint16_t C_IEConfigSet::SetExtraChoice(int32_t index) {
    return Guarded(&C_IEConfigData::extraChoice, index);
}

void C_IEConfigSet::SetColumnMap(const CColumnMapSetting& map) {
    current_->columnMap = map;
}

void C_IEConfigSet::SeparatorChoices(std::map<std::string, int32_t>& choices) {
    FillChoices(kSeparatorTitles, choices);
}
void C_IEConfigSet::LineEndChoices(std::map<std::string, int32_t>& choices) {
    FillChoices(kLineEndTitles, choices);
}
void C_IEConfigSet::ExtraChoices(std::map<std::string, int32_t>& choices) {
    FillChoices(kExtraTitles, choices);
}

void C_IEConfigSet::GetFileTitles(std::vector<std::string>& titles) const {
    current_->fileColumns.GetTitles(titles);
}

uint16_t C_IEConfigSet::FileTitleToField(const std::string& fileTitle, uint16_t& field) {
    // The qualification is needed: inside the class the member of the same name hides the free
    // function.
    if (zorvik::FileTitleToField(*current_, fileTitle, field))
        return kIEOk;
    lastError_ = kErrUnknownTitle;
    return kIEFailed;
}

// Goes from file title to internal title to index: in Plainvox English the text of 60393 leads to
// that of 61245 and so to field 2. The comparison is exact, and the first equal file title
// decides.
bool FileTitleToField(const C_IEConfigData& record, const std::string& fileTitle, uint16_t& field) {
    for (const auto& [internal, file] : record.titleMap)
        if (file == fileTitle)
            return record.entryFields.LookupIndex(internal, field);
    return false;
}

} // namespace zorvik
