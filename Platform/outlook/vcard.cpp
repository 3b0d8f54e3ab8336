// vCard text: contacts read with the GNOME address book's vCard parser (EVCard), which knows
// 2.1, 3.0 and 4.0, folding, escaping, QUOTED-PRINTABLE and CHARSET; and vCard 4.0 written.
#include "Platform/outlook/outlook.h"

#include <libebook-contacts/libebook-contacts.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace zorvik {
namespace {

using P = ContactProperty;

// Telephone properties by the TYPE values a number must carry, the most particular first; "voice"
// is written but not required. A number goes to the first row whose property is still free.
struct PhoneRow {
    P property;
    std::vector<const char*> types;
};
const std::vector<PhoneRow>& PhoneRows() {
    static const std::vector<PhoneRow> rows = {
        {P::BusinessFaxNumber, {"work", "fax"}},
        {P::HomeFaxNumber, {"home", "fax"}},
        {P::OtherFaxNumber, {"fax"}},
        {P::MobileTelephoneNumber, {"cell"}},
        {P::PagerNumber, {"pager"}},
        {P::ISDNNumber, {"isdn"}},
        {P::TelexNumber, {"x-evolution-telex"}},
        {P::RadioTelephoneNumber, {"x-evolution-radio"}},
        {P::AssistantTelephoneNumber, {"x-evolution-assistant"}},
        {P::CompanyMainTelephoneNumber, {"x-evolution-company"}},
        {P::BusinessTelephoneNumber, {"work", "voice"}},
        {P::Business2TelephoneNumber, {"work", "voice"}},
        {P::HomeTelephoneNumber, {"home", "voice"}},
        {P::Home2TelephoneNumber, {"home", "voice"}},
        {P::PrimaryTelephoneNumber, {"pref"}},
        {P::OtherTelephoneNumber, {"voice"}},
    };
    return rows;
}

// The parts of an address (ADR: post office box, extended, street, locality, region, code,
// country) and the properties they fill; the first of each group is the whole address.
struct AddressGroup {
    const char* type; // nullptr: the other address
    P whole, city, country, code, box, state, street;
};
const AddressGroup kAddressGroups[] = {
    {"work", P::BusinessAddress, P::BusinessAddressCity, P::BusinessAddressCountry,
     P::BusinessAddressPostalCode, P::BusinessAddressPostOfficeBox, P::BusinessAddressState,
     P::BusinessAddressStreet},
    {"home", P::HomeAddress, P::HomeAddressCity, P::HomeAddressCountry, P::HomeAddressPostalCode,
     P::HomeAddressPostOfficeBox, P::HomeAddressState, P::HomeAddressStreet},
    {nullptr, P::OtherAddress, P::OtherAddressCity, P::OtherAddressCountry,
     P::OtherAddressPostalCode, P::OtherAddressPostOfficeBox, P::OtherAddressState,
     P::OtherAddressStreet},
};

// Single-text vCard properties.
struct TextRow {
    const char* name;
    P property;
};
const TextRow kTextRows[] = {
    {"FN", P::FullName},
    {"TITLE", P::JobTitle},
    {"ROLE", P::Profession},
    {"X-EVOLUTION-OFFICE", P::OfficeLocation},
    {"HOBBY", P::Hobby},
    {"FBURL", P::InternetFreeBusyAddress},
    {"CATEGORIES", P::Categories},
    {"X-EVOLUTION-ASSISTANT", P::AssistantName},
    {"X-ASSISTANT", P::AssistantName},
    {"NOTE", P::Body},
    {"X-EVOLUTION-SPOUSE", P::Spouse},
    {"X-SPOUSE", P::Spouse},
    {"NICKNAME", P::NickName},
    {"LANG", P::Language},
    {"URL", P::WebPage},
    {"BDAY", P::Birthday},
    {"ANNIVERSARY", P::Anniversary},
    {"X-ANNIVERSARY", P::Anniversary},
    {"X-EVOLUTION-ANNIVERSARY", P::Anniversary},
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IEquals(const char* a, const char* b) {
    return a && b && g_ascii_strcasecmp(a, b) == 0;
}

// TEXT as UTF-8: a value that is not (a vCard 2.1 without CHARSET) is read as Windows-1252.
std::string AsUtf8(const char* text) {
    if (!text)
        return {};
    if (g_utf8_validate(text, -1, nullptr))
        return text;
    gchar* converted = g_convert(text, -1, "UTF-8", "WINDOWS-1252", nullptr, nullptr, nullptr);
    std::string out = converted ? converted : "";
    g_free(converted);
    return out;
}

// The values (components) of ATTR.
std::vector<std::string> Values(EVCardAttribute* attr) {
    std::vector<std::string> out;
    for (GList* v = e_vcard_attribute_get_values(attr); v; v = v->next)
        out.push_back(AsUtf8(static_cast<const char*>(v->data)));
    return out;
}

// The TYPE values of ATTR in lower case, each list ("work,voice", quoted or not) split. vCard
// 2.1's bare parameters (TEL;WORK) arrive as TYPE values.
std::set<std::string> Types(EVCardAttribute* attr) {
    std::set<std::string> out;
    for (GList* p = e_vcard_attribute_get_params(attr); p; p = p->next) {
        auto* param = static_cast<EVCardAttributeParam*>(p->data);
        const char* name = e_vcard_attribute_param_get_name(param);
        const bool type = IEquals(name, "TYPE");
        if (!type && !IEquals(name, "PREF"))
            continue;
        if (!type) {
            out.insert("pref");
            continue;
        }
        for (GList* v = e_vcard_attribute_param_get_values(param); v; v = v->next) {
            std::string list = Lower(static_cast<const char*>(v->data));
            size_t at = 0;
            while (at <= list.size()) {
                const size_t comma = std::min(list.find(',', at), list.size());
                std::string t = list.substr(at, comma - at);
                t.erase(std::remove(t.begin(), t.end(), '"'), t.end());
                if (!t.empty())
                    out.insert(t);
                at = comma + 1;
            }
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& parts, const char* with) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty())
            continue;
        if (!out.empty())
            out += with;
        out += p;
    }
    return out;
}

void SetIfFree(CContactItem& c, P p, std::string value) {
    if (!c.Get(p) && !value.empty())
        c.Set(p, std::move(value));
}

// A telephone value as a number: the "tel:" of a URI value goes.
std::string PhoneText(std::string value) {
    if (value.size() >= 4 && g_ascii_strncasecmp(value.c_str(), "tel:", 4) == 0)
        value.erase(0, 4);
    return value;
}

void ReadPhone(CContactItem& c, const std::set<std::string>& types, std::string number) {
    for (const PhoneRow& row : PhoneRows()) {
        if (c.Get(row.property))
            continue;
        const bool all = std::all_of(row.types.begin(), row.types.end(), [&](const char* t) {
            return std::strcmp(t, "voice") == 0 || types.count(t);
        });
        if (all) {
            c.Set(row.property, std::move(number));
            return;
        }
    }
}

void ReadAddress(CContactItem& c, const std::set<std::string>& types,
                 const std::vector<std::string>& v) {
    const AddressGroup* group = &kAddressGroups[2];
    for (const AddressGroup& g : kAddressGroups)
        if (g.type && types.count(g.type)) {
            group = &g;
            break;
        }
    if (c.Get(group->whole))
        return;
    auto part = [&v](size_t i) { return i < v.size() ? v[i] : std::string(); };
    c.Set(group->whole,
          Join({part(0), part(1), part(2), Join({part(5), part(3)}, " "), part(4), part(6)}, "\n"));
    SetIfFree(c, group->box, part(0));
    SetIfFree(c, group->street, Join({part(1), part(2)}, " "));
    SetIfFree(c, group->city, part(3));
    SetIfFree(c, group->state, part(4));
    SetIfFree(c, group->code, part(5));
    SetIfFree(c, group->country, part(6));
}

bool IsListCard(EVCard* card) {
    auto value = [card](const char* name) {
        EVCardAttribute* a = e_vcard_get_attribute(card, name);
        GList* v = a ? e_vcard_attribute_get_values(a) : nullptr;
        return v ? static_cast<const char*>(v->data) : nullptr;
    };
    return IEquals(value("KIND"), "group") || IEquals(value("X-ADDRESSBOOKSERVER-KIND"), "group") ||
           IEquals(value("X-EVOLUTION-LIST"), "TRUE");
}

// The parser's warnings about broken cards are not the user's business.
void QuietParser() {
    static const bool done = [] {
        g_log_set_handler(
            "libebook-contacts",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                        G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        return true;
    }();
    (void)done;
}

// A line of the vCard folded at 75 bytes, never inside a UTF-8 sequence; CR LF after each part.
void AppendFolded(std::string& out, const std::string& line) {
    size_t at = 0, width = 75;
    while (line.size() - at > width) {
        size_t cut = at + width;
        while (cut > at + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line, at, cut - at);
        out += "\r\n ";
        at = cut;
        width = 74; // the space that begins a continuation counts
    }
    out.append(line, at, std::string::npos);
    out += "\r\n";
}

// TEXT as a vCard value: its line breaks as "\n", and ',', ';' and '\' escaped.
std::string Escaped(const std::string& value) {
    const std::string text = LineBreaksAsLf(value);
    gchar* e = e_vcard_escape_string(text.c_str());
    std::string out = e ? e : "";
    g_free(e);
    return out;
}

} // namespace

std::string LineBreaksAsLf(std::string text) {
    for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            text.erase(at, 1);
        else
            text[at] = '\n';
    }
    return text;
}

std::optional<ContactDate> CContactItem::GetDate(ContactProperty p) const {
    const std::optional<std::string>& t = Get(p);
    if (!t)
        return std::nullopt;
    EContactDate* d = e_contact_date_from_string(t->c_str());
    std::optional<ContactDate> out;
    if (d && d->month >= 1 && d->month <= 12 && d->day >= 1 && d->day <= 31)
        out = ContactDate{static_cast<int>(d->year), static_cast<int>(d->month),
                          static_cast<int>(d->day)};
    e_contact_date_free(d);
    return out;
}

std::vector<std::string_view> SplitVCards(std::string_view content) {
    std::vector<std::string_view> cards;
    size_t start = 0;
    int depth = 0; // vCards inside a vCard (2.1 AGENT) belong to it
    for (size_t at = 0; at < content.size();) {
        size_t end = content.find('\n', at);
        end = end == std::string_view::npos ? content.size() : end;
        std::string_view line = content.substr(at, end - at);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        auto is = [&line](const char* what) {
            return line.size() == std::strlen(what) &&
                   g_ascii_strncasecmp(line.data(), what, line.size()) == 0;
        };
        if (is("BEGIN:VCARD") && depth++ == 0)
            start = at;
        else if (is("END:VCARD") && depth > 0 && --depth == 0)
            cards.push_back(content.substr(start, std::min(end + 1, content.size()) - start));
        at = end + 1;
    }
    return cards;
}

std::unique_ptr<CContactItem> ParseVCard(std::string_view text, bool* isList) {
    QuietParser();
    std::string owned(text.data(), strnlen(text.data(), text.size()));
    // A card that is not UTF-8 (vCard 2.1 written in the Windows code page) is read as
    // Windows-1252; the parser would make the bytes replacement characters.
    if (!g_utf8_validate(owned.c_str(), -1, nullptr))
        owned = AsUtf8(owned.c_str());
    // The parser looks two characters past a quoted-printable '=' without checking for the end
    // of the text, so a value that ends in "=" or "=X" would make it read past the string: the
    // text always ends in empty lines, which a card does not mind.
    owned += "\r\n\r\n";
    EVCard* card = e_vcard_new_from_string(owned.c_str());
    if (!card)
        return nullptr;
    const bool list = IsListCard(card);
    if (isList)
        *isList = list;
    auto c = std::make_unique<CContactItem>();
    int emails = 0;
    for (GList* a = e_vcard_get_attributes(card); a; a = a->next) {
        auto* attr = static_cast<EVCardAttribute*>(a->data);
        const char* name = e_vcard_attribute_get_name(attr);
        const std::vector<std::string> v = Values(attr);
        if (v.empty() || !name)
            continue;
        auto part = [&v](size_t i) { return i < v.size() ? v[i] : std::string(); };
        if (IEquals(name, "N")) {
            SetIfFree(*c, P::LastName, part(0));
            SetIfFree(*c, P::FirstName, part(1));
            SetIfFree(*c, P::MiddleName, part(2));
            SetIfFree(*c, P::Title, part(3));
            SetIfFree(*c, P::Suffix, part(4));
        } else if (IEquals(name, "ORG")) {
            SetIfFree(*c, P::CompanyName, part(0));
            SetIfFree(*c, P::Department, Join({v.begin() + 1, v.end()}, ", "));
        } else if (IEquals(name, "TEL")) {
            ReadPhone(*c, Types(attr), PhoneText(Join(v, ";")));
        } else if (IEquals(name, "EMAIL") && emails < 3) {
            const P address = emails == 0   ? P::Email1Address
                              : emails == 1 ? P::Email2Address
                                            : P::Email3Address;
            c->Set(address, part(0));
            ++emails;
        } else if (IEquals(name, "ADR")) {
            ReadAddress(*c, Types(attr), v);
        } else {
            for (const TextRow& row : kTextRows)
                if (IEquals(name, row.name))
                    SetIfFree(*c, row.property, Join(v, IEquals(name, "CATEGORIES") ? "," : ";"));
        }
    }
    g_object_unref(card);
    // Outlook shows an address as "Name (address)".
    const std::string full = c->Get(P::FullName).value_or("");
    for (P address : {P::Email1Address, P::Email2Address, P::Email3Address}) {
        const std::optional<std::string>& a = c->Get(address);
        if (a && !a->empty())
            c->Set(static_cast<P>(static_cast<int>(address) + 1),
                   full.empty() ? *a : full + " (" + *a + ")");
    }
    return c;
}

std::unique_ptr<CContactItem> COutlookItem::QueryContact() const {
    if (kind_ != Kind::vcard)
        return nullptr;
    bool list = false;
    std::unique_ptr<CContactItem> c = ParseVCard(card_, &list);
    return list ? nullptr : std::move(c);
}

bool COutlookItem::IsDistributionList() const {
    if (kind_ != Kind::vcard)
        return false;
    bool list = false;
    ParseVCard(card_, &list);
    return list;
}

std::string FormatVCard40(const std::string& uid,
                          const std::vector<std::pair<ContactProperty, std::string>>& values) {
    auto value = [&values](P p) {
        for (const auto& [property, text] : values)
            if (property == p)
                return text;
        return std::string();
    };
    std::string out = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    AppendFolded(out, "UID:" + Escaped(uid));
    AppendFolded(out, "FN:" + Escaped(value(P::FullName)));
    const std::string company = value(P::CompanyName), department = value(P::Department);
    if (!company.empty() || !department.empty())
        AppendFolded(out, "ORG:" + Escaped(company) +
                              (department.empty() ? "" : ";" + Escaped(department)));
    for (const PhoneRow& row : PhoneRows()) {
        const std::string number = value(row.property);
        if (number.empty())
            continue;
        std::string types;
        for (const char* t : row.types)
            types += (types.empty() ? "" : ",") + std::string(t);
        AppendFolded(out, "TEL;TYPE=" + types + ":" + Escaped(number));
    }
    const std::string email = value(P::Email1Address);
    if (!email.empty())
        AppendFolded(out, "EMAIL:" + Escaped(email));
    out += "END:VCARD\r\n";
    return out;
}

} // namespace zorvik
