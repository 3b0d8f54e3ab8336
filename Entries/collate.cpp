/*
 * Compares names by translating both texts through a prebuilt byte table into the locale's
 * encoding and passing them to strcoll. SetCollationLocale builds the tables and marks the state
 * active as its last step; InitCollationLocale feeds it candidate names until one succeeds. Before
 * that, or after a reset, CollateCompare orders raw bytes. The state is guarded by a non-recursive
 * mutex, so code that holds the lock must not call a function that takes it again.
 */
#include "Entries/collate.h"

#include "Entries/codepage.h"
#include "Platform/base/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace zorvik {

namespace {

// The collation state. setlocale and strcoll work on process-wide state, so every use goes
// through this lock.
struct Collation {
    std::mutex lock;
    bool active = false;
    std::string name;
    // Each PC byte in the locale's encoding, for CP1252 and CP1253.
    std::array<std::array<std::string, 256>, 2> encoded;
};

Collation& State() {
    static Collation state;
    return state;
}

// The character encoding of the locale NAME, empty when it cannot be found.
std::string LocaleCodeset(const std::string& name) {
    // A separate locale object reveals the encoding without changing the process's own LC_CTYPE.
    locale_t loc = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return {};
    // Copied into a string before freelocale, because the returned pointer may not outlive the
    // locale object.
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
}

// Every byte of the code page FROM in the encoding TO; a byte without a counterpart becomes '?'.
bool BuildEncoding(const char* from, const std::string& to, std::array<std::string, 256>& table) {
    if (!EncodeEveryByte(from, to.c_str(), table))
        return false;
    // Two different bytes without a counterpart both become '?', so strcoll cannot tell them
    // apart.
    for (auto& t : table)
        if (t.empty())
            t = "?";
    return true;
}

std::string Encode(std::string_view text, const std::array<std::string, 256>& table) {
    std::string out;
    out.reserve(text.size());
    // The cast keeps the index in 0 to 255; where char is signed, byte 0xE9 would otherwise give
    // -23 instead of 233.
    for (char c : text)
        out += table[static_cast<uint8_t>(c)];
    return out;
}

// Bytes order as unsigned values, so 0x7A comes before 0xE4, and a text that is a prefix of the
// other comes first.
int ByteCompare(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string_view UpToNul(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

} // namespace

bool SetCollationLocale(const std::string& localeName) {
    Collation& st = State();
    std::lock_guard guard(st.lock);
    // Cleared before anything can fail, so the early returns below leave the byte comparison in
    // force.
    st.active = false;
    st.name.clear();
    setlocale(LC_COLLATE, "C");
    if (localeName.empty() || localeName == "C" || localeName == "POSIX")
        return false;
    const char* set = setlocale(LC_COLLATE, localeName.c_str());
    if (!set)
        return false;
    const std::string codeset = LocaleCodeset(localeName);
    if (codeset.empty() || !BuildEncoding("CP1252", codeset, st.encoded[0]) ||
        !BuildEncoding("CP1253", codeset, st.encoded[1])) {
        // LC_COLLATE has already been switched at this point and must go back to match the
        // inactive state.
        setlocale(LC_COLLATE, "C");
        return false;
    }
    st.active = true;
    // The string setlocale returned may be overwritten by a later call, so the name is kept as a
    // copy.
    st.name = set;
    return true;
}

bool InitCollationLocale(uint16_t languageId) {
    const std::string base = GetLanguageLocaleName(languageId);
    std::vector<std::string> names;
    if (!base.empty())
        names = {base + ".UTF-8", base + ".utf8", base};
    names.push_back(GetLanguageEnglishName(languageId));
    for (const std::string& name : names)
        if (SetCollationLocale(name))
            return true;
    return false;
}

void ResetCollationLocale() {
    Collation& st = State();
    std::lock_guard guard(st.lock);
    st.active = false;
    st.name.clear();
    setlocale(LC_COLLATE, "C");
}

std::string CollationLocale() {
    Collation& st = State();
    std::lock_guard guard(st.lock);
    return st.name;
}

int CollateCompare(std::string_view a, std::string_view b, bool greek) {
    a = UpToNul(a);
    b = UpToNul(b);
    Collation& st = State();
    std::lock_guard guard(st.lock);
    if (!st.active)
        return ByteCompare(a, b);
    // Table 0 is CP1252 and table 1 is CP1253, in the order SetCollationLocale fills them.
    const auto& table = st.encoded[greek ? 1 : 0];
    const std::string ea = Encode(a, table), eb = Encode(b, table);
    const int c = strcoll(ea.c_str(), eb.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace zorvik
