// The committed phonebook files of tests/fixtures (made once from the format rules): each opens
// to the header values and entries written into it, and the document gives back its bytes.
#include "tests/DocVwIF/docfixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace zorvik::test {
namespace {

using KnownFiles = DocTest;

// A copy of the fixture file NAME in the test's directory, so that nothing writes to the original.
std::string CopyOfFixture(const std::string& dir, const std::string& name) {
    const std::string bytes = ReadFile(std::string(ZORVIK_FIXTURE_DIR) + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
}

// The header the document would write, in the bytes of a file (the magic left out).
std::string HeaderWithoutMagic(const CZorvikDoc& doc) {
    const FileHeader h = doc.BuildHeader();
    return std::string(reinterpret_cast<const char*>(h.data()) + kMagicSize,
                       kHeaderSize - kMagicSize);
}

// The fields of entry INDEX as PC text.
std::vector<std::string> Fields(const CZorvikDoc& doc, int index, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(doc.GetEntry(index)->GetField(i));
    return out;
}

using Row = std::vector<std::string>;

// Lumetra, type 9, language 2; the owner anna with her password form of the test cost,
// protected. She opens it without a question, and saving it under a new path writes the same
// bytes: header, title block and entry blocks.
TEST_F(KnownFiles, LumetraFileOpensToItsEntriesAndSavesBackIdentical) {
    const std::string path = CopyOfFixture(dir, "lumetra.lum");
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), kHeaderSize + 4 * CLumetraEntry::kBlockSize);
    EXPECT_TRUE(CLumetraDoc::IsLumetraFile(path));
    auto doc = Open<CLumetraDoc>(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ui.passwordQueries, 0);
    EXPECT_EQ(doc->GetDeviceInfo(), (DeviceInfo{9, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(doc->GetCreatedDate(), "24.12.26");
    EXPECT_EQ(doc->GetCreatedTime(), "09:30:15");
    EXPECT_EQ(doc->GetSerialCount(), 3);
    EXPECT_EQ(OwnerName(doc->GetOwner()), "anna");
    EXPECT_TRUE(IsOwnerProtected(doc->GetOwner()));
    EXPECT_EQ(HeaderWithoutMagic(*doc), bytes.substr(kMagicSize, kHeaderSize - kMagicSize));

    const Row titles{"Name", "Office", "Mobile", "Home", "Company", "Department", "Street", "City"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(doc->GetTitleEntry()->GetField(i), titles[i]) << i;
    ASSERT_EQ(doc->GetEntryCount(), 3);
    const Row expected[] = {
        {"Anna Albers", "0301234", "", "+49 171 5550", "ACME", "Sales", "Hauptstr. 1", "Berlin"},
        {"M\xFCller, J\xF6rg", "089 77", "0170 1", "", "Raum 2\xB2", "", "", ""},
        {"Zacharias Zimmermann-XyZ", "", "", "", "", "", "", ""},
    };
    const int preferred[] = {2, 0, -1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Fields(*doc, i, 8), expected[i]) << i;
        EXPECT_EQ(static_cast<const CLumetraEntry*>(doc->GetEntry(i))->GetPreferredNumber(),
                  preferred[i])
            << i;
    }
    // The superscript two is device code 30 in the stored block.
    EXPECT_EQ(static_cast<const CLumetraEntry*>(doc->GetEntry(1))->GetStored(4), "Raum 2\x1E");

    ASSERT_TRUE(doc->DoSave(Path("again.lum")));
    EXPECT_EQ(ReadFile(Path("again.lum")), bytes);
}

// Brisca, current form, type 'D', language 2 (device codes 5 and 8 are the a umlaut and the
// sharp s); the owner anna, not protected. Saving writes the same entry blocks.
TEST_F(KnownFiles, BriscaFileOpensToItsEntries) {
    const std::string path = CopyOfFixture(dir, "brisca.bri");
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), kHeaderSize + 3 * CBriscaEntry::kBlockSize);
    EXPECT_TRUE(CBriscaDoc::IsBriscaFile(path));
    auto doc = Open<CBriscaDoc>(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ui.passwordQueries, 0);
    EXPECT_FALSE(doc->IsOlderForm());
    EXPECT_EQ(doc->GetDeviceInfo(), (DeviceInfo{'D', 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(doc->GetCreatedDate(), "01.02.03");
    EXPECT_EQ(doc->GetCreatedTime(), "23:59:58");
    EXPECT_EQ(OwnerName(doc->GetOwner()), "anna");
    EXPECT_FALSE(IsOwnerProtected(doc->GetOwner()));
    EXPECT_EQ(HeaderWithoutMagic(*doc), bytes.substr(kMagicSize, kHeaderSize - kMagicSize));

    ASSERT_EQ(doc->GetEntryCount(), 3);
    const Row expected[] = {
        {"Abel", "0301234", "Kunde", "", "A&B $"},
        {"Kr\xE4mer, Jo", "+49 (30) 77", "",
         "Stra\xDF"
         "e 5",
         ""},
        {"Zora Zett-Zimmermann12", "1", "", "", ""},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fields(*doc, i, 5), expected[i]) << i;
    uint32_t id = 12345;
    EXPECT_TRUE(doc->GetEntry(2)->Validate(nullptr, &id)); // a name of the full width
    EXPECT_EQ(id, 0u);

    ASSERT_TRUE(doc->DoSave(Path("again.bri")));
    EXPECT_EQ(ReadFile(Path("again.bri")).substr(kHeaderSize), bytes.substr(kHeaderSize));
}

// The older DM734 form: a 68-byte header without device information, owned by bert (protected):
// anna is asked for his password. It opens as type 'C' in the user's language and is saved in
// the current form with the same entry blocks.
TEST_F(KnownFiles, OlderBriscaFileOpensToItsEntries) {
    const std::string path = CopyOfFixture(dir, "older.dat");
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), kOlderHeaderSize + 2 * CBriscaEntry::kBlockSize);
    EXPECT_TRUE(CBriscaDoc::IsBriscaFile(path));
    ui.passwords = {"other"};
    auto doc = Open<CBriscaDoc>(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ui.passwordQueries, 1);
    EXPECT_TRUE(doc->IsOlderForm());
    EXPECT_EQ(doc->GetDeviceInfo(), (DeviceInfo{'C', UserLanguageCode(), 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(doc->GetCreatedDate(), "31.12.99");
    EXPECT_EQ(doc->GetCreatedTime(), "12:00:00");
    EXPECT_EQ(OwnerName(doc->GetOwner()), "bert");
    EXPECT_TRUE(IsOwnerProtected(doc->GetOwner()));
    ASSERT_EQ(doc->GetEntryCount(), 2);
    EXPECT_EQ(Fields(*doc, 0, 5), (Row{"Carl", "555", "Alt", "", ""}));
    EXPECT_EQ(Fields(*doc, 1, 5), (Row{"Dora", "666", "", "", "x"}));

    ASSERT_TRUE(doc->DoSave(Path("current.bri")));
    const std::string saved = ReadFile(Path("current.bri"));
    EXPECT_EQ(saved.substr(0, kMagicSize), "ZORVK-exportfile");
    EXPECT_EQ(saved.substr(kHeaderSize), bytes.substr(kOlderHeaderSize));
}

} // namespace
} // namespace zorvik::test
