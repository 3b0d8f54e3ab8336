#include "ImportExport/textexport.h"

#include "DocVwIF/lumetradoc.h"
#include "DocVwIF/zorvkdoc.h"
#include "Entries/briscaentry.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textimport.h"
#include "Platform/framework/document.h"

#include <memory>

namespace zorvik {

std::string QuoteExportField(std::string_view field) {
    return ExportQuoted(field);
}

std::string FormatExportLine(const std::vector<std::string>& fields, char separator, bool omit) {
    size_t n = fields.size();
    if (omit)
        while (n > 0 && fields[n - 1].empty())
            --n;
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            line += separator;
        line += QuoteExportField(fields[i]);
    }
    return line;
}

bool RunTextExport(const CZorvikDoc& doc, CFile& file) {
    C_IEConfigSet& set = LoadedIEConfigSet();
    const C_IEConfigData& config = set.Current();
    const char separator = set.SeparatorChar();
    const bool omit = config.omitTrailingEmpty != 0;
    const std::string lineEnd = config.lineEnd == 1 ? "\n" : "\r\n";

    // The column mapper: file column p carries entry field f.
    std::vector<std::string> titles;
    set.GetFileTitles(titles);
    std::vector<int> fieldOf(titles.size(), -1);
    for (size_t p = 0; p < titles.size(); ++p) {
        uint16_t f = 0;
        if (set.FileTitleToField(titles[p], f) == kIEOk)
            fieldOf[p] = f;
    }
    std::unique_ptr<CPBEntry> entry;
    if (doc.IsLumetra())
        entry = std::make_unique<CLumetraEntry>();
    else
        entry = std::make_unique<CBriscaEntry>();
    auto fieldsOf = [&](const CPBEntry& e) {
        std::vector<std::string> fields(titles.size());
        for (size_t p = 0; p < titles.size(); ++p)
            if (fieldOf[p] >= 0)
                fields[p] = e.GetField(fieldOf[p]);
        return fields;
    };
    std::string out;
    auto write = [&](const std::vector<std::string>& fields) {
        out += FormatExportLine(fields, separator, omit);
        out += lineEnd;
        // Written in blocks, not a call per line.
        if (out.size() < 64 * 1024)
            return true;
        const bool ok = file.Write(out.data(), out.size());
        out.clear();
        return ok;
    };
    bool ok = true;
    if (config.headerLine) {
        if (config.titleMode == 1) {
            const auto* lum = dynamic_cast<const CLumetraDoc*>(&doc);
            CLumetraEntry t;
            if (lum) {
                t.Assign(*lum->GetTitleEntry());
                if (t.IsConverted())
                    t.ToPc();
            }
            ok = write(fieldsOf(t));
        } else {
            ok = write(titles);
        }
    }
    for (int i = 0; ok && doc.GetEntryCopy(i, *entry); ++i)
        ok = write(fieldsOf(*entry));
    return ok && (out.empty() || file.Write(out.data(), out.size()));
}

bool ExportWithConfig(const CZorvikDoc& doc, uint16_t key, const std::string& path, int* sysError) {
    SelectIEConfig(key);
    int err = 0;
    const bool ok = WriteFileAtomically(
        path, [&](CFile& f) { return RunTextExport(doc, f); }, &err);
    if (sysError)
        *sysError = err;
    return ok;
}

bool ExportTextTo(const CZorvikDoc& doc, const std::string& path, int* sysError) {
    return ExportWithConfig(doc, ConfigKeyOf(doc), path, sysError);
}

} // namespace zorvik
