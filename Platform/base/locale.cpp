/*
 * Translates between POSIX locale names and LANGID values by scanning one constant table in both
 * directions. A name is cut into language and territory, checked, brought to the table's letter
 * case and looked up; the way back splits the identifier and searches for a row with the same
 * numbers. The one mutable state is a language per thread, which takes precedence over the
 * environment while it is not 0.
 */
#include "Platform/base/locale.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zorvik {

namespace {

struct Territory {
    const char* code; // ISO 3166 territory
    uint16_t sub;     // Windows sublanguage
};

// Row order matters where rows share a primary language: lookups by identifier take the first that
// fits, so "nb" must stay ahead of "no" for Norwegian to come out as "nb_NO".
struct Language {
    const char* iso;           // ISO 639 language code of the locale name
    uint16_t primary;          // Windows primary language
    const char* english;       // English name of the language
    uint16_t defaultSub;       // sublanguage without (or with an unknown) territory
    // Spanish fills 20 entries, which leaves one zeroed entry to stop the loops. A longer list
    // needs a larger bound, or the loops would run past the array.
    Territory territories[21]; // ends at the first entry without a code
};

// The languages the program knows, with the territories Windows gives sublanguages of their own.
const Language kLanguages[] = {
    {"da", LANG_DANISH, "Danish", 1, {{"DK", 1}}},
    {"de", LANG_GERMAN, "German", 1, {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}}},
    {"el", LANG_GREEK, "Greek", 1, {{"GR", 1}}},
    {"en",
     LANG_ENGLISH,
     "English",
     1,
     {{"US", 1},
      {"GB", 2},
      {"AU", 3},
      {"CA", 4},
      {"NZ", 5},
      {"IE", 6},
      {"ZA", 7},
      {"JM", 8},
      {"BZ", 10},
      {"TT", 11},
      {"ZW", 12},
      {"PH", 13},
      {"IN", 16},
      {"MY", 17},
      {"SG", 18}}},
    {"es", LANG_SPANISH, "Spanish", 3, {{"ES", 3},  {"MX", 2},  {"GT", 4},  {"CR", 5},
                                        {"PA", 6},  {"DO", 7},  {"VE", 8},  {"CO", 9},
                                        {"PE", 10}, {"AR", 11}, {"EC", 12}, {"CL", 13},
                                        {"UY", 14}, {"PY", 15}, {"BO", 16}, {"SV", 17},
                                        {"HN", 18}, {"NI", 19}, {"PR", 20}, {"US", 21}}},
    {"fi", LANG_FINNISH, "Finnish", 1, {{"FI", 1}}},
    {"fr",
     LANG_FRENCH,
     "French",
     1,
     {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}, {"MC", 6}}},
    {"it", LANG_ITALIAN, "Italian", 1, {{"IT", 1}, {"CH", 2}}},
    {"nl", LANG_DUTCH, "Dutch", 1, {{"NL", 1}, {"BE", 2}}},
    {"nb", LANG_NORWEGIAN, "Norwegian", 1, {{"NO", 1}}},
    {"nn", LANG_NORWEGIAN, "Norwegian", 2, {{"NO", 2}}},
    {"no", LANG_NORWEGIAN, "Norwegian", 1, {{"NO", 1}}},
    {"pt", LANG_PORTUGUESE, "Portuguese", 1, {{"BR", 1}, {"PT", 2}}},
    {"sv", LANG_SWEDISH, "Swedish", 1, {{"SE", 1}, {"FI", 2}}},
};

constexpr uint16_t kSublangDefault = 1;

// Plain ASCII tests, so that the result does not depend on the C locale in force, as isalpha
// would.
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// 0 stands for "not set", so LANG_NEUTRAL with sublanguage 0 cannot be chosen as a thread
// language.
thread_local LANGID t_threadLanguage = 0;

} // namespace

// ID is written only on success; each return of false leaves the caller's value alone.
bool LanguageIdFromLocaleName(const std::string& name, LANGID& id) {
    // language[_territory][.codeset][@modifier]
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base == "C" || base == "POSIX") {
        id = kLangIdEnglishUS;
        return true;
    }
    std::string lang, territory;
    auto underscore = base.find('_');
    lang = base.substr(0, underscore);
    if (underscore != std::string::npos)
        territory = base.substr(underscore + 1);
    if (lang.size() < 2 || lang.size() > 3)
        return false;
    for (char c : lang)
        if (!IsAlpha(c))
            return false;
    // Tests for the underscore, not for a non-empty territory, so that "de_" is refused instead of
    // passing as "de".
    if (underscore != std::string::npos) {
        if (territory.size() < 2 || territory.size() > 3)
            return false;
        // Digits are allowed for numeric area codes: "es_419" is valid, matches no territory and
        // so gets the Spanish default, sublanguage 3.
        for (char c : territory)
            if (!IsAlpha(c) && !(c >= '0' && c <= '9'))
                return false;
    }
    // The table comparison is case-sensitive, so "DE_at" has to become "de" and "AT" before the
    // search.
    for (char& c : lang)
        c = Lower(c);
    for (char& c : territory)
        c = Upper(c);
    for (const Language& l : kLanguages) {
        if (lang != l.iso)
            continue;
        // Stands when the territory is empty or not listed: "es" gives (3 << 10) | 0x0A = 0x0C0A.
        uint16_t sub = l.defaultSub;
        for (const Territory* t = l.territories; t->code; ++t)
            if (territory == t->code) {
                sub = t->sub;
                break;
            }
        id = MAKELANGID(l.primary, sub);
        return true;
    }
    // A well-formed name of an unlisted language, such as "ja_JP", still counts as success;
    // callers recognise it by LANG_NEUTRAL.
    id = MAKELANGID(LANG_NEUTRAL, kSublangDefault);
    return true;
}

std::string UserLocaleName() {
    // This is the POSIX order of precedence for messages. An empty variable counts as unset, so
    // the search goes on to the next one.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "C";
}

bool GetUserDefaultLanguageId(LANGID& id, uint32_t* code) {
    if (LanguageIdFromLocaleName(UserLocaleName(), id))
        return true;
    if (code)
        *code = EINVAL;
    return false;
}

LANGID GetThreadLanguageId() {
    if (t_threadLanguage != 0)
        return t_threadLanguage;
    // The result is not stored in t_threadLanguage, so a thread without its own language follows
    // later changes of the environment.
    LANGID id = 0;
    return GetUserDefaultLanguageId(id) ? id : kLangIdEnglishUS;
}

void SetThreadLanguageId(LANGID id) {
    t_threadLanguage = id;
}

std::string GetLanguageEnglishName(LANGID id) {
    // The first row with the primary language decides; the three Norwegian rows carry the same
    // name, so their order has no effect here.
    for (const Language& l : kLanguages)
        if (l.primary == PRIMARYLANGID(id))
            return l.english;
    return {};
}

std::string GetLanguageLocaleName(LANGID id) {
    const uint16_t primary = PRIMARYLANGID(id), sub = SUBLANGID(id);
    const Language* first = nullptr;
    for (const Language& l : kLanguages) {
        if (l.primary != primary)
            continue;
        if (!first)
            first = &l;
        // A row without the sublanguage does not end the search: 0x0814 (primary 0x14, sublanguage
        // 2) passes over "nb" and is found in "nn", giving "nn_NO".
        for (const Territory* t = l.territories; t->code; ++t)
            if (t->sub == sub)
                return std::string(l.iso) + "_" + t->code;
    }
    if (!first)
        return {};
    // No row has this sublanguage, so the first row of the language supplies its default: 0x0009
    // has sublanguage 0 and becomes "en_US".
    for (const Territory* t = first->territories; t->code; ++t)
        if (t->sub == first->defaultSub)
            return std::string(first->iso) + "_" + t->code;
    // Serves only a row whose defaultSub is missing from its own list, which holds for none of the
    // present rows. It relies on each row having at least one territory.
    return std::string(first->iso) + "_" + first->territories[0].code;
}

} // namespace zorvik
