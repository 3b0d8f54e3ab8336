/*
 * Decides which columns of an imported line go into which fields of a phonebook entry, and fills
 * the entry accordingly. A map comes from one of three sources: columns taken in order, the
 * positions a user setting lists, or the recognized titles of a header line. Columns and fields
 * count from 0 inside the map, while the setting's text counts columns from 1. A map is built once
 * and then applied line by line through SetField; alternatively SingleColumns gives it as a plain
 * table, if no field depends on joining or on the line's content.
 */
#include "ImportExport/columnmap.h"

#include "Entries/pbentry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zorvik {
namespace {

// Only spaces and tabs are trimmed, and only at the ends. Bytes 0xC0 to 0xDE are then lowered by
// adding 0x20, so 0xC4 becomes 0xE4; 0xD7 is left out because it is the multiplication sign, not a
// letter.
std::string Folded(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    std::string out(text.substr(b, e - b));
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The umlauts of CP1252 in lower case.
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0xC0 && static_cast<unsigned char>(c) <= 0xDE &&
            static_cast<unsigned char>(c) != 0xD7)
            c = static_cast<char>(static_cast<unsigned char>(c) + 0x20);
    return out;
}

// Titles are compared whole with a folded text, so an entry written with a capital or an outer
// space would never match. A literal is split after \xe4 where an f follows, since the hex escape
// would otherwise swallow that letter.
struct KnownHeader {
    const char* title; // lower case, CP1252
    HeaderRole role;
};

// The column titles of the common address books and spreadsheets, English and German.
const KnownHeader kKnownHeaders[] = {
    {"name", HeaderRole::name},
    {"display name", HeaderRole::name},
    {"full name", HeaderRole::name},
    {"anzeigename", HeaderRole::name},
    {"vollst\xe4ndiger name", HeaderRole::name},
    {"given name", HeaderRole::given},
    {"first name", HeaderRole::given},
    {"vorname", HeaderRole::given},
    {"additional name", HeaderRole::middle},
    {"middle name", HeaderRole::middle},
    {"weitere vornamen", HeaderRole::middle},
    {"family name", HeaderRole::family},
    {"last name", HeaderRole::family},
    {"surname", HeaderRole::family},
    {"nachname", HeaderRole::family},
    {"phone", HeaderRole::phone},
    {"telephone", HeaderRole::phone},
    {"telefon", HeaderRole::phone},
    {"mobile", HeaderRole::phone},
    {"mobile phone", HeaderRole::phone},
    {"mobile number", HeaderRole::phone},
    {"business phone", HeaderRole::phone},
    {"business phone 2", HeaderRole::phone},
    {"work phone", HeaderRole::phone},
    {"home phone", HeaderRole::phone},
    {"home phone 2", HeaderRole::phone},
    {"primary phone", HeaderRole::phone},
    {"other phone", HeaderRole::phone},
    {"company main phone", HeaderRole::phone},
    {"car phone", HeaderRole::phone},
    {"mobiltelefon", HeaderRole::phone},
    {"handy", HeaderRole::phone},
    {"telefon gesch\xe4"
     "ftlich",
     HeaderRole::phone},
    {"telefon gesch\xe4"
     "ftlich 2",
     HeaderRole::phone},
    {"telefon privat", HeaderRole::phone},
    {"telefon privat 2", HeaderRole::phone},
    {"weiteres telefon", HeaderRole::phone},
    {"haupttelefon", HeaderRole::phone},
    {"autotelefon", HeaderRole::phone},
    {"tel. dienstlich", HeaderRole::phone},
    {"tel. privat", HeaderRole::phone},
    {"mobil-tel.-nr.", HeaderRole::phone},
    {"company", HeaderRole::company},
    {"organization", HeaderRole::company},
    {"organization name", HeaderRole::company},
    {"organization 1 - name", HeaderRole::company},
    {"firma", HeaderRole::company},
    {"organisation", HeaderRole::company},
    {"e-mail", HeaderRole::email},
    {"email", HeaderRole::email},
    {"e-mail address", HeaderRole::email},
    {"primary email", HeaderRole::email},
    {"e-mail-adresse", HeaderRole::email},
    {"prim\xe4re e-mail-adresse", HeaderRole::email},
    {"notes", HeaderRole::note},
    {"note", HeaderRole::note},
    {"notizen", HeaderRole::note},
    {"job title", HeaderRole::jobTitle},
    {"position", HeaderRole::jobTitle},
    {"arbeitstitel", HeaderRole::jobTitle},
};

bool StartsWith(const std::string& s, std::string_view p) {
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}
// The size test must come first: without it the start offset would wrap for a text shorter than P.
bool EndsWith(const std::string& s, std::string_view p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

} // namespace

// OUT is written only on success. "3,-,1" gives the positions 2, -1, 0: field 0 from the third
// column, field 1 from none, field 2 from the first. An empty text or a trailing comma leaves an
// empty item and is refused.
bool CColumnMapSetting::Parse(std::string_view text, CColumnMapSetting& out) {
    CColumnMapSetting m;
    if (text == "none") {
        out = m;
        return true;
    }
    if (text == "auto") {
        m.mode = ColumnMapMode::automatic;
        out = m;
        return true;
    }
    m.mode = ColumnMapMode::positions;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item == "-") {
            m.positions.push_back(-1);
        } else {
            // Three digits at most keep atoi far from overflow; leading zeros pass, so "007" is
            // column 7.
            if (item.empty() || item.size() > 3 ||
                !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            const int column = std::atoi(std::string(item).c_str());
            if (column < 1 || column > 255)
                return false;
            m.positions.push_back(column - 1);
        }
        if (m.positions.size() > 255)
            return false;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    out = m;
    return true;
}

// Gives the form Parse reads, with columns counted from 1 again and "-" for a field without a
// column.
std::string CColumnMapSetting::Text() const {
    if (mode == ColumnMapMode::none)
        return "none";
    if (mode == ColumnMapMode::automatic)
        return "auto";
    std::string out;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (i)
            out += ',';
        out += positions[i] < 0 ? "-" : std::to_string(positions[i] + 1);
    }
    return out;
}

// TITLE must be CP1252 for the umlaut titles to match. The table is tried first, then the numbered
// pattern, where both ends must fit: "Phone 2 - Value" is a phone, "Phone 2 - Type" is nothing.
HeaderRole RecognizeHeader(std::string_view title) {
    const std::string t = Folded(title);
    for (const KnownHeader& k : kKnownHeaders)
        if (t == k.title)
            return k.role;
    // Numbered columns of address book exports: "Phone 2 - Value", "E-mail 1 - Value".
    if (EndsWith(t, " - value")) {
        if (StartsWith(t, "phone "))
            return HeaderRole::phone;
        if (StartsWith(t, "e-mail "))
            return HeaderRole::email;
    }
    return HeaderRole::none;
}

CColumnMap CColumnMap::Identity(int columns) {
    CColumnMap m;
    for (int p = 0; p < columns; ++p)
        m.fieldColumns_.push_back({p});
    m.expected_ = columns;
    return m;
}

// Positions beyond FIELDCOUNT are dropped. Fields marked -1 or not listed keep an empty column
// list, which makes Apply leave them untouched.
CColumnMap CColumnMap::FromPositions(const std::vector<int>& positions, int fieldCount) {
    CColumnMap m;
    m.fieldColumns_.resize(fieldCount);
    for (int f = 0; f < fieldCount && f < static_cast<int>(positions.size()); ++f)
        if (positions[f] >= 0)
            m.fieldColumns_[f].push_back(positions[f]);
    return m;
}

// MAP is changed only when a name column is found. With NUMBERCOUNT 3, the titles "Vorname",
// "Nachname", "Handy", "E-Mail" give field 0 the columns 0 and 1, put column 2 in the phone list
// for fields 1 to 3, and give field 4 column 3.
bool CColumnMap::FromHeader(const std::vector<std::string>& titles, int fieldCount, int numberCount,
                            CColumnMap& map) {
    // Indexed by the role's value, so a HeaderRole of 10 or more would need a larger array.
    std::vector<int> byRole[10];
    for (int c = 0; c < static_cast<int>(titles.size()); ++c)
        byRole[static_cast<int>(RecognizeHeader(titles[c]))].push_back(c);
    auto first = [&](HeaderRole r) {
        const auto& v = byRole[static_cast<int>(r)];
        return v.empty() ? -1 : v.front();
    };
    CColumnMap m;
    m.fieldColumns_.resize(fieldCount);
    // A full name column wins over the name parts, which would otherwise repeat it. The parts are
    // added in the order in which Apply joins them.
    if (first(HeaderRole::name) >= 0) {
        m.fieldColumns_[0].push_back(first(HeaderRole::name));
    } else {
        for (HeaderRole r : {HeaderRole::given, HeaderRole::middle, HeaderRole::family})
            if (first(r) >= 0)
                m.fieldColumns_[0].push_back(first(r));
    }
    if (m.fieldColumns_[0].empty())
        return false;
    m.phoneColumns_ = byRole[static_cast<int>(HeaderRole::phone)];
    for (int f = 1; f <= numberCount && f < fieldCount; ++f)
        m.numberFields_.push_back(f);
    // Text fields are filled without gaps: if there is no company column, the e-mail takes the
    // first one. When they run out, the later roles in the list are dropped.
    int text = numberCount + 1;
    for (HeaderRole r :
         {HeaderRole::company, HeaderRole::email, HeaderRole::note, HeaderRole::jobTitle}) {
        if (text >= fieldCount)
            break;
        if (first(r) >= 0)
            m.fieldColumns_[text++].push_back(first(r));
    }
    m.expected_ = static_cast<int>(titles.size());
    map = std::move(m);
    return true;
}

void CColumnMap::Apply(const std::vector<std::string>& fields, CPBEntry& entry) const {
    Apply(std::vector<std::string_view>(fields.begin(), fields.end()), entry);
}

// ENTRY is not cleared here, so a field that receives nothing keeps its former content. Column
// numbers must not be negative, as only the upper end is checked.
void CColumnMap::Apply(const std::vector<std::string_view>& fields, CPBEntry& entry) const {
    const int count = static_cast<int>(fields.size());
    for (size_t f = 0; f < fieldColumns_.size(); ++f) {
        const std::vector<int>& cols = fieldColumns_[f];
        // An empty value is stored too and empties the field, but a line too short to have the
        // column leaves the field alone. A joined field is set even if all its columns are
        // missing.
        if (cols.size() == 1) {
            // The common case: one column, taken as it stands.
            if (cols[0] < count)
                entry.SetField(static_cast<int>(f), fields[cols[0]]);
            continue;
        }
        std::string joined;
        for (int c : cols) {
            if (c >= count || fields[c].empty())
                continue;
            if (!joined.empty())
                joined += ' ';
            joined += fields[c];
        }
        if (!cols.empty())
            entry.SetField(static_cast<int>(f), joined);
    }
    // Phones close up: with phone columns 2, 4 and 5 holding "", "123" and "456", the first number
    // field gets "123" and the second "456".
    size_t next = 0;
    for (int c : phoneColumns_) {
        if (next >= numberFields_.size())
            break;
        if (c < count && !fields[c].empty())
            entry.SetField(numberFields_[next++], fields[c]);
    }
}

// Phones that fill number fields rule out a fixed table, because their place depends on which
// values are empty in the line. COLUMNS needs room for COUNT values, gets -1 for a field without a
// column, and may be partly written when the result is false.
bool CColumnMap::SingleColumns(int count, int* columns) const {
    if (!phoneColumns_.empty() && !numberFields_.empty())
        return false;
    for (int f = 0; f < count; ++f) {
        columns[f] = -1;
        if (static_cast<size_t>(f) >= fieldColumns_.size())
            continue;
        const std::vector<int>& cols = fieldColumns_[f];
        if (cols.size() > 1)
            return false;
        if (!cols.empty())
            columns[f] = cols[0];
    }
    return true;
}

} // namespace zorvik
