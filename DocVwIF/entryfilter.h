// The search of a phonebook list: which entries a search text shows. An entry is shown when its
// name or one of its numbers contains the text, letters compared without regard to case; an empty
// text shows every entry. The document is not changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class CPBEntry;
class CZorvikDoc;

// TEXT (CP1252) with its letters in lower case.
std::string FoldCase(std::string_view text);
// Whether ENTRY's name or one of its NUMBERCOUNT numbers (fields 1 to NUMBERCOUNT) contains
// FOLDEDTEXT (already through FoldCase).
bool EntryMatchesSearch(const CPBEntry& entry, int numberCount, std::string_view foldedText);
// The indexes, in document order, of DOC's entries that TEXT shows.
std::vector<int> SearchEntries(const CZorvikDoc& doc, std::string_view text);

} // namespace zorvik
