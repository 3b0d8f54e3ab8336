// The text export: quoting, empty fields at the end, line ends, title lines, the Plainvox
// layout, a known export of a committed phonebook, and exports that import back unchanged.
#include "Common/settings.h"
#include "ImportExport/plainvox.h"
#include "ImportExport/textexport.h"
#include "tests/ImportExport/iefixture.h"

namespace zorvik::test {
namespace {

class TextExport : public ImportExportTest {
protected:
    // Runs the export with the configuration KEY and returns its bytes. Selecting a configuration
    // again keeps the values changed in it, which the tests rely on when they change settings
    // between two exports.
    std::string Export(const CZorvikDoc& doc, uint16_t key) {
        IEConfigSet().Select(key);
        CMemFile out;
        EXPECT_TRUE(RunTextExport(doc, out));
        return out.Data();
    }
    // Adds an entry with the given fields from the first one on. The entry made here is destroyed
    // on return, so the phonebook is given a copy.
    static void AddFields(CZorvikDoc& doc, const std::vector<std::string>& fields) {
        std::unique_ptr<CPBEntry> e = doc.CreateEntry();
        e->ToPc();
        for (size_t f = 0; f < fields.size(); ++f)
            e->SetField(static_cast<int>(f), fields[f]);
        doc.AddCopy(*e);
    }
};

TEST_F(TextExport, FieldsAreQuotedAndEmptyOnesAtTheEndLeftOut) {
    struct Case {
        std::vector<std::string> fields;
        // Drops the empty fields at the end together with their separators; those in between stay
        // as bare separators. When false, A and 1 followed by three empty fields end in three
        // commas.
        bool omit;
        const char* line;
    };
    const Case cases[] = {
        {{"a,b", "say \"hi\"", "", "x", ""}, true, "\"a,b\",\"say \"\"hi\"\"\",,\"x\""},
        {{"A", "1", "", "", ""}, true, "\"A\",\"1\""},
        {{"A", "1", "", "", ""}, false, "\"A\",\"1\",,,"},
        {{"", "", ""}, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatExportLine(c.fields, ',', c.omit), c.line);
}

TEST_F(TextExport, SeparatorLineEndAndTitleLineFollowTheConfiguration) {
    auto doc = Brisca();
    AddFields(*doc, {"A", "1", "", "", ""});
    EXPECT_EQ(Export(*doc, kConfigBrisca), "\"A\",\"1\"\r\n");
    // The setters change the configuration that Export has just selected. The expected text shows
    // what the values mean: separator 0 is the tab, line end 1 is a single LF, and without the
    // omission the three empty fields leave three tabs.
    IEConfigSet().SetSeparator(0);
    IEConfigSet().SetLineEnd(1);
    IEConfigSet().SetHeader(1, 0);
    IEConfigSet().SetOmitTrailingEmpty(0);
    EXPECT_EQ(Export(*doc, kConfigBrisca),
              "\"Name\"\t\"Number\"\t\"Text 1\"\t\"Text 2\"\t\"Text 3\"\n\"A\"\t\"1\"\t\t\t\n");

    // A Lumetra title line is the phonebook's own column-title entry.
    auto lum = NewDoc<CLumetraDoc>();
    CLumetraEntry titles;
    titles.SetField(0, "Who");
    titles.SetField(1, "Office");
    lum->SetTitles(titles);
    AddFields(*lum, {"B", "2"});
    // This must come before SetHeader, or the title line would be switched on for the Brisca
    // configuration, which is still selected.
    IEConfigSet().Select(kConfigLumetra);
    IEConfigSet().SetHeader(1, 0);
    EXPECT_EQ(Export(*lum, kConfigLumetra), "\"Who\",\"Office\"\r\n\"B\",\"2\"\r\n");
}

// The Plainvox configurations always write their title line, whatever the dialog allows.
TEST_F(TextExport, PlainvoxAlwaysWritesItsTitles) {
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    auto doc = Brisca();
    AddFields(*doc, {"A", "1", "", "t", ""});
    for (bool english : {true, false}) {
        const std::string path = Path(english ? "en.csv" : "de.csv");
        ASSERT_TRUE(ExportPlainvox(*doc, english, path));
        EXPECT_EQ(g_setPlainvoxExportEnglish->ReadNumber(), english ? 1 : 0);
        const std::string titles = english
                                       ? "\"Name\";\"Phone\";\"Info 1\";\"Info 2\";\"Info 3\""
                                       : "\"Name\";\"Telefon\";\"Info 1\";\"Info 2\";\"Info 3\"";
        // The empty third field leaves two semicolons in a row, and the empty fifth one is
        // dropped.
        EXPECT_EQ(ReadFile(path), titles + "\r\n\"A\";\"1\";;\"t\"\r\n");
        // The configuration in force after the export refuses another separator, so the semicolon
        // stays.
        EXPECT_EQ(IEConfigSet().SetSeparator(3), kIEFailed);
    }
    SettingsTearDown();
}

// The committed Brisca phonebook exports to known bytes (CP1252).
TEST_F(TextExport, TheCommittedPhonebookExportsToKnownBytes) {
    auto doc = Open<CBriscaDoc>(std::string(ZORVIK_FIXTURE_DIR) + "/brisca.bri");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ExportTextTo(*doc, Path("brisca.txt")));
    // The literal is broken after \xDF because a hex escape takes in all hex digits that follow,
    // and the e of the street name is one.
    EXPECT_EQ(ReadFile(Path("brisca.txt")), "\"Abel\",\"0301234\",\"Kunde\",,\"A&B $\"\r\n"
                                            "\"Kr\xE4mer, Jo\",\"+49 (30) 77\",,\"Stra\xDF"
                                            "e 5\"\r\n"
                                            "\"Zora Zett-Zimmermann12\",\"1\"\r\n");
}

// A phonebook exported with the default settings imports back without a warning and unchanged.
TEST_F(TextExport, ItsOwnDefaultExportImportsBackWithoutAWarning) {
    auto brisca = Brisca();
    AddFields(*brisca, {"Abel", "0301", "", "", ""});
    AddFields(*brisca, {"Kr\xE4mer, \"Jo\"", "", "a;b", "", "z"});
    auto lumetra = NewDoc<CLumetraDoc>();
    // The five empty fields at the end are not written to the file, so the import has to leave
    // them empty by itself.
    AddFields(*lumetra, {"Anna", "", "0171", "", "", "", "", ""});
    AddFields(*lumetra, {"Bert", "1", "2", "3", "t1", "t2", "t3", "t4"});
    // Each phonebook goes out to a file and into a new, empty one of its own kind, since the two
    // kinds have different numbers of fields.
    for (CZorvikDoc* doc :
         {static_cast<CZorvikDoc*>(brisca.get()), static_cast<CZorvikDoc*>(lumetra.get())}) {
        const std::string path = Path("own.txt");
        ASSERT_TRUE(ExportTextTo(*doc, path));
        std::unique_ptr<CZorvikDoc> back;
        if (doc->IsLumetra())
            back = NewDoc<CLumetraDoc>();
        else
            back = Brisca();
        CKeepingLog log;
        EXPECT_EQ(ImportText(*back, path, log), kImportClean) << log.All();
        EXPECT_EQ(log.Count(kLogWarning), 0);
        // The loop below reads both phonebooks by the same index, so it must not run when the
        // counts differ.
        ASSERT_EQ(back->GetEntryCount(), doc->GetEntryCount());
        const int fields = doc->IsLumetra() ? 8 : 5;
        // Entries are compared place by place, so a changed order fails as well as a changed
        // field.
        for (int i = 0; i < doc->GetEntryCount(); ++i) {
            std::unique_ptr<CPBEntry> a = doc->CreateEntry(), b = back->CreateEntry();
            doc->GetEntryCopy(i, *a);
            back->GetEntryCopy(i, *b);
            EXPECT_EQ(Fields(*b, fields), Fields(*a, fields));
        }
    }
}

} // namespace
} // namespace zorvik::test
