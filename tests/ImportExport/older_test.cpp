// The imports of the older tool's files: the committed record-form and line-form files into both
// families, the owner's password, the header checks, the record limit, short files and the checks
// of the line form, the log lines and the capacity of the phonebook.
#include "Common/langres.h"
#include "Common/scramble.h"
#include "Common/security.h"
#include "Common/settings.h"
#include "Entries/olderrecord.h"
#include "ImportExport/olderlines.h"
#include "ImportExport/olderrecords.h"
#include "Platform/base/dirs.h"

#include "tests/ImportExport/iefixture.h"

#include <cstring>

namespace zorvik::test {
namespace {

// A run's result and its log, which keeps warnings and errors.
struct OlderRun {
    uint16_t result = 0;
    // Held by pointer, so that handing a run back by value passes on the pointer while the log
    // itself stays where the reader filled it.
    std::unique_ptr<CKeepingLog> log = std::make_unique<CKeepingLog>();
    // The closing message is finer than the result: a wrong header and a failed read both fail,
    // but they close with different messages.
    uint32_t Outcome() const { return log->ClosingMessage(); }
};

const std::string kRecordFixture = std::string(ZORVIK_FIXTURE_DIR) + "/oldertool.dat";
const std::string kLineFixture = std::string(ZORVIK_FIXTURE_DIR) + "/oldertool.285";
// This must be the password stored in the committed record-form file as well, because the fixture
// test answers that file's query with it.
constexpr const char* kOwnerPassword = "alt285";

// One record of a record-form file made by the tests.
struct Rec {
    std::string name, number;
    char letter = kOlderNoClass;
    std::string first, second;
};

// A record-form file: the header announcing COUNT records, owner "otto" with kOwnerPassword,
// class A "Friends", then RECORDS, all cut to SIZE bytes when SIZE is given.
std::string RecordFile(uint16_t count, const std::vector<Rec>& records,
                       size_t size = std::string::npos) {
    // The length is given explicitly because the magic is copied as raw bytes; the two bytes after
    // it also need a length, since the first is zero and would end a plain literal.
    std::string out(kOlderRecordsMagic, kOlderRecordsMagicSize);
    out += std::string("\x00\x01", 2) + std::string(14, '\x11');
    // The count is stored low byte first: 5000 is 0x1388 and becomes 0x88, 0x13. It is written as
    // given, independent of how many records follow, so a test can announce more than the file
    // holds.
    out += static_cast<char>(count & 0xFF);
    out += static_cast<char>(count >> 8);
    out += std::string(2, '\x22');
    CUserRecord owner;
    owner.SetName("otto");
    // The password is stored in the older tool's own form; the form used for the login would not
    // match when the reader checks the answer.
    owner.SetPasswordForm(OlderToolPasswordForm(kOwnerPassword));
    const auto stored = EncodeUserRecord(owner);
    out.append(reinterpret_cast<const char*>(stored.data()), stored.size());
    COlderClassTable classes;
    classes.SetName('A', "Friends");
    // Unnamed slots are written too, so the table has a fixed size and the records start at an
    // offset that the tests can compute.
    for (size_t slot = 0; slot < kOlderClassCount; ++slot) {
        auto bytes = classes.SlotBytes(slot);
        // Source and destination are the same buffer. Slots and records are scrambled one at a
        // time, each by its own call, as separate units of the file.
        ScrambleBytes(bytes.data(), bytes.data(), bytes.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    for (const Rec& r : records) {
        COlderRecord record;
        record.SetName(r.name);
        record.SetNumber(r.number);
        record.SetClassLetter(r.letter);
        record.SetFirstText(r.first);
        record.SetSecondText(r.second);
        auto bytes = record.Bytes();
        ScrambleBytes(bytes.data(), bytes.data(), bytes.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Cutting comes last, after the header has been written with the full count, so a short file
    // still announces what it should have held. The default size keeps the whole string.
    return out.substr(0, size);
}

// Numbering starts at 1, so entry index n - 1 must be called "Name n"; the tests use this to see
// that records arrive in order and without gaps.
std::vector<Rec> Numbered(int n) {
    std::vector<Rec> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(
            {"Name " + std::to_string(i), std::to_string(1000 + i), kOlderNoClass, "", ""});
    return out;
}

// The bytes of a line-form file of LINES, each ended by CR LF, every byte with its bit pairs
// swapped.
std::string LineFile(const std::vector<std::string>& lines, bool endLast = true) {
    // With endLast false just the final line loses its CR LF; the lines before it keep theirs.
    // This gives a file that ends in the middle of a line or right after it.
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (endLast || i + 1 < lines.size() ? "\r\n" : "");
    // The line ends are swapped as well, so a reader has to undo the swap before it can look for
    // CR. The cast to uint8_t keeps bytes above 0x7F from turning negative.
    for (char& c : text)
        c = static_cast<char>(SwapBitPairs(static_cast<uint8_t>(c)));
    return text;
}

std::vector<std::string> Group(const std::string& name, const std::string& letter = "",
                               const std::string& unused = "") {
    return {"____N____", name, "0301", letter, "one", "two", unused};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Most tests here compare message ids and not texts, so the fixture loads no language file; the
// test that compares texts loads it itself.
class OlderImport : public DocTest {
protected:
    // A new phonebook of DOC's family with a fixed telephone: character set D (Brisca) or the
    // unrestricted set (Lumetra), German.
    template <class Doc> std::unique_ptr<Doc> New() {
        auto doc = NewDoc<Doc>();
        const DeviceInfo info{doc->IsLumetra() ? uint8_t{9} : uint8_t{'D'}, 2, 0, 0, 0, 0, 0, 0};
        doc->SetDeviceInfo(info);
        // EXPECT is used because a function that returns a value cannot contain ASSERT, which
        // leaves with a plain return.
        EXPECT_TRUE(doc->GetCharset().Init(info));
        return doc;
    }
    std::string Write(const std::string& bytes) {
        // The counter gives each written file a new name, so a test that loops over cases does not
        // read back the bytes of an earlier case.
        const std::string path = Path("in" + std::to_string(files_++));
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    static OlderRun Read(CZorvikDoc& doc, const std::string& path, bool records) {
        OlderRun r;
        r.result =
            records ? ReadOlderRecords(doc, path, *r.log) : ReadOlderLines(doc, path, *r.log);
        return r;
    }
    OlderRun Records(CZorvikDoc& doc, const std::string& bytes) {
        return Read(doc, Write(bytes), true);
    }
    OlderRun Lines(CZorvikDoc& doc, const std::vector<std::string>& lines, bool endLast = true) {
        return Read(doc, Write(LineFile(lines, endLast)), false);
    }
    // Matches by id and not by text, so it works without loaded strings. For the record form, the
    // line holds the record number.
    static bool Logged(const OlderRun& r, int type, uint32_t id, uint32_t line) {
        for (const auto& l : r.log->Lines())
            if (l.type == type && l.id == id && l.line == line)
                return true;
        return false;
    }
    int files_ = 0;
};

// The committed files hold the same four records: class A "Kunden", C "Lieferanten", L a name
// of 19 characters; "Albers, Anna" (0301234, A, "Sales", "Berlin"), "Müller, Jörg" in OEM text
// (089 77, no class, text 2 "Raum 2"), a record without a name (555, C, "x") and a name of 37
// characters (+49 (89) 1234, L, "first further text", "second").
struct FixtureCase {
    // The name also selects the reader: ".dat" means the record form, otherwise the line form is
    // read.
    const char* file;
    bool lumetra;
    std::vector<std::vector<std::string>> entries; // the fields, in file order
};

class OlderFixture : public OlderImport, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(OlderFixture, ImportsTheCommittedFileToItsEntries) {
    const FixtureCase& c = GetParam();
    // The record form carries an owner record and so asks for a password once; the line form has
    // none and must not ask, hence the expected query count of 1 or 0.
    const bool records = std::strstr(c.file, ".dat") != nullptr;
    if (records)
        ui.passwords = {kOwnerPassword};
    // Held as the base type because the family is known only at run time, while New needs it as a
    // template argument.
    std::unique_ptr<CZorvikDoc> doc;
    if (c.lumetra)
        doc = New<CLumetraDoc>();
    else
        doc = New<CBriscaDoc>();
    const std::string path = std::string(ZORVIK_FIXTURE_DIR) + "/" + c.file;
    const OlderRun r = Read(*doc, path, records);
    EXPECT_EQ(ui.passwordQueries, records ? 1 : 0);
    EXPECT_EQ(r.Outcome(), kMsgOlderImported);
    EXPECT_TRUE(doc->IsModified());
    // This must stop the test on a mismatch, because the loop below fetches entries by index.
    ASSERT_EQ(doc->GetEntryCount(), static_cast<int>(c.entries.size()));
    // Maps the five expected texts to field indexes. The class name, third in the list, is field 2
    // in a Brisca entry but field 4 in a Lumetra entry, whose fields 2 and 3 are not compared.
    const std::vector<int> fields =
        c.lumetra ? std::vector<int>{0, 1, 4, 5, 6} : std::vector<int>{0, 1, 2, 3, 4};
    for (size_t i = 0; i < c.entries.size(); ++i)
        for (size_t f = 0; f < fields.size(); ++f)
            EXPECT_EQ(doc->GetEntry(static_cast<int>(i))->GetField(fields[f]), c.entries[i][f])
                << c.file << " entry " << i << " field " << fields[f];
    // A Brisca entry needs a name: the third record is skipped, with a warning at its record or
    // at its name's line.
    const uint32_t skippedAt = records ? 3 : 25;
    EXPECT_EQ(r.result, c.lumetra ? kImportClean : kImportWarnings);
    // Comparing with the family checks both directions: Brisca must have the warning and Lumetra
    // must not.
    EXPECT_EQ(Logged(r, kLogWarning, kMsgInvalidName, skippedAt), !c.lumetra);
}

// The nameless record is absent, the OEM umlauts have become CP1252 bytes, and the name of 37
// characters is cut to 22.
const std::vector<std::vector<std::string>> kBriscaEntries = {
    {"Albers, Anna", "0301234", "Kunden", "Sales", "Berlin"},
    {"M\xFCller, J\xF6rg", "089 77", "", "", "Raum 2"},
    {"Zacharias Zimmermann-X", "+49 (89) 1234", "Nineteen-characters", "first further text",
     "second"},
};
// Lumetra accepts the record without a name and keeps 24 characters of the long one, two more than
// Brisca.
const std::vector<std::vector<std::string>> kLumetraEntries = {
    {"Albers, Anna", "0301234", "Kunden", "Sales", "Berlin"},
    {"M\xFCller, J\xF6rg", "089 77", "", "", "Raum 2"},
    {"", "555", "Lieferanten", "x", ""},
    {"Zacharias Zimmermann-Xyl", "+49 (89) 1234", "Nineteen-characters", "first further text",
     "second"},
};

INSTANTIATE_TEST_SUITE_P(Files, OlderFixture,
                         ::testing::Values(FixtureCase{"oldertool.dat", false, kBriscaEntries},
                                           FixtureCase{"oldertool.dat", true, kLumetraEntries},
                                           FixtureCase{"oldertool.285", false, kBriscaEntries},
                                           FixtureCase{"oldertool.285", true, kLumetraEntries}));

TEST_F(OlderImport, OwnersPasswordIsAskedUntilRightOrCancelled) {
    struct Case {
        // The test user gives these answers in turn and cancels once they run out. A single wrong
        // answer therefore makes two queries: one that is refused with a message and one that is
        // cancelled.
        std::deque<std::string> answers;
        int queries;
        int wrongMessages;
        uint32_t outcome;
    };
    const Case cases[] = {
        {{kOwnerPassword}, 1, 0, kMsgOlderImported},
        {{"wrong", "ALT285", kOwnerPassword}, 3, 2, kMsgOlderImported},
        {{}, 1, 0, kMsgOlderPasswordCancelled},
        {{"wrong"}, 2, 1, kMsgOlderPasswordCancelled},
        // The password form of the login (Argon2id) is not the older tool's.
        {{"secret"}, 2, 1, kMsgOlderPasswordCancelled},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        ui.passwordQueries = 0;
        ui.passwords = c.answers;
        auto doc = New<CBriscaDoc>();
        const OlderRun r = Records(*doc, RecordFile(2, Numbered(2)));
        EXPECT_EQ(ui.passwordQueries, c.queries);
        EXPECT_EQ(r.Outcome(), c.outcome);
        int wrong = 0;
        // Counts just the wrong-password messages, because the list may hold others.
        for (const auto& m : ui.messages)
            wrong += m == std::pair<uint32_t, uint32_t>(kStrUserCaption, kMsgWrongPassword);
        EXPECT_EQ(wrong, c.wrongMessages);
        // A cancelled query leaves the phonebook empty; no record is added before the password has
        // been accepted.
        EXPECT_EQ(doc->GetEntryCount(), c.outcome == kMsgOlderImported ? 2 : 0);
    }
}

TEST_F(OlderImport, HeaderChecks) {
    // The bad headers are made from one valid file, so a single change is what gets each of them
    // turned away.
    const std::string good = RecordFile(1, Numbered(1));
    std::string magic = good, version = good;
    magic[0] = 'X';
    version[17] = 0x02;
    struct Case {
        std::string bytes;
        uint32_t outcome;
    };
    const Case cases[] = {
        {good.substr(0, kOlderRecordsHeaderSize - 1), kMsgOlderHeaderShort},
        {"", kMsgOlderHeaderShort},
        {magic, kMsgOlderWrongHeader},
        {version, kMsgOlderWrongHeader},
        // A Brisca phonebook of the older form is not an export file of the older tool.
        {ReadFile(std::string(ZORVIK_FIXTURE_DIR) + "/older.dat"), kMsgOlderWrongHeader},
    };
    for (const Case& c : cases) {
        // The right password is on offer, yet no query may happen: the header has to be rejected
        // before the user is asked.
        ui.passwords = {kOwnerPassword};
        ui.passwordQueries = 0;
        auto doc = New<CBriscaDoc>();
        const OlderRun r = Records(*doc, c.bytes);
        EXPECT_EQ(r.Outcome(), c.outcome);
        EXPECT_EQ(r.result, kImportFailed);
        EXPECT_EQ(ui.passwordQueries, 0);
        EXPECT_TRUE(Logged(r, kLogError, c.outcome, 0));
    }
    auto doc = New<CBriscaDoc>();
    EXPECT_EQ(Read(*doc, Path("missing"), true).Outcome(), kMsgOlderCannotOpen);
    EXPECT_EQ(Read(*doc, dir, false).Outcome(), kMsgOlderCannotOpen); // a directory
}

TEST_F(OlderImport, RecordCountAndShortFiles) {
    struct Case {
        uint16_t announced;
        int present;
        size_t cut;
        int entries;
        uint32_t outcome;
        // The number of the record that could not be read, or 0 when the failure comes before the
        // first record. Successful cases do not look at it.
        uint32_t failedAt;
    };
    const size_t tableEnd = kOlderRecordsHeaderSize + kOlderClassTableSize;
    // The cases are a count above the limit, which stops at 2000 entries; a file that ends before
    // record 4; one that ends inside record 3, keeping the two before it; a class table one byte
    // short; and a file with no records.
    const Case cases[] = {
        {5000, 2100, std::string::npos, 2000, kMsgOlderImported, 0},
        {5, 3, std::string::npos, 3, kMsgOlderReadFailed, 4},
        {3, 3, tableEnd + 2 * kOlderRecordSize + 201, 2, kMsgOlderReadFailed, 3},
        {3, 3, tableEnd - 1, 0, kMsgOlderReadFailed, 0},
        {0, 0, std::string::npos, 0, kMsgOlderImported, 0},
    };
    for (const Case& c : cases) {
        ui.passwords = {kOwnerPassword};
        auto doc = New<CBriscaDoc>();
        const OlderRun r = Records(*doc, RecordFile(c.announced, Numbered(c.present), c.cut));
        EXPECT_EQ(r.Outcome(), c.outcome) << c.announced << "/" << c.present;
        EXPECT_EQ(doc->GetEntryCount(), c.entries) << c.announced << "/" << c.present;
        if (c.outcome == kMsgOlderReadFailed) {
            EXPECT_TRUE(Logged(r, kLogError, kMsgOlderReadFailed, c.failedAt));
        }
        // An empty phonebook has no last entry to look at. Otherwise its name shows that the
        // records kept are the first ones of the file.
        if (c.entries > 0) {
            EXPECT_EQ(doc->GetEntry(c.entries - 1)->GetField(0),
                      "Name " + std::to_string(c.entries));
        }
    }
}

TEST_F(OlderImport, LineFormChecks) {
    // Used at full length and with one character removed, because a class name of 19 is accepted
    // and one of 20 fails.
    const std::string twenty(20, 'k');
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool endLast;
        uint32_t outcome;
        std::vector<std::string> names;
        uint32_t failedAt;
    };
    // Groups read before a failure stay in the phonebook, while a group that fails at its last
    // line adds nothing. The unused line may be empty, missing at the end of the file, or 14 to 39
    // characters long; 13 and 40 fail.
    const std::vector<Case> cases = {
        {"no class groups",
         Join({Group("Anna", "A"), Group("Bert"), {"____T____"}}),
         true,
         kMsgOlderImported,
         {"Anna", "Bert"},
         0},
        {"P as class letter",
         Join({Group("Anna"), Group("Bert", "P")}),
         true,
         kMsgOlderReadFailed,
         {"Anna"},
         11},
        {"end of file after the last group",
         Join({Group("Anna")}),
         false,
         kMsgOlderImported,
         {"Anna"},
         0},
        {"end of file in place of the unused line",
         Join({Group("Anna"), {"____N____", "Bert", "1", "", "a", "b"}}),
         false,
         kMsgOlderImported,
         {"Anna", "Bert"},
         0},
        {"end of file inside a group",
         Join({Group("Anna"), {"____N____", "Bert"}}),
         true,
         kMsgOlderReadFailed,
         {"Anna"},
         10},
        {"an empty line ends",
         Join({Group("Anna"), {""}, Group("Bert")}),
         true,
         kMsgOlderImported,
         {"Anna"},
         0},
        {"another line where a group starts",
         Join({Group("Anna"), {"____X____"}}),
         true,
         kMsgOlderReadFailed,
         {"Anna"},
         8},
        {"unused line of 13",
         Join({Group("Anna", "", std::string(13, 'u'))}),
         true,
         kMsgOlderReadFailed,
         {},
         7},
        {"unused lines of 14 and 39",
         Join({Group("Anna", "", std::string(14, 'u')), Group("Bert", "", std::string(39, 'u'))}),
         true,
         kMsgOlderImported,
         {"Anna", "Bert"},
         0},
        {"unused line of 40",
         Join({Group("Anna", "", std::string(40, 'u'))}),
         true,
         kMsgOlderReadFailed,
         {},
         7},
        {"name of 40", Join({Group(std::string(40, 'n'))}), true, kMsgOlderReadFailed, {}, 2},
        {"class name of 19",
         Join({{"____S____", "L", twenty.substr(1)}, Group("Anna", "L")}),
         true,
         kMsgOlderImported,
         {"Anna"},
         0},
        {"class name of 20",
         Join({{"____S____", "A", twenty}, Group("Anna")}),
         true,
         kMsgOlderReadFailed,
         {},
         3},
        {"class letter M",
         Join({{"____S____", "M", "x"}, Group("Anna")}),
         true,
         kMsgOlderReadFailed,
         {},
         2},
        {"class letter of two",
         Join({{"____S____", "AB", "x"}, Group("Anna")}),
         true,
         kMsgOlderReadFailed,
         {},
         2},
        {"a line of 129 bytes",
         Join({Group("Anna"), {std::string(129, 'x')}}),
         true,
         kMsgOlderReadFailed,
         {"Anna"},
         8},
    };
    for (const Case& c : cases) {
        auto doc = New<CBriscaDoc>();
        const OlderRun r = Lines(*doc, c.lines, c.endLast);
        EXPECT_EQ(r.Outcome(), c.outcome) << c.what;
        // Names are compared after failed runs too, since a failure does not empty the phonebook.
        EXPECT_EQ(Names(*doc), c.names) << c.what;
        if (c.outcome == kMsgOlderReadFailed) {
            EXPECT_TRUE(Logged(r, kLogError, kMsgOlderReadFailed, c.failedAt)) << c.what;
        }
    }
}

TEST_F(OlderImport, LineFormClassNamesAndLineEnds) {
    auto doc = New<CBriscaDoc>();
    // Line feeds are skipped wherever they stand; only CR ends a line.
    std::string text =
        "____S____\r\nB\r\nFri\nends\r\n____N____\r\nAnna\r\n0301\r\nB\r\n\r\n\r\n\r\n";
    for (char& ch : text)
        ch = static_cast<char>(SwapBitPairs(static_cast<uint8_t>(ch)));
    // The bytes go through Write and Read directly, because the Lines helper would put its own
    // line ends on the text.
    const OlderRun r = Read(*doc, Write(text), false);
    EXPECT_EQ(r.Outcome(), kMsgOlderImported);
    ASSERT_EQ(doc->GetEntryCount(), 1);
    // The entry holds just the letter B; the name comes from the class group at the top of the
    // file, with the stray line feed inside it dropped.
    EXPECT_EQ(doc->GetEntry(0)->GetField(2), "Friends");
}

// The line form names lines in the prefix and the item data; the record form keeps the record
// number with the line and names it in neither.
TEST_F(OlderImport, LogLinesCarryPrefixAndItemData) {
    ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
    auto doc = New<CBriscaDoc>();
    const OlderRun lines = Lines(*doc, Join({Group("Anna"), Group("")}));
    const std::vector<ImportLogLine> l = lines.log->Lines();
    ASSERT_EQ(l.size(), 3u) << lines.log->All();
    EXPECT_EQ(l[0].text, "Warning in line 9: " + LoadResString(kMsgInvalidName));
    EXPECT_EQ(l[0].itemData, 9u << 16);
    EXPECT_EQ(l[1].text, "Summary: " + LoadResString(kMsgOlderImported));
    // A run with warnings closes with two lines: the outcome, then a remark that there were
    // warnings. The first of them is what Outcome reports in the other tests.
    EXPECT_EQ(l[2].id, kMsgOlderWithRemarks);
    EXPECT_EQ(lines.result, kImportWarnings);

    ui.passwords = {kOwnerPassword};
    // The temporary phonebook lives until the end of this statement, which covers the whole
    // import; afterwards just the log and the result are used.
    const OlderRun records = Records(
        *New<CBriscaDoc>(),
        RecordFile(2, {{"B", "1", kOlderNoClass, "", ""}, {"", "2", kOlderNoClass, "", ""}}));
    EXPECT_EQ(records.log->GetNumbering(), CImportLog::Numbering::records);
    const std::vector<ImportLogLine> r = records.log->Lines();
    ASSERT_EQ(r.size(), 3u) << records.log->All();
    EXPECT_EQ(r[0].text, "Warning: " + LoadResString(kMsgInvalidName));
    EXPECT_EQ(r[0].line, 2u);
    EXPECT_EQ(r[0].itemData, 0u);
    EXPECT_EQ(records.result, kImportWarnings);
}

// The settings choose the lines listed; a warning not listed still makes the result.
TEST_F(OlderImport, DiagnosticSettingsChooseTheLinesShown) {
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    for (const bool warnings : {false, true}) {
        g_setDiagImportWarnings->WriteNumber(warnings);
        auto doc = New<CBriscaDoc>();
        // A plain log is needed here, since the keeping log switches warnings and errors on itself
        // and would hide the effect of the setting.
        CImportLog log;
        log.Reset("in");
        const std::string path = Write(LineFile(Join({Group(""), Group("Bert")})));
        EXPECT_EQ(ReadOlderLines(*doc, path, log), kImportWarnings);
        std::vector<uint32_t> ids;
        for (const ImportLogLine& l : log.Lines())
            ids.push_back(l.id);
        // The skipped name is logged while reading, so its warning comes before the two closing
        // lines. The remark about warnings appears even when the warning is not listed.
        std::vector<uint32_t> expected = {kMsgOlderImported, kMsgOlderWithRemarks};
        if (warnings)
            expected.insert(expected.begin(), kMsgInvalidName);
        EXPECT_EQ(ids, expected) << warnings;
        EXPECT_EQ(Names(*doc), std::vector<std::string>{"Bert"});
    }
    g_setDiagImportWarnings->WriteNumber(0);
    SettingsTearDown();
}

// Both forms stop adding at the family's capacity, naming the first record or name line left out.
TEST_F(OlderImport, StopsAtThePhonebooksCapacity) {
    std::vector<std::vector<std::string>> groups;
    for (const Rec& r : Numbered(kLumetraCapacity + 5))
        groups.push_back(Group(r.name));
    std::vector<std::string> lineFile;
    for (const auto& g : groups)
        lineFile.insert(lineFile.end(), g.begin(), g.end());
    struct Case {
        bool records;
        uint32_t leftOut;
    };
    // For the line form, the groups that fit take 7 lines each, the next marker is one line
    // further and its name two. With a capacity of 2, that would be 7 * 2 + 2 = 16.
    for (const Case c : {Case{true, kLumetraCapacity + 1}, Case{false, 7 * kLumetraCapacity + 2}}) {
        ui.passwords = {kOwnerPassword};
        auto doc = New<CLumetraDoc>();
        const OlderRun r =
            c.records
                ? Records(*doc, RecordFile(kLumetraCapacity + 5, Numbered(kLumetraCapacity + 5)))
                : Lines(*doc, lineFile);
        EXPECT_EQ(doc->GetEntryCount(), kLumetraCapacity) << c.records;
        EXPECT_EQ(doc->GetEntry(kLumetraCapacity - 1)->GetField(0),
                  "Name " + std::to_string(kLumetraCapacity));
        EXPECT_EQ(r.result, kImportWarnings);
        EXPECT_EQ(r.Outcome(), kMsgOlderImported);
        EXPECT_TRUE(Logged(r, kLogWarning, kMsgCapacity, c.leftOut)) << r.log->All();
        // Five entries do not fit but one warning is logged, so reading ends at the first one left
        // out.
        EXPECT_EQ(r.log->Count(kLogWarning), 1) << c.records;
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST_F(OlderImport, ImportShowsTheOutcomeOnce) {
    auto doc = New<CLumetraDoc>();
    EXPECT_TRUE(ImportOlderLines(*doc, kLineFixture));
    // With no answers prepared, the first password query counts as cancelled, so the second import
    // fails without a wrong-password message.
    ui.passwords = {};
    EXPECT_FALSE(ImportOlderRecords(*doc, kRecordFixture));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kStrOlderImportCaption, kMsgOlderImported},
        {kStrOlderImportCaption, kMsgOlderPasswordCancelled}};
    // Comparing the full list shows that each import put up exactly one message, the successful
    // one as well as the cancelled one.
    EXPECT_EQ(ui.messages, expected);
}

} // namespace
} // namespace zorvik::test
