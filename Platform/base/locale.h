// The user's and the thread's language as Windows language identifiers (LANGID: primary language
// in the low 10 bits, sublanguage above), read from the POSIX locale variables LC_ALL, LC_MESSAGES
// and LANG (the first one set and not empty wins), and the English names of the languages.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

using LANGID = uint16_t;

// Primary languages.
enum : uint16_t {
    LANG_NEUTRAL = 0x00,
    LANG_DANISH = 0x06,
    LANG_GERMAN = 0x07,
    LANG_GREEK = 0x08,
    LANG_ENGLISH = 0x09,
    LANG_SPANISH = 0x0A,
    LANG_FINNISH = 0x0B,
    LANG_FRENCH = 0x0C,
    LANG_ITALIAN = 0x10,
    LANG_DUTCH = 0x13,
    LANG_NORWEGIAN = 0x14,
    LANG_PORTUGUESE = 0x16,
    LANG_SWEDISH = 0x1D,
};

constexpr uint16_t PRIMARYLANGID(LANGID id) {
    return id & 0x3FF;
}
constexpr uint16_t SUBLANGID(LANGID id) {
    return id >> 10;
}
constexpr LANGID MAKELANGID(uint16_t primary, uint16_t sub) {
    return static_cast<LANGID>((sub << 10) | primary);
}

// English (United States), the language of the "C" and "POSIX" locales.
inline constexpr LANGID kLangIdEnglishUS = 0x0409;

// The language identifier of a POSIX locale name such as "de_AT.UTF-8" (0x0C07) or "en" (0x0409).
// "C", "POSIX" and their variants ("C.UTF-8") are English (United States); a language outside the
// known set gives LANG_NEUTRAL with SUBLANG_DEFAULT (0x0400); a territory outside the language's
// known ones gives its default sublanguage. False when NAME is not a locale name.
bool LanguageIdFromLocaleName(const std::string& name, LANGID& id);

// The locale name the user's language comes from: LC_ALL, else LC_MESSAGES, else LANG; "C" when
// none of them is set.
std::string UserLocaleName();

// The language of the user's default locale. False, with a system error code in *CODE
// (EINVAL), when the locale name cannot be read as a locale.
bool GetUserDefaultLanguageId(LANGID& id, uint32_t* code = nullptr);

// The calling thread's language: the one set by SetThreadLanguageId on this thread, else the
// user's default language; English (United States) when the user's locale cannot be read.
LANGID GetThreadLanguageId();
// Sets the calling thread's language; 0 goes back to the user's default.
void SetThreadLanguageId(LANGID id);

// The English name of the primary language of ID ("German", "English", ...), empty for a
// language outside the known set. This is the name the collation locale is chosen by.
std::string GetLanguageEnglishName(LANGID id);
// A POSIX locale name (language_TERRITORY, without a codeset) for ID, such as "de_AT" for 0x0C07
// or "de_DE" for 0x0007; empty for a language outside the known set.
std::string GetLanguageLocaleName(LANGID id);

} // namespace zorvik
