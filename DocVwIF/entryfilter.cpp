// The search of a phonebook list.
#include "DocVwIF/entryfilter.h"

#include "DocVwIF/zorvkdoc.h"

namespace zorvik {

std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        // ASCII capitals and the CP1252 capitals with accents (0xC0-0xDE without 0xD7, the
        // multiplication sign); 0x8A, 0x8C, 0x8E, 0x9F are the capitals S, OE, Z and Y of the
        // upper half.
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
            c = static_cast<char>(b + 0x20);
        else if (b == 0x8A || b == 0x8C || b == 0x8E)
            c = static_cast<char>(b + 0x10);
        else if (b == 0x9F)
            c = static_cast<char>(0xFF);
    }
    return out;
}

bool EntryMatchesSearch(const CPBEntry& entry, int numberCount, std::string_view foldedText) {
    if (foldedText.empty())
        return true;
    for (int field = 0; field <= numberCount; ++field) {
        if (FoldCase(entry.GetField(field)).find(foldedText) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<int> SearchEntries(const CZorvikDoc& doc, std::string_view text) {
    const std::string folded = FoldCase(text);
    const int numbers = doc.IsLumetra() ? 3 : 1;
    std::vector<int> shown;
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        if (EntryMatchesSearch(*doc.GetEntry(i), numbers, folded))
            shown.push_back(i);
    }
    return shown;
}

} // namespace zorvik
