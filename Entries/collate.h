// Collating comparison of PC texts (names) for sorting: the locale collation of LC_COLLATE on the
// text converted to the locale's encoding, or a plain byte comparison while no collation locale is
// set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik {

// Sets the collation locale (setlocale for LC_COLLATE). True when the locale exists; otherwise,
// and for an empty name or the "C"/"POSIX" locale, names compare byte by byte.
bool SetCollationLocale(const std::string& localeName);
// Chooses the collation locale of the language LANGUAGEID (a Windows language identifier, such as
// the user's language at start-up): its locale in UTF-8, then in the locale's own encoding, then
// the English name of the language. False, with the byte comparison, when none exists.
bool InitCollationLocale(uint16_t languageId);
// Back to the plain byte comparison.
void ResetCollationLocale();
// The collation locale in use, empty for the byte comparison.
std::string CollationLocale();

// <0, 0 or >0 as A sorts before, equal to or after B. Both are PC text, CP1252 (CP1253 when
// GREEK); a NUL ends a text.
int CollateCompare(std::string_view a, std::string_view b, bool greek = false);

} // namespace zorvik
