// The first lines of a text file as the import would read them with the current configuration:
// decoded, split into columns, and for each column the entry field it goes into. The text file
// dialog shows it while the user picks the file, the encoding and the column map.
#pragma once

#include "ImportExport/encoding.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorvik {

struct TextPreview {
    // False when the file cannot be opened.
    bool opened = false;
    // The encoding read ("UTF-8 (BOM)", "CP1252", ...).
    std::string encoding;
    // Whether rows[0] is the title line (not imported as an entry).
    bool titleRow = false;
    // The fields of each line shown, in the phonebook's code page; a line that cannot be split
    // is one field holding nothing.
    std::vector<std::vector<std::string>> rows;
    // Per column: the title of the entry field it fills, empty when it is not imported.
    std::vector<std::string> targets;
};

// The first MAXROWS lines of PATH for a phonebook of the Lumetra family (LUMETRA) or the Brisca
// family, read with the current configuration and, with ENCODINGGIVEN, in ENCODING.
TextPreview PreviewTextFile(const std::string& path, bool lumetra, bool encodingGiven,
                            TextEncoding encoding, size_t maxRows);

} // namespace zorvik
