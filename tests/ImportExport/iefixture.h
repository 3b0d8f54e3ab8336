// Shared pieces of the import/export tests: the English language file, a fresh configuration
// set, a log that keeps every line, and imports of given bytes into new phonebooks.
#pragma once

#include "Common/langres.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/importlog.h"
#include "ImportExport/textimport.h"
#include "Platform/base/dirs.h"
#include "tests/DocVwIF/docfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvik::test {

// Keeps every line, warnings and errors included.
class CKeepingLog : public CImportLog {
public:
    CKeepingLog() {
        Reset("test");
        SetShown(true, true);
    }
    // Whether a line of TYPE for LINE carries message ID.
    bool Has(int type, uint32_t id, uint32_t line) const {
        const std::string text = LogPrefix(type, line) + LoadResString(id);
        for (const ImportLogLine& l : Lines())
            if (l.type == type && l.line == line && l.text == text)
                return true;
        return false;
    }
    int Count(int type) const {
        int n = 0;
        for (const ImportLogLine& l : Lines())
            n += l.type == type;
        return n;
    }
    bool Mentions(const std::string& part) const {
        for (const ImportLogLine& l : Lines())
            if (l.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const {
        std::string out;
        for (const ImportLogLine& l : Lines())
            out += std::to_string(l.type) + " " + std::to_string(l.line) + " " + l.text + "\n";
        return out;
    }
};

class ImportExportTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
        IEConfigSet().LoadFrom(std::string());
    }

    // A new Brisca phonebook of a German telephone, whose names may hold umlauts.
    std::unique_ptr<CBriscaDoc> Brisca() {
        auto doc = NewDoc<CBriscaDoc>();
        const DeviceInfo german{'D', 2, 0, 0, 0, 0, 0, 0};
        doc->SetDeviceInfo(german);
        doc->GetCharset().Init(german);
        return doc;
    }

    // Imports BYTES into a new phonebook of the family (the family's configuration selected).
    template <class Doc>
    uint16_t Import(const std::string& bytes, Doc& doc, CKeepingLog& log,
                    const TextImportOptions& options = {}) {
        IEConfigSet().Select(ConfigKeyOf(doc));
        CMemFile file(bytes);
        return RunTextImport(doc, file, log, options);
    }
};

inline std::vector<std::string> Fields(const CPBEntry& e, int count) {
    std::vector<std::string> out;
    for (int f = 0; f < count; ++f)
        out.push_back(e.GetField(f));
    return out;
}

} // namespace zorvik::test
