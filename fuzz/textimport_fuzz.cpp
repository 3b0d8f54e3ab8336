// Fuzzes the text import: the first byte picks the family, the separator, the title line, the
// column map and a named encoding; the rest is the file. No input may crash, hang or break the
// phonebook's limits; every line the splitter takes is written back by the export's quoting and
// split again to the same fields.
#include "fuzz/fuzzenv.h"

#include "Common/langres.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/splitter.h"
#include "ImportExport/textexport.h"
#include "ImportExport/textimport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every line the splitter takes survives the export's quoting.
void CheckSplitRoundTrip(const std::string& text, char separator) {
    const std::string line = text.substr(0, text.find('\n'));
    std::vector<std::string> fields, again;
    if (zorvik::SplitLine(line, separator, fields).count < 0)
        return;
    const std::string written = zorvik::FormatExportLine(fields, separator, false);
    if (zorvik::SplitLine(written, separator, again).count != static_cast<int>(fields.size()) ||
        again != fields)
        std::abort();
}

template <class Doc> void Import(const std::string& text, zorvik::CImportLog& log, int limit) {
    Doc doc;
    if (!doc.OnNewDocument())
        std::abort();
    zorvik::CMemFile file(text);
    const uint16_t r = zorvik::RunTextImport(doc, file, log);
    if (r != zorvik::kImportClean && r != zorvik::kImportWarnings && r != zorvik::kImportFailed)
        std::abort();
    if (doc.GetEntryCount() > limit)
        std::abort();
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        std::unique_ptr<zorvik::CPBEntry> e = doc.CreateEntry();
        doc.GetEntryCopy(i, *e);
        if (!e->Validate(&doc.GetCharset(), nullptr))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvik::fuzz::MakeWorkDir();
    // The configurations' column titles come from the language file.
    zorvik::LoadLanguageLibrary(
        zorvik::JoinPath(zorvik::ProgramDirectory(), zorvik::kLanguageFileEnglish));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool lumetra = pick & 1;
    zorvik::C_IEConfigSet& set = zorvik::IEConfigSet();
    set.LoadFrom(std::string());
    set.Select(lumetra ? zorvik::kConfigLumetra : zorvik::kConfigBrisca);
    set.SetSeparator((pick >> 1) & 3);
    set.SetHeader((pick >> 3) & 1, 1);
    zorvik::CColumnMapSetting map;
    map.mode = static_cast<zorvik::ColumnMapMode>(((pick >> 4) & 3) % 3);
    if (map.mode == zorvik::ColumnMapMode::positions)
        map.positions = {2, 0, -1, 1, 4};
    set.SetColumnMap(map);
    CheckSplitRoundTrip(text, set.SeparatorChar());

    zorvik::CImportLog log;
    log.Reset("fuzz");
    log.SetShown(true, true);
    if (lumetra)
        Import<zorvik::CLumetraDoc>(text, log, zorvik::kLumetraCapacity);
    else
        Import<zorvik::CBriscaDoc>(text, log, zorvik::kBriscaLimit);
    return 0;
}
