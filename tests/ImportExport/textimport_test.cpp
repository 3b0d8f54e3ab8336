// The text import: line problems and their messages, results, encodings, column maps, quoted
// line breaks, blank lines at the end and the capacity.
#include "Common/settings.h"
#include "tests/ImportExport/iefixture.h"

using namespace std::string_literals;

namespace zorvik::test {
namespace {

// Runs small in-memory texts through the text import into fresh Brisca or Lumetra documents and
// compares the result code, the entries and the log lines. Cases that differ in their data are
// rows of a table, walked by one loop that names the row in a failure. Tests that depend on a
// column map, a title line or omitted fields select the document's configuration in the shared
// IEConfigSet(), change it there and then call RunTextImport. That order matters, because the
// settings go to the selected configuration and the run reads them.
struct Message {
    int type;
    uint32_t id;
    uint32_t line;
};

struct ImportCase {
    const char* what;
    // A std::string because some inputs contain a NUL. Such a literal needs the s suffix,
    // otherwise the text would end at the NUL.
    std::string bytes;
    uint16_t result;
    std::vector<std::string> names;
    std::vector<Message> messages; // warnings and errors, all of them
};

class TextImport : public ImportExportTest {
protected:
    // Each call makes its own document and log, so entries and messages of one row cannot satisfy
    // or spoil the next.
    void Check(const ImportCase& c) {
        SCOPED_TRACE(c.what);
        auto doc = Brisca();
        CKeepingLog log;
        EXPECT_EQ(Import(c.bytes, *doc, log), c.result);
        EXPECT_EQ(Names(*doc), c.names);
        for (const Message& m : c.messages)
            EXPECT_TRUE(log.Has(m.type, m.id, m.line)) << m.id << " line " << m.line << "\n"
                                                       << log.All();
        // The loop above proves that the expected messages are there; this count proves that no
        // other warning or error is. A row must therefore list every one it causes.
        EXPECT_EQ(log.Count(kLogWarning) + log.Count(kLogError),
                  static_cast<int>(c.messages.size()))
            << log.All();
        // The summary with remarks belongs to failed runs as well as to those with warnings, and
        // must be absent after a clean one.
        EXPECT_EQ(log.Has(kLogSummary, kMsgWithRemarks, 0), c.result != kImportClean);
    }
};

// A problem within a line costs at most that line, and the import goes on with result 1. A NUL or
// a lone CR ends it with kImportFailed; entries added before the bad line stay and later lines are
// not read, so C is missing in both rows.
TEST_F(TextImport, LineProblemsTheirMessagesAndResults) {
    const ImportCase cases[] = {
        {"clean, last line without an end", "A,1,x,y,z\r\nB,2,,,\nC,3,,,", 0, {"A", "B", "C"}, {}},
        {"too many fields", "A,1,x,y,z,extra\n", 1, {"A"}, {{kLogWarning, kMsgFieldCount, 1}}},
        {"too few fields", "A,1\nB,2,,,\n", 1, {"A", "B"}, {{kLogWarning, kMsgFieldCount, 1}}},
        {"empty line goes on",
         "A,1,,,\n\nB,2,,,\n",
         1,
         {"A", "B"},
         {{kLogWarning, kMsgEmptyLine, 2}}},
        {"blank lines at the end", "A,1,,,\r\n\r\n\n", 0, {"A"}, {}},
        {"NUL ends the import",
         "A,1,,,\nB\0,2,,,\nC,3,,,\n"s,
         kImportFailed,
         {"A"},
         {{kLogError, kMsgInvalidChar, 2}}},
        {"lone CR",
         "A,1,,,\nB,2,,,\rC,3,,,\n",
         kImportFailed,
         {"A"},
         {{kLogError, kMsgInvalidChar, 2}}},
        {"blank lines before a NUL are lines",
         "A,1,,,\n\n\0"s,
         kImportFailed,
         {"A"},
         {{kLogWarning, kMsgEmptyLine, 2}, {kLogError, kMsgInvalidChar, 3}}},
        {"quoting error", "\"A\"x,1,,,\nB,2,,,\n", 1, {"B"}, {{kLogWarning, kMsgCannotSplit, 1}}},
        {"unclosed quote read again line by line",
         "\"A,1,,,\nB,2,,,\n",
         1,
         {"B"},
         {{kLogWarning, kMsgCannotSplit, 1}}},
        {"refused entry", ",1,,,\nB,2,,,\n", 1, {"B"}, {{kLogWarning, kMsgInvalidName, 1}}},
        {"the export form short by empty fields",
         "\"A\",\"1\"\r\n\"B\",,\"t\"\r\n",
         0,
         {"A", "B"},
         {}},
        {"quoted field over two lines",
         "\"Anna\r\nAlbers\",\"1\",,,\nC,3\n",
         1,
         {"Anna Albers", "C"},
         {{kLogWarning, kMsgFieldCount, 3}}},
    };
    for (const ImportCase& c : cases)
        Check(c);
}

TEST_F(TextImport, TheQuotingErrorNamesItsPosition) {
    auto doc = Brisca();
    CKeepingLog log;
    Import("x,\"ab\n"s, *doc, log);
    // Kept in a local so that the iterator found below stays valid. The lines are searched
    // directly because Has() compares type, id and line but not itemData.
    const auto lines = log.Lines();
    const auto w = std::find_if(lines.begin(), lines.end(),
                                [](const ImportLogLine& l) { return l.type == kLogWarning; });
    // Must stop the test here, since the end iterator may not be dereferenced.
    ASSERT_NE(w, lines.end());
    // Two numbers packed into one value: 1 in the upper 16 bits and 4 in the lower, 65540
    // together.
    EXPECT_EQ(w->itemData, (1u << 16) | 4u);
}

TEST_F(TextImport, ACancelledRunEndsWithResultTwo) {
    auto doc = Brisca();
    CKeepingLog log;
    // Set before the run because Import returns only when the run is over.
    log.Cancel();
    EXPECT_EQ(Import("A,1,,,\nB,2,,,\n", *doc, log), kImportCancelled);
    EXPECT_TRUE(log.Has(kLogSummary, kMsgCancelled, 0));
    // At most one of the two entries may get in, which leaves open whether the import looks for
    // the cancellation before or after adding the first.
    EXPECT_LE(doc->GetEntryCount(), 1);
}

TEST_F(TextImport, WarningsThatAreNotShownStillMarkTheRun) {
    auto doc = Brisca();
    CKeepingLog log;
    // With false as the first argument the log drops warnings. The too short line must still give
    // kImportWarnings, so the result may not be derived from the lines the log has kept.
    log.SetShown(false, true);
    EXPECT_EQ(Import("A,1\n", *doc, log), kImportWarnings);
    EXPECT_EQ(log.Count(kLogWarning), 0);
}

TEST_F(TextImport, LumetraEntriesGetTheirPreferredNumber) {
    auto doc = NewDoc<CLumetraDoc>();
    CKeepingLog log;
    // Eight fields, the first number empty and the next two filled, so the line is complete and
    // the run clean.
    EXPECT_EQ(Import("A,,\"2\",\"3\",,,,\n", *doc, log), kImportClean) << log.All();
    CLumetraEntry e;
    ASSERT_TRUE(doc->GetEntryCopy(0, e));
    EXPECT_EQ(e.GetPreferredNumber(), 1);
}

TEST_F(TextImport, TheDialConversionReplacesClearsOrKeepsNumbers) {
    auto doc = Brisca();
    CKeepingLog log;
    TextImportOptions o;
    // The return value decides what happens to the number: 0 takes out in its place (123 becomes
    // 0123), -2 clears it and -3 leaves it as it was. The last two each log a warning with the
    // line.
    o.dial = [](const std::string& n, std::string& out) {
        if (n == "bad")
            return -2;
        if (n == "keep")
            return -3;
        out = "0" + n;
        return 0;
    };
    EXPECT_EQ(Import("A,123,,,\nB,bad,,,\nC,keep,,,\n", *doc, log, o), kImportWarnings);
    std::vector<std::string> numbers;
    // Clearing a number does not drop its entry: B keeps its place in the list with an empty
    // string.
    for (int i = 0; i < doc->GetEntryCount(); ++i)
        numbers.push_back(doc->GetEntry(i)->GetField(0) == "" ? "" : [&] {
            CBriscaEntry e;
            doc->GetEntryCopy(i, e);
            return e.GetNumber();
        }());
    EXPECT_EQ(numbers, (std::vector<std::string>{"0123", "", "keep"}));
    EXPECT_TRUE(log.Has(kLogWarning, kMsgNumberRemoved, 2));
    EXPECT_TRUE(log.Has(kLogWarning, kMsgNumberKept, 3));
}

// With dialConvActive on, numbers pass the dial conversion with the settings of the run.
TEST_F(TextImport, TheDialSettingsConvertTheNumbers) {
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    // Written after SettingsSetUp and before the import, which reads it during the run.
    g_setDialConvActive->WriteNumber(1);
    auto doc = Brisca();
    CKeepingLog log;
    EXPECT_EQ(Import("A,+49 (30) 1234,,,\nB,089 1,,,\n", *doc, log), kImportWarnings);
    CBriscaEntry a, b;
    ASSERT_TRUE(doc->GetEntryCopy(0, a) && doc->GetEntryCopy(1, b));
    EXPECT_EQ(a.GetNumber(), "00301234");
    EXPECT_EQ(b.GetNumber(), "089 1");
    EXPECT_TRUE(log.Has(kLogWarning, kMsgNumberKept, 2)) << log.All();
    g_setDialConvActive->WriteNumber(0);
    SettingsTearDown();
}

// The family's capacity stops the adding with one warning that names the first line left out.
TEST_F(TextImport, AnImportStopsAtTheCapacity) {
    struct Family {
        std::unique_ptr<CZorvikDoc> doc;
        int capacity;
    };
    Family families[] = {{Brisca(), kBriscaLimit}, {NewDoc<CLumetraDoc>(), kLumetraCapacity}};
    for (Family& f : families) {
        std::string bytes;
        // Five lines more than fit, each with just a name, so that the import has to stop before
        // the end of the file.
        for (int i = 0; i < f.capacity + 5; ++i)
            bytes += "N" + std::to_string(i) + "\n";
        CKeepingLog log;
        IEConfigSet().Select(ConfigKeyOf(*f.doc));
        IEConfigSet().SetOmitTrailingEmpty(1);
        CMemFile file(bytes);
        EXPECT_EQ(RunTextImport(*f.doc, file, log), kImportWarnings);
        EXPECT_EQ(f.doc->GetEntryCount(), f.capacity);
        EXPECT_TRUE(log.Has(kLogWarning, kMsgCapacity, f.capacity + 1)) << log.All();
    }
}

struct EncodingCase {
    const char* what;
    std::string bytes;
    const char* encodingName; // as the log names it
    std::string name;         // CP1252
    bool named = false;
    // Passed on in every case, but while named is false it does not decide: the UTF-8 rows leave
    // it at codePage and are still found to be UTF-8.
    TextEncoding given = TextEncoding::codePage;
};

// Puts the byte-order mark in front and splits each 16-bit unit into two bytes: U+00F6 becomes F6
// 00, or 00 F6 for big-endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        // The braces build the string from two chars, so the zero byte of an ASCII character is
        // kept; a C string would end there.
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST_F(TextImport, EncodingsAreFoundAndConverted) {
    // Some literals are split because a hex escape takes in every hex digit that follows: the A
    // after \xBF would become part of it. CP850 has to be named, since its byte 81 does not tell
    // it apart from another code page.
    const EncodingCase cases[] = {
        {"UTF-8 with umlauts", "M\xC3\xBCller,1,,,\n", "UTF-8", "M\xFCller"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "Anna,1,,,\n",
         "UTF-8 (BOM)", "Anna"},
        {"UTF-16LE", Utf16(u"J\u00F6rg,1,,,\r\n", false), "UTF-16LE (BOM)", "J\xF6rg"},
        {"UTF-16BE", Utf16(u"Stra\u00DFe,1,,,\r\n", true), "UTF-16BE (BOM)",
         "Stra\xDF"
         "e"},
        {"ASCII stays CP1252", "Anna,1,,,\n", "CP1252", "Anna"},
        {"CP1252 that is not UTF-8", "M\xFCller,1,,,\n", "CP1252", "M\xFCller"},
        {"named CP850", "M\x81ller,1,,,\n", "CP850", "M\xFCller", true, TextEncoding::cp850},
        {"named UTF-8 keeps the mark out", "\xEF\xBB\xBF\xC3\x84rger,1,,,\n", "UTF-8 (BOM)",
         "\xC4rger", true, TextEncoding::utf8},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = Brisca();
        CKeepingLog log;
        TextImportOptions o;
        o.encodingGiven = c.named;
        o.encoding = c.given;
        EXPECT_EQ(Import(c.bytes, *doc, log, o), kImportClean) << log.All();
        EXPECT_EQ(Names(*doc), std::vector<std::string>{c.name});
        EXPECT_EQ(log.Count(kLogInfo), 4) << log.All();
        // The expected line is the message text with its %s replaced by the encoding name. The
        // text must contain %s, or replace() throws.
        EXPECT_TRUE(
            log.Mentions(LoadResString(kMsgEncoding)
                             .replace(LoadResString(kMsgEncoding).find("%s"), 2, c.encodingName)))
            << log.All();
    }
}

// A character the code page lacks is refused by the entry checks, not taken silently.
TEST_F(TextImport, ACharacterWithoutAPlaceIsRefused) {
    auto doc = Brisca();
    CKeepingLog log;
    // These three bytes are valid UTF-8 for one character that CP1252 does not have. Its line is
    // refused for the name, and the next one is imported.
    EXPECT_EQ(Import("\xE6\x9D\x8E,1,,,\nAnna,2,,,\n", *doc, log), kImportWarnings);
    EXPECT_EQ(Names(*doc), std::vector<std::string>{"Anna"});
    EXPECT_TRUE(log.Has(kLogWarning, kMsgInvalidName, 1));
}

TEST_F(TextImport, AddressBookColumnsAreRecognisedByTheirTitles) {
    struct Case {
        const char* what;
        std::string bytes;
        bool lumetra;
        std::vector<std::vector<std::string>> entries;
    };
    // A full name column wins over the separate first and last names, which are otherwise joined
    // with a space. Empty phone columns leave no gap: the second entry has just its second phone
    // filled, and that number moves into the first number field.
    const Case cases[] = {
        {"Google, English",
         "Name,Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Value,Notes\r\n"
         "Anna Albers,Anna,Albers,Mobile,+49 171 1,030 2,hi\r\n"
         "Bert,,,,,089 3,\r\n",
         true,
         {{"Anna Albers", "+49 171 1", "030 2", "", "hi", "", "", ""},
          {"Bert", "089 3", "", "", "", "", "", ""}}},
        {"Outlook, German",
         "Vorname,Nachname,Firma,Telefon gesch\xE4"
         "ftlich,Mobiltelefon,E-Mail-Adresse\r\n"
         "J\xF6rg,M\xFCller,ACME,,0171 5,j.x\r\n",
         false,
         {{"J\xF6rg M\xFCller", "0171 5", "ACME", "j.x", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CZorvikDoc> doc;
        if (c.lumetra)
            doc = NewDoc<CLumetraDoc>();
        else
            doc = Brisca();
        CKeepingLog log;
        IEConfigSet().Select(ConfigKeyOf(*doc));
        IEConfigSet().SetColumnMap({ColumnMapMode::automatic, {}});
        CMemFile file(c.bytes);
        EXPECT_EQ(RunTextImport(*doc, file, log), kImportClean) << log.All();
        const int fields = c.lumetra ? 8 : 5;
        // Ends the test on a mismatch because the loop indexes c.entries by the document's count.
        ASSERT_EQ(doc->GetEntryCount(), static_cast<int>(c.entries.size()));
        for (int i = 0; i < doc->GetEntryCount(); ++i) {
            // The document creates the entry, so it has the right type for either family and one
            // loop serves both.
            std::unique_ptr<CPBEntry> e = doc->CreateEntry();
            doc->GetEntryCopy(i, *e);
            EXPECT_EQ(Fields(*e, fields), c.entries[i]);
        }
        EXPECT_TRUE(log.Mentions("\"Name\"") || log.Mentions("\"Vorname\"")) << log.All();
    }
    // The log says which column went where.
    auto doc = Brisca();
    CKeepingLog log;
    IEConfigSet().Select(kConfigBrisca);
    IEConfigSet().SetColumnMap({ColumnMapMode::automatic, {}});
    // A column without a place in the entry is logged but is no warning, so the run stays clean.
    CMemFile file("Birthday,Name,Mobile Phone\n1.1.,Anna,017\n"s);
    EXPECT_EQ(RunTextImport(*doc, file, log), kImportClean);
    EXPECT_TRUE(log.Mentions("Column 1 (\"Birthday\") is not imported.")) << log.All();
    EXPECT_TRUE(log.Mentions("Column 2 (\"Name\") goes into Name.")) << log.All();
    EXPECT_TRUE(log.Mentions("Column 3 (\"Mobile Phone\") goes into Number.")) << log.All();
}

// A title of the file is shown as it stands in the log, even one that looks like a placeholder.
TEST_F(TextImport, ATitleIsLoggedAsItStands) {
    auto doc = Brisca();
    CKeepingLog log;
    IEConfigSet().Select(kConfigBrisca);
    IEConfigSet().SetColumnMap({ColumnMapMode::automatic, {}});
    // If placeholders were filled in after the title is in the message, the title's own %s would
    // be replaced too.
    CMemFile file("A%sB,Name\n1,Anna\n"s);
    EXPECT_EQ(RunTextImport(*doc, file, log), kImportClean) << log.All();
    EXPECT_TRUE(log.Mentions("Column 1 (\"A%sB\") is not imported.")) << log.All();
    EXPECT_TRUE(log.Mentions("Column 2 (\"Name\") goes into Name.")) << log.All();
}

TEST_F(TextImport, ColumnsByPositionAndTitlesWithoutANameColumn) {
    auto doc = Brisca();
    CKeepingLog log;
    IEConfigSet().Select(kConfigBrisca);
    CColumnMapSetting m;
    // One item per entry field, naming the file column it comes from: the name from column 2, the
    // number from column 1, nothing for the third field, the fourth from column 3. The fifth is
    // not listed and stays empty.
    ASSERT_TRUE(CColumnMapSetting::Parse("2,1,-,3", m));
    IEConfigSet().SetColumnMap(m);
    CMemFile file("0301,Anna,x\n"s);
    EXPECT_EQ(RunTextImport(*doc, file, log), kImportClean) << log.All();
    CBriscaEntry e;
    ASSERT_TRUE(doc->GetEntryCopy(0, e));
    EXPECT_EQ(Fields(e, 5), (std::vector<std::string>{"Anna", "0301", "", "x", ""}));

    auto other = Brisca();
    CKeepingLog log2;
    IEConfigSet().SetColumnMap({ColumnMapMode::automatic, {}});
    CMemFile file2("a,b,c,d,e\nAnna,1,,,\n"s);
    EXPECT_EQ(RunTextImport(*other, file2, log2), kImportWarnings);
    EXPECT_TRUE(log2.Has(kLogWarning, kMsgNoNameColumn, 1)) << log2.All();
    EXPECT_EQ(Names(*other), std::vector<std::string>{"Anna"});
}

TEST_F(TextImport, ColumnListsAreParsedStrictly) {
    CColumnMapSetting m;
    // Columns count from 1, so 0 is refused, as are 256, empty items, other separators and auto
    // mixed with numbers.
    for (const char* bad : {"", "0", "1,,2", "x", "1;2", "256", "auto,1"})
        EXPECT_FALSE(CColumnMapSetting::Parse(bad, m)) << bad;
    ASSERT_TRUE(CColumnMapSetting::Parse("3,1,-,5", m));
    // Stored from 0, with -1 for a dash: 3 becomes 2 and 1 becomes 0. Text() turns them back.
    EXPECT_EQ(m.positions, (std::vector<int>{2, 0, -1, 4}));
    EXPECT_EQ(m.Text(), "3,1,-,5");
}

// The title line: compared with the configured titles (key 0) or taken as the Lumetra
// phonebook's column titles (key 1).
TEST_F(TextImport, TitleLinesAreComparedOrTaken) {
    auto brisca = Brisca();
    CKeepingLog log;
    IEConfigSet().Select(kConfigBrisca);
    IEConfigSet().SetHeader(1, 1);
    CMemFile file("Name,Phone\nA,1,,,\n"s);
    EXPECT_EQ(RunTextImport(*brisca, file, log), kImportClean);
    EXPECT_TRUE(log.Has(kLogWarning, kMsgTitlesDiffer, 0)) << log.All();
    EXPECT_EQ(Names(*brisca), std::vector<std::string>{"A"});

    auto lumetra = NewDoc<CLumetraDoc>();
    CKeepingLog log2;
    IEConfigSet().Select(kConfigLumetra);
    IEConfigSet().SetHeader(1, 1);
    // Three titles for eight fields: the count is reported, yet the titles given are taken over at
    // their positions.
    CMemFile file2("Who,Office,Mobile\nA,1,2,,,,,\n"s);
    EXPECT_EQ(RunTextImport(*lumetra, file2, log2), kImportClean);
    EXPECT_TRUE(log2.Has(kLogWarning, kMsgTitleCount, 0)) << log2.All();
    EXPECT_EQ(lumetra->GetTitleEntry()->GetField(0), "Who");
    EXPECT_EQ(lumetra->GetTitleEntry()->GetField(2), "Mobile");
}

TEST_F(TextImport, AFileThatCannotBeOpenedIsAnErrorLine) {
    auto doc = Brisca();
    CKeepingLog log;
    // ImportText opens the file itself, so a missing one ends as a result and a single error line.
    EXPECT_EQ(ImportText(*doc, Path("missing.txt"), log), kImportFailed);
    EXPECT_EQ(log.Count(kLogError), 1);
}

} // namespace
} // namespace zorvik::test
