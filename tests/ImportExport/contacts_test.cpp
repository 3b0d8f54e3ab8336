// The contact import and the vCard export: the committed contact tree imported to exact entries
// (vCard 2.1, 3.0 and 4.0, a distribution list and other files skipped, contacts without a
// display name named from their structured name, organisation or nickname, one without any name
// refused), the message lines and the progress, the dial-number conversion, the failures, the
// capacity, and phonebooks of both families exported as vCards and imported again.
#include "Common/langres.h"
#include "Common/settings.h"
#include "ImportExport/contactimport.h"
#include "ImportExport/vcardexport.h"
#include "Platform/base/dirs.h"

#include "tests/DocVwIF/docfixture.h"

#include <algorithm>
#include <sys/stat.h>

namespace zorvik::test {
namespace {

using Fields = std::vector<std::string>;

// The path has no trailing slash, and the expected warning texts are built from it, as in kTree +
// "/office/g-nothing.vcf".
const std::string kTree = std::string(ZORVIK_FIXTURE_DIR) + "/contacts";

// A log that also records the progress calls.
class CRecordingLog : public CImportLog {
public:
    // Only the latest range is kept, while SetPos below appends, so a test can compare the whole
    // sequence of positions.
    void SetRange(uint64_t low, uint64_t high) override { range = {low, high}; }
    void SetPos(uint64_t position) override { positions.push_back(position); }
    // Copies the ids in the order in which the lines were logged, so one comparison checks which
    // messages came and in what order, without their texts.
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> out;
        for (const ImportLogLine& l : Lines())
            out.push_back(l.id);
        return out;
    }
    std::pair<uint64_t, uint64_t> range{0, 0};
    std::vector<uint64_t> positions;
};

// Fixture for imports run without windows. New() gives an empty Lumetra phonebook, Folders() opens
// folders of a contact store, and Entries() turns the result into plain rows that can be compared
// as a whole.
class ContactImport : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The tests compare whole message texts, which are the English ones, so this language file
        // has to be loaded before an import logs anything.
        LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish));
    }
    // The charset is initialised from the same device info that the document gets, so that both
    // describe one telephone. The expected entries are bytes of that code page, not UTF-8.
    std::unique_ptr<CLumetraDoc> New() {
        auto doc = NewDoc<CLumetraDoc>();
        const DeviceInfo info{9, 2, 0, 0, 0, 0, 0, 0};
        doc->SetDeviceInfo(info);
        EXPECT_TRUE(doc->GetCharset().Init(info));
        return doc;
    }
    // The folders at PATHS of the store at ROOT.
    static std::vector<std::shared_ptr<COutlookFolder>> Folders(std::vector<std::string> paths,
                                                                const std::string& root = kTree) {
        // Each call opens the store anew and drops the application on return. The folders are
        // shared pointers and have to stay usable without it, and two calls with the same path go
        // through separate applications.
        std::unique_ptr<COutlookApplication> app = COutlookApplication::Create(nullptr, root);
        EXPECT_TRUE(app);
        std::vector<std::shared_ptr<COutlookFolder>> out;
        for (const std::string& p : paths) {
            // The result is appended before it is checked, so the folders stay at the same index
            // as their paths. A folder that is not found is reported with its path but does not
            // stop the loop, because a function that returns a value cannot use ASSERT.
            out.push_back(FindFolder(*app->GetNamespace("MAPI"), p));
            EXPECT_TRUE(out.back()) << p;
        }
        return out;
    }
    // Gives one row per entry in document order with all fields of a Lumetra entry, so a
    // comparison covers the empty fields and the order of the entries as well.
    static std::vector<Fields> Entries(const CZorvikDoc& doc) {
        std::vector<Fields> out;
        for (int i = 0; i < doc.GetEntryCount(); ++i) {
            Fields f;
            for (int k = 0; k < CLumetraEntry::kFieldCount; ++k)
                f.push_back(doc.GetEntry(i)->GetField(k));
            out.push_back(f);
        }
        return out;
    }
};

// The office folder: a-mueller (2.1), b-meier (3.0), c-team (4.0, a contact and a group),
// d-noname (structured name only), e-orgonly (empty FN, organisation), f-nick (nickname only),
// g-nothing (no name at all), notes.txt.
const std::vector<Fields> kOfficeEntries = {
    {"J\xFCrgen M\xFCller", "+49 (89) 12345", "+49 (171) 2345678", "+49 (30) 1234-56",
     "B\xE4"
     "ckerei M\xFCller",
     "Verkauf", "+49 (89) 12399", "j.mueller@example.de"},
    {"Meier, Anna", "+49 89 1234567", "", "089 55555", "Acme; Co", "Vertrieb", "",
     "anna@example.com"},
    {"Zo\xEB Zed", "+49-89-1234567", "+43-1-5555555", "", "", "", "", "zoe@example.org"},
    {"Dr. Karl Schmidt", "", "0171 111", "", "", "", "", ""},
    {"Stadtwerke", "0800 1", "", "", "Stadtwerke", "Technik", "", ""},
    {"Bobby", "", "", "555", "", "", "", ""},
};

// Follows the whole run over one folder: the result code, the entries, the column titles, the
// progress and then the log lines. The one refused contact is enough to turn the result into
// kImportWarnings, while the group and the text file are passed over without a line.
TEST_F(ContactImport, OfficeFolderToExactEntries) {
    auto doc = New();
    CRecordingLog log;
    log.SetShown(true, true);
    EXPECT_EQ(RunContactImport(*doc, Folders({"office"}), log), kImportWarnings);
    EXPECT_EQ(Entries(*doc), kOfficeEntries);
    // Bobby has only a private number, yet the preferred number stays 0 for that entry too.
    for (int i = 0; i < doc->GetEntryCount(); ++i)
        EXPECT_EQ(static_cast<CLumetraEntry*>(doc->GetEntry(i))->GetPreferredNumber(), 0);
    // The column titles are expected in German although the log texts are English. The literals
    // are split after \xE4 because the following "f" is a hex digit and would be read as part of
    // the escape.
    const Fields titles = {"Name",
                           "Telefon gesch\xE4"
                           "ftlich",
                           "Mobiltelefon",
                           "Telefon privat",
                           "Firma",
                           "Abteilung",
                           "Fax gesch\xE4"
                           "ftlich",
                           "E-Mail"};
    for (int k = 0; k < CLumetraEntry::kFieldCount; ++k)
        EXPECT_EQ(doc->GetTitleEntry()->GetField(k), titles[static_cast<size_t>(k)]);

    // Every item moves the progress, the group and the text file too.
    EXPECT_EQ(log.range, std::make_pair(uint64_t{0}, uint64_t{9}));
    EXPECT_EQ(log.positions, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(log.Ids(),
              (std::vector<uint32_t>{kMsgContactsStarted, kMsgContactsCounted, kMsgContactsFolder,
                                     kMsgContactNoName, kMsgContactsFinished}));
    const auto& lines = log.Lines();
    EXPECT_EQ(lines[0].text, "Summary: Contact import started.");
    EXPECT_EQ(lines[1].text, "Items found: 9, folders: 1.");
    EXPECT_EQ(lines[2].text, "Reading folder \"office\".");
    EXPECT_EQ(lines[3].type, kLogWarning);
    EXPECT_EQ(lines[3].text, "Warning: The contact in \"" + kTree +
                                 "/office/g-nothing.vcf\" has no name; it has been left out.");
    for (const auto& l : lines)
        EXPECT_EQ(l.itemData, 0u);
}

// A number without a kind (an untyped TEL, TYPE=voice alone, PREF alone) fills the first number
// field when the contact has no business number, the preferred one first; typed numbers keep
// their fields, and a further untyped number finds no place.
TEST_F(ContactImport, NumberWithoutAKindFillsAFreeFirstNumber) {
    auto doc = New();
    CRecordingLog log;
    const std::string root = std::string(ZORVIK_FIXTURE_DIR) + "/contacts-untyped";
    // The result is clean, so an untyped number that finds no place is dropped without a warning.
    EXPECT_EQ(RunContactImport(*doc, Folders({"numbers"}, root), log), kImportClean);
    EXPECT_EQ(Entries(*doc), (std::vector<Fields>{
                                 {"Anna Only", "+49 89 1000", "", "", "", "", "", ""},
                                 {"Bert Cell", "089 2000", "0171 2000", "", "", "", "", ""},
                                 {"Carla Work", "089 3000", "", "089 3002", "", "", "", ""},
                                 {"Dora Pref", "089 4000", "", "", "", "", "", ""},
                                 {"Emil Voice", "+49-89-5000", "", "", "", "", "", ""},
                             }));
}

// The started line is written before the folders are looked at, so an empty choice leaves exactly
// two lines: no count, no finish, and an untouched phonebook.
TEST_F(ContactImport, NoFolderFails) {
    auto doc = New();
    CRecordingLog log;
    EXPECT_EQ(RunContactImport(*doc, {}, log), kImportFailed);
    EXPECT_EQ(log.Ids(), (std::vector<uint32_t>{kMsgContactsStarted, kMsgContactsNoFolder}));
    EXPECT_EQ(log.Lines()[1].text, "Error: No folder has been chosen.");
    EXPECT_EQ(doc->GetEntryCount(), 0);
}

TEST_F(ContactImport, HiddenWarningsStillMakeTheResult) {
    auto doc = New();
    CRecordingLog log;
    // The first flag hides the warning lines. The nameless contact in the office folder then
    // leaves no line, but the result must still report it.
    log.SetShown(false, true);
    EXPECT_EQ(ImportOutlook(*doc, Folders({"office", "private", "office/archive"}), log),
              kImportWarnings);
    EXPECT_EQ(log.Ids(),
              (std::vector<uint32_t>{kMsgContactsCounted, kMsgContactsFolder, kMsgContactsFolder,
                                     kMsgContactsFolder, kMsgContactsFinished}));
    // The office folder gives nine items and the other two folders the remaining two. Folders are
    // not read recursively: office alone also counts nine, although archive lies below it.
    EXPECT_EQ(log.Lines()[0].text, "Items found: 11, folders: 3.");
    const std::vector<Fields> entries = Entries(*doc);
    // The six office entries come first and the others follow in the order in which the folders
    // were passed, hence the indexes 6 and 7 below.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[6][0], "Paula");
    EXPECT_EQ(entries[7][0], "Alt Eintrag");
}

TEST_F(ContactImport, DialConversionOfTheThreeNumbers) {
    // The settings objects are used right below, so the set-up has to succeed first; a failure
    // ends the test here.
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    g_setDialConvActive->WriteNumber(1);
    auto doc = New();
    CRecordingLog log;
    ImportOutlook(*doc, Folders({"office", "private"}), log);
    // The setting is put back and the store closed before the first check on the entries. A
    // failing ASSERT below therefore cannot leave the conversion switched on for later tests.
    g_setDialConvActive->WriteNumber(0);
    SettingsTearDown();
    const std::vector<Fields> entries = Entries(*doc);
    ASSERT_EQ(entries.size(), 7u);
    const struct {
        size_t entry;
        Fields numbers; // fields 1 to 3 and the fax, which is not converted
    } cases[] = {
        {0, {"012345", "001712345678", "00301234-56", "+49 (89) 12399"}},
        // other forms through libphonenumber; one that is not international stays
        {1, {"01234567", "", "089 55555", ""}},
        {2, {"01234567", "0004315555555", "", ""}},
        {3, {"", "0171 111", "", ""}},
        // the own exchange's extension
        {6, {"", "", "-123", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(entries[c.entry][0]);
        EXPECT_EQ((Fields{entries[c.entry][1], entries[c.entry][2], entries[c.entry][3],
                          entries[c.entry][6]}),
                  c.numbers);
    }
}

TEST_F(ContactImport, StoreFailureFailsTheImport) {
    const std::string root = MakeTempDir("gone");
    ASSERT_EQ(::mkdir((root + "/f").c_str(), 0700), 0);
    auto folders = Folders({"f"}, root);
    // The directory goes only after the folder object has been obtained, so the failure arises
    // while the items are read and not while the folder is looked up.
    ASSERT_EQ(::rmdir((root + "/f").c_str()), 0);
    auto doc = New();
    CRecordingLog log;
    EXPECT_EQ(ImportOutlook(*doc, folders, log), kImportFailed);
    // The error is the only line: the store fails before the items are counted, so neither a count
    // nor a folder line is written.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].id, kMsgContactStoreFailed);
    EXPECT_EQ(log.Lines()[0].text,
              "Error: The contact store cannot be read: " + root + "/f: No such file or directory");
}

TEST_F(ContactImport, UnreadableFileWarns) {
    const std::string root = MakeTempDir("pipe");
    ASSERT_EQ(::mkdir((root + "/f").c_str(), 0700), 0);
    // A pipe has a directory entry like any other file, but a plain blocking open for reading
    // would wait until a writer appears. The import has to turn it down without hanging and go on
    // with b.vcf.
    ASSERT_EQ(::mkfifo((root + "/f/a.vcf").c_str(), 0600), 0);
    ASSERT_TRUE(WriteFile(root + "/f/b.vcf", "BEGIN:VCARD\nFN:B\nEND:VCARD\n"));
    auto doc = New();
    CRecordingLog log;
    log.SetShown(true, true);
    EXPECT_EQ(ImportOutlook(*doc, Folders({"f"}, root), log), kImportWarnings);
    EXPECT_EQ(doc->GetEntryCount(), 1);
    // The four lines are the count, the folder, the warning and the finish, which puts the warning
    // at index 2.
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[2].text, "Warning: The contact file \"" + root +
                                       "/f/a.vcf\" cannot be read; it has been left out.");
}

TEST_F(ContactImport, StopsAtTheTelephonesCapacity) {
    const std::string root = MakeTempDir("many");
    ASSERT_EQ(::mkdir((root + "/f").c_str(), 0700), 0);
    // The loop runs up to and including kLumetraCapacity, so there is exactly one contact more
    // than the phonebook can hold.
    for (int i = 0; i <= kLumetraCapacity; ++i) {
        char name[32];
        // The zero padding makes the order of the names the same as the order of the numbers, so
        // it is known which file is the first without a place.
        std::snprintf(name, sizeof name, "/f/%04d.vcf", i);
        ASSERT_TRUE(WriteFile(root + name, "BEGIN:VCARD\nVERSION:4.0\nFN:N" + std::to_string(i) +
                                               "\nEND:VCARD\n"));
    }
    auto doc = New();
    CRecordingLog log;
    log.SetShown(true, true);
    EXPECT_EQ(ImportOutlook(*doc, Folders({"f"}, root), log), kImportWarnings);
    EXPECT_EQ(doc->GetEntryCount(), kLumetraCapacity);
    const std::vector<uint32_t> ids = log.Ids();
    // The full phonebook is reported once, and the line names the first contact left out. Files
    // 0000 to 0319 fill the 320 places, so that is 0320.vcf.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kMsgContactsFull), 1);
    EXPECT_NE(log.Lines()[2].text.find("/f/0320.vcf"), std::string::npos) << log.Lines()[2].text;
}

TEST_F(ContactImport, ContactFieldReadsTextAndDates) {
    std::shared_ptr<COutlookItems> items = Folders({"office"})[0]->Items();
    // Items are counted from 1 and follow the file names, so item 1 is a-mueller and item 2 is
    // b-meier.
    std::unique_ptr<CContactItem> mueller = items->Item(1)->QueryContact();
    std::unique_ptr<CContactItem> meier = items->Item(2)->QueryContact();
    // The start value tells two outcomes apart: the indexes 76 and -1 leave the string as it was,
    // while a known field without a value, such as 14, empties it.
    std::string out = "kept";
    ContactField(*mueller, 76, out);
    ContactField(*mueller, -1, out);
    EXPECT_EQ(out, "kept");
    ContactField(*mueller, 14, out); // "Straße geschäftlich": none
    EXPECT_EQ(out, "");
    ContactField(*mueller, 34, out);
    EXPECT_EQ(out, "J\xFCrgen M\xFCller (j.mueller@example.de)");
    ContactField(*mueller, kContactFieldBirthday, out);
    // Only "70" is looked for, which leaves the form of the rest of the date open.
    EXPECT_NE(out.find("70"), std::string::npos) << out;
    ContactField(*meier, kContactFieldBirthday, out);
    EXPECT_EQ(out, "");
    // Callers address the fields by index, so this ties index 73 to its label and its property
    // together.
    EXPECT_STREQ(kContactFields[73].label, "Spitzname");
    EXPECT_EQ(kContactFields[73].property, ContactProperty::NickName);
}

// Text of the store into the phonebook's code page and back; a character without a place is one
// SUB.
TEST(ContactText, ConvertsBetweenUtf8AndTheCodePage) {
    // The flag selects the Greek code page: the same two bytes CE A9 become D9 there and SUB in
    // the other one. A four-byte character gives one SUB, not four. The lone E9 announces a longer
    // sequence that does not follow, and the "z" after it must survive.
    const struct {
        const char* utf8;
        bool greek;
        const char* codePage;
    } toCodePage[] = {
        {"Zo\xC3\xAB \xE2\x82\xAC", false, "Zo\xEB \x80"},
        {"\xCE\xA9", false, "\x1A"},
        {"\xCE\xA9", true, "\xD9"},
        {"a\xF0\x9F\x98\x80z", false, "a\x1Az"},
        {"a\xE9z", false, "a\x1Az"}, // not UTF-8
    };
    for (const auto& c : toCodePage)
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.greek), c.codePage) << c.utf8;
    // On the way back the text grows: EB becomes two bytes and 80, the euro sign, three.
    EXPECT_EQ(CodePageToUtf8("\xEB\x80", false), "\xC3\xAB\xE2\x82\xAC");
    EXPECT_EQ(CodePageToUtf8("\xD9", true), "\xCE\xA9");
    EXPECT_EQ(CodePageToUtf8("a\x81z", false), "a\x1Az"); // no character in CP1252
}

// Add returns the index of the folder in the choice, whether it was just added or was there
// before, and -1 when there is no folder to add.
TEST_F(ContactImport, FolderChoiceKeepsEachFolderOnce) {
    CContactFolderChoice choice;
    auto office = Folders({"office"})[0];
    EXPECT_EQ(choice.Add(nullptr), -1); // the root item
    EXPECT_EQ(choice.Add(office), 0);
    EXPECT_EQ(choice.Add(Folders({"private"})[0]), 1);
    // This folder comes from a separately opened store, so the choice has to recognise the
    // directory and not the object.
    EXPECT_EQ(choice.Add(Folders({"office"})[0]), 0); // the same directory again
    // An index past the end is ignored and both folders stay.
    choice.Remove(5);
    ASSERT_EQ(choice.Folders().size(), 2u);
    choice.Remove(0);
    ASSERT_EQ(choice.Folders().size(), 1u);
    EXPECT_EQ(choice.Folders()[0]->Name(), "private");
    // Types without an image of their own, here -1 and 8, fall back to image 0. Notes and posts
    // share an image, and so do contacts and distribution lists.
    const int images[][2] = {{-1, 0},
                             {olMailItem, 1},
                             {olAppointmentItem, 2},
                             {olContactItem, 3},
                             {olTaskItem, 6},
                             {olJournalItem, 4},
                             {olNoteItem, 5},
                             {olPostItem, 5},
                             {olDistributionListItem, 3},
                             {8, 0}};
    for (const auto& [type, image] : images)
        EXPECT_EQ(FolderImage(type), image) << type;
}

// Entries of both families exported and imported again.
class VCardExport : public ContactImport {
protected:
    // The first row holds a comma, a semicolon and a backslash, which vCard text has to escape,
    // and letters outside ASCII. The two equal rows must both survive, and Greta has a department
    // without a company, which must not slip into the company field.
    void Fill(CLumetraDoc& doc) {
        const std::vector<Fields> entries = {
            {"M\xFCller, J\xF6rg", "+49 (89) 1", "0171; 2", "3", "ACME, Inc.", "Sales\\North", "4",
             "jm@example.de"},
            {"Nur Name", "", "", "", "", "", "", ""},
            {"Nur Name", "", "", "", "", "", "", ""},
            {"Greta", "", "", "089 9", "", "Dept", "", ""},
        };
        for (const Fields& f : entries) {
            auto e = std::make_unique<CLumetraEntry>();
            for (int k = 0; k < CLumetraEntry::kFieldCount; ++k)
                e->SetField(k, f[static_cast<size_t>(k)]);
            doc.AddEntry(std::move(e), 1, false);
        }
    }
    // The entries that the folder OUT imports to.
    std::vector<Fields> Reimported(const std::string& root, const std::string& folder) {
        // The target is a new Lumetra phonebook whatever family was exported, and the import has
        // to be clean, so an exported contact that causes a warning fails the test.
        auto doc = New();
        CRecordingLog log;
        EXPECT_EQ(ImportOutlook(*doc, Folders({folder}, root), log), kImportClean);
        return Entries(*doc);
    }
};

TEST_F(VCardExport, OneFileImportsBackWithoutLoss) {
    auto doc = New();
    Fill(*doc);
    const std::string root = MakeTempDir("vcards");
    ASSERT_EQ(::mkdir((root + "/book").c_str(), 0700), 0);
    // The start value -1 shows that a successful export really writes 0 here.
    int error = -1;
    ASSERT_TRUE(ExportVCard(*doc, root + "/book/all.vcf", false, &error));
    EXPECT_EQ(error, 0);
    const std::string text = ReadFile(root + "/book/all.vcf");
    EXPECT_EQ(text.rfind("BEGIN:VCARD\r\nVERSION:4.0\r\n", 0), 0u);
    // The name leaves the code page as UTF-8, FC becoming C3 BC, and its comma is escaped with a
    // backslash.
    EXPECT_NE(text.find("FN:M\xC3\xBCller\\, J\xC3\xB6rg\r\n"), std::string::npos) << text;
    // The rows are compared without sorting, so a single file must also keep the order of the
    // entries.
    EXPECT_EQ(Reimported(root, "book"), Entries(*doc));
}

TEST_F(VCardExport, OneFilePerEntryAndAgainReplacesTheSameFiles) {
    auto doc = New();
    Fill(*doc);
    const std::string root = MakeTempDir("vdir");
    // With one file per entry the path names a directory. The test creates only its parent, so the
    // export makes "book" itself.
    ASSERT_TRUE(ExportVCard(*doc, root + "/book", true));
    const std::set<std::string> files = NamesIn(root + "/book");
    // Four files for four entries means that the two equal "Nur Name" entries get different file
    // names.
    EXPECT_EQ(files.size(), 4u);
    for (const std::string& f : files)
        EXPECT_EQ(f.substr(f.size() - 4), ".vcf") << f;
    ASSERT_TRUE(ExportVCard(*doc, root + "/book", true));
    // The names must come out the same on each export; otherwise the second run would leave eight
    // files and the import would find every contact twice.
    EXPECT_EQ(NamesIn(root + "/book"), files);
    std::vector<Fields> back = Reimported(root, "book"), original = Entries(*doc);
    // The files are read in the order of their names, which need not be that of the entries, so
    // both sides are sorted. Sorting keeps duplicates, so a lost "Nur Name" would still show.
    std::sort(back.begin(), back.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(back, original);
}

TEST_F(VCardExport, BriscaPhonebookGoesOutThroughTheSameTable) {
    auto doc = NewDoc<CBriscaDoc>();
    const DeviceInfo info{'C', 2, 0, 0, 0, 0, 0, 0};
    doc->SetDeviceInfo(info);
    ASSERT_TRUE(doc->GetCharset().Init(info));
    auto e = std::make_unique<CBriscaEntry>();
    for (int k = 0; k < CBriscaEntry::kFieldCount; ++k)
        e->SetField(k,
                    Fields{"Kr\xE4mer", "0301234", "Kunde", "Nord", "F 5"}[static_cast<size_t>(k)]);
    doc->AddEntry(std::move(e), 1, false);
    const std::string root = MakeTempDir("brisca");
    ASSERT_TRUE(ExportVCard(*doc, root + "/b", true));
    // The five Brisca fields land in the Lumetra columns for name, first number, company,
    // department and fax; the others stay empty. "F 5" shows that a fax text that is not a number
    // passes unchanged.
    EXPECT_EQ(Reimported(root, "b"),
              (std::vector<Fields>{{"Kr\xE4mer", "0301234", "", "", "Kunde", "Nord", "F 5", ""}}));
}

} // namespace
} // namespace zorvik::test
