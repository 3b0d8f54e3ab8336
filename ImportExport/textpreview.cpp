/*
 * Reads the first records of a text file through the import's own source class and works out which
 * entry field each column would fill, without touching a phonebook. The rows are read before the
 * map is settled, because in automatic mode the first row decides it.
 */
#include "ImportExport/textpreview.h"

#include "Entries/briscaentry.h"
#include "Entries/lumetraentry.h"
#include "ImportExport/columnmap.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textimport.h"
#include "ImportExport/textsource.h"

#include <algorithm>

namespace zorvik {

TextPreview PreviewTextFile(const std::string& path, bool lumetra, bool encodingGiven,
                            TextEncoding encoding, size_t maxRows) {
    TextPreview preview;
    const C_IEConfigData& config = LoadedIEConfigSet().Current();
    CDiskFile file;
    if (!file.Open(path, CDiskFile::modeRead))
        return preview;
    preview.opened = true;
    CTextSource source(file, encodingGiven, encoding, false, SeparatorCharOf(config.separator));
    preview.encoding = source.EncodingText();
    const bool automatic = config.columnMap.mode == ColumnMapMode::automatic;
    preview.titleRow = automatic || config.headerLine;
    std::vector<std::string> fields;
    while (preview.rows.size() < maxRows) {
        const TextRecord r = source.Read(fields);
        // Rows read before the stop stay in the preview.
        if (r.error == kErrEndOfFile || r.error == kErrInvalidChar || r.error == kErrRead)
            break;
        // An empty line, or one that cannot be split, shows as one empty field.
        preview.rows.push_back(r.error ? std::vector<std::string>(1) : fields);
    }
    const int fieldCount = lumetra ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
    CColumnMap map = ConfiguredColumnMap(fieldCount);
    // Kept apart from map, so titles that yield no map leave the configured one in force.
    CColumnMap fromTitles;
    if (automatic && !preview.rows.empty() &&
        CColumnMap::FromHeader(preview.rows.front(), fieldCount, lumetra ? 3 : 1, fromTitles))
        map = fromTitles;
    // The widest row sets the number of targets, so each cell shown has one for its column.
    size_t columns = 0;
    for (const auto& row : preview.rows)
        columns = std::max(columns, row.size());
    preview.targets = ColumnTargets(map, static_cast<int>(columns), fieldCount);
    return preview;
}

} // namespace zorvik
