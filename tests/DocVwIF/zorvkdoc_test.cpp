/*
 * Phonebook documents are driven through real files here: a test builds a document, saves it,
 * reads or damages the bytes on disk, opens the result and compares entries, owner and header. The
 * scripted interface supplies the answers to questions and records the messages, so a refusal is
 * judged by its string id as well as by the null document. The logged-in user, his password, the
 * settings and the installed interface are shared by the whole process, so tests that change a
 * password or install another interface put it back before they end. DocFiles and DocEntries are
 * two names for one fixture, the first for files and ownership, the second for entries, sorting,
 * CSV and document information.
 */
#include "tests/DocVwIF/docfixture.h"

#include "Common/scramble.h"
#include "Common/settings.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::test {
namespace {

// String ids to look for among the recorded messages. A damaged file can fail at two stages: a
// wrong magic or short header gives kBadHeader, while a sound header with an unknown device type
// gives kBadDeviceInfo.
constexpr uint32_t kBadHeader = 61248, kRefused = 61249, kBadDeviceInfo = 61312,
                   kWrongPassword = 61232;

// Changes the plain header of a phonebook file through EDIT (bytes 25-75 unscrambled meanwhile).
void EditHeader(const std::string& path, void (*edit)(std::string&)) {
    std::string f = ReadFile(path);
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    // Works in place over a fixed run of 51 bytes from offset 25, so the file must already hold a
    // full 76-byte header.
    UnscrambleBytes(p + kScrambledStart, p + kScrambledStart, kScrambledLength);
    // EDIT may overwrite bytes but must keep the length: p still points into the buffer of f, and
    // a reallocation would leave the scrambling below working on freed memory.
    edit(f);
    ScrambleBytes(p + kScrambledStart, p + kScrambledStart, kScrambledLength);
    // A failed ASSERT in a helper only leaves the helper; the calling test runs on with the
    // failure recorded.
    ASSERT_TRUE(WriteFile(path, f));
}

using DocFiles = DocTest;

TEST_F(DocFiles, NewPhonebooksSavedAtOnceHaveTheirFixedSizesAndReadBackIdentical) {
    auto lum = NewDoc<CLumetraDoc>();
    ASSERT_TRUE(lum->DoSave(Path("new.lum")));
    const std::string bytes = ReadFile(Path("new.lum"));
    // 76 bytes of header plus the 204-byte title block, which is written even when there are no
    // entries.
    EXPECT_EQ(bytes.size(), 280u);
    EXPECT_EQ(bytes.substr(0, 16), "LUMTR-exportfile");
    // The length is given explicitly because the first byte is zero; a plain literal would end
    // there and compare as an empty string.
    EXPECT_EQ(bytes.substr(16, 2), std::string("\x00\x01", 2));
    auto again = Open<CLumetraDoc>(Path("new.lum"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetEntryCount(), 0);
    EXPECT_EQ(again->GetDeviceType(), 9);
    ASSERT_TRUE(again->DoSave(Path("copy.lum")));
    // Equal bytes show that opening keeps everything the header stores; a creation date stamped
    // afresh on opening could make the copies differ.
    EXPECT_EQ(ReadFile(Path("copy.lum")), bytes);

    auto bri = NewDoc<CBriscaDoc>();
    ASSERT_TRUE(bri->DoSave(Path("new.bri")));
    // Brisca files have no title block, so an empty one is the header alone.
    EXPECT_EQ(ReadFile(Path("new.bri")).size(), 76u);
    EXPECT_EQ(ReadFile(Path("new.bri")).substr(0, 16), "ZORVK-exportfile");
}

TEST_F(DocFiles, EntriesRoundTripAndOpenSortedByName) {
    auto doc = NewDoc<CBriscaDoc>();
    AddBrisca(*doc, "Zeta", "1");
    AddBrisca(*doc, "Alpha", "2");
    AddBrisca(*doc, "Mu", "3");
    ASSERT_TRUE(doc->DoSave(Path("b.bri")));
    const std::string bytes = ReadFile(Path("b.bri"));
    // Each Brisca entry takes one 116-byte block: 76 + 348 = 424 bytes.
    EXPECT_EQ(bytes.size(), 76u + 3 * 116);
    auto in = Open<CBriscaDoc>(Path("b.bri"));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(Names(*in), (std::vector<std::string>{"Alpha", "Mu", "Zeta"}));
    // "Alpha" was added second with number "2", so this shows that the sort moves whole entries
    // and not just the names.
    EXPECT_EQ(in->GetEntry(0)->GetField(1), "2");
    // The reordering done while opening must not count as a change by the user.
    EXPECT_FALSE(in->IsModified());
    EXPECT_EQ(in->GetCreatedDate(), doc->GetCreatedDate());
    // Saved again in name order: the same header, the blocks in the new order.
    ASSERT_TRUE(in->DoSave(Path("b2.bri")));
    auto in2 = Open<CBriscaDoc>(Path("b2.bri"));
    ASSERT_NE(in2, nullptr);
    EXPECT_EQ(ReadFile(Path("b2.bri")).substr(0, 76), bytes.substr(0, 76));
    ASSERT_TRUE(in2->DoSave(Path("b3.bri")));
    // The second save is the one to compare with: b.bri holds the blocks in the order of adding,
    // while b2.bri is already in name order, so a further round trip has nothing left to move.
    EXPECT_EQ(ReadFile(Path("b3.bri")), ReadFile(Path("b2.bri")));
}

TEST_F(DocFiles, TruncatedBodyKeepsEveryWholeBlock) {
    auto doc = NewDoc<CLumetraDoc>();
    for (const char* n : {"A", "B", "C"})
        AddLumetra(*doc, n, "1");
    ASSERT_TRUE(doc->DoSave(Path("t.lum")));
    // The whole file has 76 + 204 + 3 * 204 = 892 bytes; the cut below leaves 788, which ends 100
    // bytes into the block of "C".
    std::string f = ReadFile(Path("t.lum"));
    // Header, title block, two whole entry blocks and part of the third.
    ASSERT_TRUE(WriteFile(Path("t.lum"), f.substr(0, 76 + 204 + 2 * 204 + 100)));
    auto in = Open<CLumetraDoc>(Path("t.lum"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(Names(*in), (std::vector<std::string>{"A", "B"}));
    // The header still says 3; after opening, the count follows the blocks that were really read.
    EXPECT_EQ(in->GetSerialCount(), 2);
    // Cut inside the title block: the document opens empty.
    ASSERT_TRUE(WriteFile(Path("t.lum"), f.substr(0, 76 + 10)));
    auto empty = Open<CLumetraDoc>(Path("t.lum"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetEntryCount(), 0);
}

TEST_F(DocFiles, BadFilesAreRefusedWithTheirMessageAndStayUntouched) {
    auto doc = NewDoc<CBriscaDoc>();
    AddBrisca(*doc, "Anna", "1");
    ASSERT_TRUE(doc->DoSave(Path("ok.bri")));
    const std::string good = ReadFile(Path("ok.bri"));
    std::string unknownType = good;
    {
        ASSERT_TRUE(WriteFile(Path("x.bri"), good));
        // Only the type byte changes and the region is scrambled again, so the magic and the
        // length still pass and the refusal has to come from the device type check.
        EditHeader(Path("x.bri"), [](std::string& h) { h[kHeaderDeviceInfoOffset] = 'X'; });
        unknownType = ReadFile(Path("x.bri"));
    }
    std::string random(500, '\0');
    // A fixed formula gives the same bytes on each run. The first one is 7, so the magic cannot
    // match by chance.
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 131 + 7) % 251);
    // Each case pairs the damaged bytes with the message they must produce; the name only labels a
    // failure.
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t message;
    } cases[] = {
        {"wrong magic", "XXXXX" + good.substr(5), kBadHeader},
        {"short header", good.substr(0, 75), kBadHeader},
        {"magic only", good.substr(0, 16), kBadHeader},
        {"empty", "", kBadHeader},
        {"unknown device type", unknownType, kBadDeviceInfo},
        {"random bytes", random, kBadHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message recorded for an earlier case would satisfy the check for this
        // one.
        ui.messages.clear();
        ASSERT_TRUE(WriteFile(Path("bad.bri"), c.bytes));
        EXPECT_EQ(Open<CBriscaDoc>(Path("bad.bri")), nullptr);
        EXPECT_TRUE(ui.Shown(c.message));
        // A refused file must not be repaired, truncated or rewritten by the attempt to open it.
        EXPECT_EQ(ReadFile(Path("bad.bri")), c.bytes);
    }
}

TEST_F(DocFiles, CountLargerThanItsBlocksOpensWithTheBlocksPresent) {
    auto doc = NewDoc<CBriscaDoc>();
    AddBrisca(*doc, "One");
    ASSERT_TRUE(doc->DoSave(Path("c.bri")));
    // Both count bytes are set, so the header claims 65,535 entries while one block follows;
    // reading has to stop at the end of the data and not trust the count.
    EditHeader(Path("c.bri"), [](std::string& h) {
        h[kHeaderCountOffset] = '\xFF';
        h[kHeaderCountOffset + 1] = '\xFF';
    });
    // Taken after the edit, so the last comparison shows that opening does not write a corrected
    // count back to the file.
    const std::string before = ReadFile(Path("c.bri"));
    auto in = Open<CBriscaDoc>(Path("c.bri"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(Names(*in), std::vector<std::string>{"One"});
    EXPECT_EQ(ReadFile(Path("c.bri")), before);
}

// The older Brisca form: a 68-byte header with its own magic, bytes 25-67 scrambled.
std::string OlderForm(const CBriscaDoc& doc, const std::string& body) {
    // The entry count comes from DOC and not from BODY, which lets a caller combine a header that
    // says 0 with a body that has blocks.
    FileHeader h = doc.BuildHeader();
    UnscrambleBytes(&h[kScrambledStart], &h[kScrambledStart], kScrambledLength);
    std::memcpy(h.data(), "DM734-exportfile", kMagicSize);
    // The older form scrambles a shorter run, 68 - 25 = 43 bytes. The region is therefore
    // unscrambled at its current length first and scrambled again at the older one, and the header
    // bytes from 68 on are dropped.
    ScrambleBytes(&h[kScrambledStart], &h[kScrambledStart], kOlderHeaderSize - kScrambledStart);
    return std::string(reinterpret_cast<const char*>(h.data()), kOlderHeaderSize) + body;
}

TEST_F(DocFiles, OlderBriscaFormOpensAsTypeCAndIsSavedInTheCurrentForm) {
    auto doc = NewDoc<CBriscaDoc>();
    AddBrisca(*doc, "Bob", "77");
    AddBrisca(*doc, "Al", "66");
    ASSERT_TRUE(doc->DoSave(Path("cur.bri")));
    // The entry blocks are the same in both forms, so the body can be taken over unchanged from
    // behind the 76-byte header.
    const std::string body = ReadFile(Path("cur.bri")).substr(76);
    ASSERT_TRUE(WriteFile(Path("old.dat"), OlderForm(*doc, body)));
    // The file is recognised by its contents; the name ends in .dat on purpose.
    EXPECT_TRUE(CBriscaDoc::IsBriscaFile(Path("old.dat")));
    auto in = Open<CBriscaDoc>(Path("old.dat"));
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->IsOlderForm());
    EXPECT_EQ(in->GetDeviceType(), 'C');
    // For a file in the older form the language is that of the current user.
    EXPECT_EQ(in->GetLanguage(), UserLanguageCode());
    EXPECT_EQ(Names(*in), (std::vector<std::string>{"Al", "Bob"}));
    ASSERT_TRUE(in->DoSave(Path("old.dat")));
    const std::string saved = ReadFile(Path("old.dat"));
    // Saving replaces the 68-byte header by the 76-byte one, so the file is rebuilt under the same
    // name and not patched in place.
    EXPECT_EQ(saved.size(), 76u + 2 * 116);
    EXPECT_EQ(saved.substr(0, 16), "ZORVK-exportfile");
    auto back = Open<CBriscaDoc>(Path("old.dat"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsOlderForm());
    EXPECT_EQ(back->GetDeviceType(), 'C');

    // An older file with a count of 0 opens empty.
    auto none = NewDoc<CBriscaDoc>();
    // BODY still holds two blocks here, but the header built from the empty document says 0, and
    // the count wins.
    ASSERT_TRUE(WriteFile(Path("old0.dat"), OlderForm(*none, body)));
    auto empty = Open<CBriscaDoc>(Path("old0.dat"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetEntryCount(), 0);
}

TEST_F(DocFiles, FamilyFileTests) {
    NewDoc<CLumetraDoc>()->DoSave(Path("l"));
    NewDoc<CBriscaDoc>()->DoSave(Path("b"));
    EXPECT_TRUE(CLumetraDoc::IsLumetraFile(Path("l")));
    EXPECT_FALSE(CLumetraDoc::IsLumetraFile(Path("b")));
    EXPECT_TRUE(CBriscaDoc::IsBriscaFile(Path("b")));
    EXPECT_FALSE(CBriscaDoc::IsBriscaFile(Path("l")));
    // A file that does not exist is simply not of the family; the test function answers false and
    // needs no check beforehand.
    EXPECT_FALSE(CBriscaDoc::IsBriscaFile(Path("missing")));
    // A Lumetra file given to the Brisca document is refused.
    EXPECT_EQ(Open<CBriscaDoc>(Path("l")), nullptr);
    EXPECT_TRUE(ui.Shown(kBadHeader));
}

TEST_F(DocFiles, SavingTooManyEntriesForTheHeaderCountFailsAndKeepsTheOldFile) {
    auto doc = NewDoc<CBriscaDoc>();
    AddBrisca(*doc, "Keep");
    ASSERT_TRUE(doc->DoSave(Path("big.bri")));
    const std::string before = ReadFile(Path("big.bri"));
    // With "Keep" this makes 65,536 entries, one more than a two-byte count can express.
    for (int i = 0; i < 0xFFFF; ++i)
        doc->AddEntry(doc->CreateEntry(), 0, false);
    EXPECT_FALSE(doc->DoSave(Path("big.bri")));
    EXPECT_EQ(ui.fileFailures, 1);
    // The failure must come before the old file is replaced or truncated, or the user would lose
    // the last good copy.
    EXPECT_EQ(ReadFile(Path("big.bri")), before);
    // The document stays modified, so the unsaved entries still count as unsaved after the
    // failure.
    EXPECT_TRUE(doc->IsModified());
}

// The largest count the header holds: 65 535 entries are saved and open again, all of them.
TEST_F(DocFiles, SaveOfTheLargestCountReopensWithThatCount) {
    auto doc = NewDoc<CBriscaDoc>();
    for (int i = 0; i < 0xFFFE; ++i)
        doc->AddEntry(doc->CreateEntry(), 0, false);
    // 65,534 entries from the loop and this one make exactly 65,535.
    AddBrisca(*doc, "Last");
    ASSERT_EQ(doc->GetEntryCount(), 0xFFFF);
    ASSERT_TRUE(doc->DoSave(Path("max.bri")));
    // 76 + 65,535 * 116 = 7,602,136 bytes.
    EXPECT_EQ(ReadFile(Path("max.bri")).size(), kHeaderSize + 0xFFFFu * CBriscaEntry::kBlockSize);
    auto in = Open<CBriscaDoc>(Path("max.bri"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetSerialCount(), 0xFFFF);
    ASSERT_EQ(in->GetEntryCount(), 0xFFFF);
    // Opening sorts by name, and the entries added without one come first, so "Last" keeps the
    // highest index, 65,534.
    EXPECT_EQ(in->GetEntry(0xFFFE)->GetField(0), "Last");
}

// The owner saves under the file's own path after changing his password: the file takes his new
// password form, stays protected and opens for him without a question.
TEST_F(DocFiles, OwnerSavingUnderItsPathAfterAPasswordChangeOpensWithoutAQuestion) {
    auto doc = NewDoc<CBriscaDoc>();
    ASSERT_TRUE(doc->DoSave(Path("own.bri")));
    ASSERT_EQ(doc->GetPathName(), Path("own.bri"));
    ASSERT_TRUE(ChangeCurrentPassword("newpw"));
    // The outcome is only stored here and asserted after the password is back at "secret": a
    // failed ASSERT leaves the test at once and would skip the restoring line.
    const bool saved = doc->DoSave(Path("own.bri"));
    auto in = Open<CBriscaDoc>(Path("own.bri"));
    ASSERT_TRUE(ChangeCurrentPassword("secret"));
    ASSERT_TRUE(saved);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ui.passwordQueries, 0);
    EXPECT_TRUE(IsOwnerProtected(in->GetOwner()));
}

// Another user saving the file under any other spelling of its own path (".", "..", a symbolic
// link) leaves it its owner's; only a new file becomes his.
TEST_F(DocFiles, AnySpellingOfTheOwnPathKeepsTheOwner) {
    auto doc = NewDoc<CBriscaDoc>();
    ASSERT_TRUE(doc->DoSave(Path("g.bri")));
    // The directory has to exist, since the system resolves "sub/.." by really passing through it.
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("g.bri").c_str(), Path("link.bri").c_str()), 0);
    LogoutUser();
    // The user may be known from an earlier test, so login is tried first and the account is added
    // only if that fails. Either way "bert" is the current user afterwards.
    if (LoginUser("bert", "other") < 0) {
        ASSERT_TRUE(AddNewUser("bert", "other"));
    }
    // The file belongs to "anna", so opening it as "bert" asks once and needs her password.
    ui.passwords = {"secret"};
    auto opened = Open<CBriscaDoc>(Path("g.bri"));
    ASSERT_NE(opened, nullptr);
    // As text these paths differ from the document's own path, yet each leads to the same file. A
    // comparison of strings would take them for new files and hand them to "bert".
    for (const std::string& spelling :
         {Path("./g.bri"), Path("sub/../g.bri"), Path("link.bri"), Path("sub//../g.bri")}) {
        SCOPED_TRACE(spelling);
        ASSERT_TRUE(opened->DoSave(spelling));
        EXPECT_EQ(OwnerName(opened->GetOwner()), "anna");
    }
    ASSERT_TRUE(opened->DoSave(Path("new.bri")));
    EXPECT_EQ(OwnerName(opened->GetOwner()), "bert");
}

// The owner rule: files of the logged-in user open at once; others need the owner's password.
TEST_F(DocFiles, OwnerRule) {
    auto doc = NewDoc<CBriscaDoc>();
    ASSERT_TRUE(doc->DoSave(Path("anna.bri")));
    EXPECT_NE(Open<CBriscaDoc>(Path("anna.bri")), nullptr);
    EXPECT_EQ(ui.passwordQueries, 0);

    // Another user: asked; a wrong password is told and asked again, cancel refuses.
    LogoutUser();
    if (LoginUser("bert", "other") < 0) {
        ASSERT_TRUE(AddNewUser("bert", "other"));
    }
    // Only one answer is queued. The first question gets the wrong password, the second finds the
    // queue empty and counts as cancelled, which gives the two queries expected below.
    ui.passwords = {"wrong"};
    EXPECT_EQ(Open<CBriscaDoc>(Path("anna.bri")), nullptr);
    EXPECT_EQ(ui.passwordQueries, 2);
    EXPECT_TRUE(ui.Shown(kWrongPassword));
    EXPECT_TRUE(ui.Shown(kRefused));
    ui.passwords = {"secret"};
    auto opened = Open<CBriscaDoc>(Path("anna.bri"));
    ASSERT_NE(opened, nullptr);
    // Bert saving under the same path leaves anna the owner.
    ASSERT_TRUE(opened->DoSave(Path("anna.bri")));
    EXPECT_EQ(OwnerName(opened->GetOwner()), "anna");

    // Anna changes her password: her protected file asks for the old one.
    LogoutUser();
    ASSERT_GE(LoginUser("anna", "secret"), 0);
    ASSERT_TRUE(ChangeCurrentPassword("newpw"));
    // The counter still holds the questions put to "bert" and has to start again for the next
    // check.
    ui.passwordQueries = 0;
    // The file was protected with the password "anna" had when it was saved. Her new one no longer
    // fits, so being the owner by name is not enough; the one question goes unanswered and the
    // file is refused.
    EXPECT_EQ(Open<CBriscaDoc>(Path("anna.bri")), nullptr);
    EXPECT_EQ(ui.passwordQueries, 1);
    ASSERT_TRUE(ChangeCurrentPassword("secret"));
}

// A user added while the password hash fails would match no password: no user is added.
TEST_F(DocFiles, FailedPasswordHashAddsNoUser) {
    // The statement runs in a child process, so the changed hash cost and the logout do not reach
    // the other tests. libsodium rejects a cost of 0, which makes the hash fail. A working cost is
    // set again before the login, so that its failure shows that the user is missing and not that
    // hashing is still broken. Exit code 0 stands for both conditions met.
    EXPECT_EXIT(
        {
            SetPasswordHashCost(0, 0);
            const bool added = AddNewUser("carl", "pw");
            SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
            LogoutUser();
            std::_Exit(!added && LoginUser("carl", "pw") == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Another user's save under a new path that fails leaves the owner alone: his later save under
// the file's own path keeps the file its owner's.
TEST_F(DocFiles, FailedSaveLeavesTheOwnerAsItWas) {
    ASSERT_TRUE(NewDoc<CBriscaDoc>()->DoSave(Path("anna.bri")));
    LogoutUser();
    if (LoginUser("bert", "other") < 0) {
        ASSERT_TRUE(AddNewUser("bert", "other"));
    }
    ui.passwords = {"secret"};
    auto doc = Open<CBriscaDoc>(Path("anna.bri"));
    ASSERT_NE(doc, nullptr);
    // The directory does not exist, so the save fails at a point where success would have made
    // "bert" the owner of the new file.
    EXPECT_FALSE(doc->DoSave(Path("no/such/dir/copy.bri")));
    EXPECT_EQ(OwnerName(doc->GetOwner()), "anna");
    ASSERT_TRUE(doc->DoSave(Path("anna.bri")));
    LogoutUser();
    ASSERT_GE(LoginUser("anna", "secret"), 0);
    ui.passwordQueries = 0;
    // Opening without a question shows that the file on disk, and not just the document in memory,
    // still belongs to "anna" in her own password form.
    EXPECT_NE(Open<CBriscaDoc>(Path("anna.bri")), nullptr);
    EXPECT_EQ(ui.passwordQueries, 0);
}

TEST_F(DocFiles, UnprotectedFileOpensForItsOwnerAfterAPasswordChange) {
    // The settings objects must exist before the switch for file passwords can be written.
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    ASSERT_NE(g_setEnableFilePasswords, nullptr);
    g_setEnableFilePasswords->WriteNumber(0);
    auto doc = NewDoc<CBriscaDoc>();
    ASSERT_TRUE(doc->DoSave(Path("open.bri")));
    // The switch matters when the file is saved: turning it on again afterwards does not protect a
    // file written while it was off.
    g_setEnableFilePasswords->WriteNumber(1);
    EXPECT_FALSE(IsOwnerProtected(doc->GetOwner()));
    ASSERT_TRUE(ChangeCurrentPassword("changed"));
    auto in = Open<CBriscaDoc>(Path("open.bri"));
    // Password and settings are put back before the result is asserted, since a failed ASSERT
    // would end the test here.
    ASSERT_TRUE(ChangeCurrentPassword("secret"));
    SettingsTearDown();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ui.passwordQueries, 0);
}

TEST_F(DocFiles, NobodyLoggedInRefusesNewAndOpen) {
    // Creation and saving need a logged-in user, so the file is made before the logout.
    auto doc = NewDoc<CBriscaDoc>();
    ASSERT_TRUE(doc->DoSave(Path("n.bri")));
    LogoutUser();
    CBriscaDoc fresh;
    EXPECT_FALSE(fresh.OnNewDocument());
    EXPECT_EQ(Open<CBriscaDoc>(Path("n.bri")), nullptr);
    EXPECT_TRUE(ui.Shown(61240));
}

using DocEntries = DocTest;

TEST_F(DocEntries, SortedInsertionGoesAfterEqualNames) {
    auto doc = NewDoc<CBriscaDoc>();
    AddBrisca(*doc, "B", "first");
    AddBrisca(*doc, "D");
    // The last argument asks for insertion in name order and the result is the index taken.
    // Against B, D the new B goes behind its equal at 1; A then goes to 0, and Z lands at 4,
    // behind A, B, B, D.
    EXPECT_EQ(AddBrisca(*doc, "B", "second", true), 1);
    EXPECT_EQ(AddBrisca(*doc, "A", "", true), 0);
    EXPECT_EQ(AddBrisca(*doc, "Z", "", true), 4);
    ASSERT_EQ(Names(*doc), (std::vector<std::string>{"A", "B", "B", "D", "Z"}));
    EXPECT_EQ(doc->GetEntry(2)->GetField(1), "second");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocEntries, AddModesConvertIntoDeviceForm) {
    auto doc = NewDoc<CBriscaDoc>(); // type 'D': '@' is not permitted and becomes a space
    auto pc = std::make_unique<CBriscaEntry>();
    pc->SetName("A@B");
    // Mode 1 takes PC text and converts it into the device form of this document's type.
    ASSERT_EQ(doc->AddEntry(std::move(pc), 1, false), 0);
    EXPECT_TRUE(doc->GetEntry(0)->IsConverted());
    EXPECT_EQ(doc->GetEntry(0)->GetField(0), "A B");
    CBriscaEntry copy;
    // The copy comes back as PC text, but the conversion lost the '@' for good, so the name stays
    // "A B".
    ASSERT_TRUE(doc->GetEntryCopy(0, copy));
    EXPECT_FALSE(copy.IsConverted());
    EXPECT_EQ(copy.GetName(), "A B");
    // With one entry index 1 is already out of range and gives false; GetEntry answers a bad index
    // with null.
    EXPECT_FALSE(doc->GetEntryCopy(1, copy));
    EXPECT_EQ(doc->GetEntry(-1), nullptr);
    // A device-form copy keeps the block and is bound to this document.
    ASSERT_EQ(doc->AddCopyDevice(*doc->GetEntry(0)), 1);
    // The charset is compared by address: the copy must use this document's own table.
    EXPECT_EQ(doc->GetEntry(1)->GetCharset(), &doc->GetCharset());
    // The copy is in PC form at this point, so this call has to convert it again, unlike the
    // device-form copy above.
    ASSERT_EQ(doc->AddCopy(copy), 2);
    EXPECT_EQ(doc->GetEntry(2)->GetField(0), "A B");
    // Mode 2 takes OEM text: 0x81 is the u umlaut of code page 850.
    auto lum = NewDoc<CLumetraDoc>();
    auto oem = std::make_unique<CLumetraEntry>();
    oem->SetName("M\x81ller");
    ASSERT_EQ(lum->AddEntry(std::move(oem), 2, false), 0);
    EXPECT_TRUE(lum->GetEntry(0)->IsConverted());
    // In the stored form the same letter is 0xFC, so the byte had to be translated and not just
    // taken over.
    EXPECT_EQ(lum->GetEntry(0)->GetField(0), "M\xFCller");
}

TEST_F(DocEntries, SortMatchesStdSortInBothDirections) {
    auto doc = NewDoc<CBriscaDoc>();
    // A fixed seed and wrapping 32-bit arithmetic give the same names on each run, so a failure
    // can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245 + 12345;
        // 26 first letters and 5 second ones allow 130 names, so 300 entries are sure to include
        // duplicates. An upper-case letter followed by a lower-case one also keeps the plain byte
        // order of std::sort comparable with the order of the entries.
        AddBrisca(*doc, std::string(1, static_cast<char>('A' + (x >> 16) % 26)) +
                            static_cast<char>('a' + (x >> 8) % 5));
    }
    auto byName = [](const CPBEntry& a, const CPBEntry& b) { return a.CompareForSort(b); };
    // The descending pass starts from the result of the ascending one, so it also covers input
    // that is already sorted, the wrong way round.
    for (bool asc : {true, false}) {
        std::vector<std::string> expect = Names(*doc);
        std::sort(expect.begin(), expect.end());
        if (!asc)
            std::reverse(expect.begin(), expect.end());
        // Both bounds are inclusive, hence the count minus one.
        doc->Entries().Sort(0, doc->GetEntryCount() - 1, byName, asc);
        EXPECT_EQ(Names(*doc), expect);
    }
}

// A sort over an empty array or an empty or one-element range leaves the array as it is.
TEST_F(DocEntries, SortOfAnEmptyOrSingleRangeChangesNothing) {
    auto byName = [](const CPBEntry& a, const CPBEntry& b) { return a.CompareForSort(b); };
    struct Case {
        // Bounds are inclusive, so 0..-1 on an empty array and 2..1 or 2..0 on three entries are
        // empty ranges, and 1..1 is a single entry.
        int size, first, last;
    } cases[] = {{0, 0, -1}, {1, 0, 0}, {3, 2, 1}, {3, 1, 1}, {3, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + ": " + std::to_string(c.first) + ".." +
                     std::to_string(c.last));
        auto doc = NewDoc<CBriscaDoc>();
        // The names run Z, Y, X, so an ascending sort that reached beyond its range would show.
        for (int i = 0; i < c.size; ++i)
            AddBrisca(*doc, std::string(1, static_cast<char>('Z' - i)));
        const std::vector<std::string> before = Names(*doc);
        for (bool asc : {true, false}) {
            doc->Entries().Sort(c.first, c.last, byName, asc);
            EXPECT_EQ(Names(*doc), before);
        }
    }
}

TEST_F(DocEntries, LumetraCapacityAndCsvLines) {
    auto doc = NewDoc<CLumetraDoc>();
    auto e = std::make_unique<CLumetraEntry>();
    e->SetName("Ann \"A\"");
    e->SetNumber(0, "123");
    doc->AddEntry(std::move(e), 1, false);
    const std::string csv = doc->FormatCsv();
    // The first line holds the column headings; the data starts behind its line break.
    const std::string line = csv.substr(csv.find("\r\n") + 2);
    // Quotes inside a text are doubled, and empty fields are left without quotes but keep their
    // commas, so the columns stay in place.
    EXPECT_EQ(line, "\"Ann \"\"A\"\"\",,\"123\",,,,,,,,1,0\r\n");
    ASSERT_TRUE(doc->WriteCsv(Path("enbdata.csv")));
    EXPECT_EQ(ReadFile(Path("enbdata.csv")), csv);

    // One entry is there already, so the loop adds "N1" to "N319" and stops at exactly 320.
    while (doc->GetEntryCount() < 320)
        AddLumetra(*doc, "N" + std::to_string(doc->GetEntryCount()));
    EXPECT_TRUE(doc->IsFull());
    EXPECT_TRUE(doc->CheckCapacityForWrite());
    EXPECT_EQ(doc->transferStatus, 0u);
    AddLumetra(*doc, "one more");
    // IsFull holds at exactly 320 entries and is false again at 321. CheckCapacityForWrite is the
    // call that turns down a document over the limit, and it leaves the reason in transferStatus.
    EXPECT_FALSE(doc->IsFull());
    EXPECT_FALSE(doc->CheckCapacityForWrite());
    EXPECT_EQ(doc->transferStatus, kTransferStatusTooMany);
}

TEST_F(DocEntries, LumetraTitlesTravelWithTheFile) {
    auto doc = NewDoc<CLumetraDoc>();
    // The eight titles are stored as the fields of an ordinary entry, which is why they take one
    // block of the same size.
    CLumetraEntry titles;
    for (int i = 0; i < 8; ++i)
        titles.SetField(i, "Title " + std::to_string(i));
    doc->SetTitles(titles);
    AddLumetra(*doc, "Eve", "5");
    ASSERT_TRUE(doc->DoSave(Path("titles.lum")));
    // The title block comes between the header and the first entry: 76 + 204 + 204 = 484 bytes.
    EXPECT_EQ(ReadFile(Path("titles.lum")).size(), 76u + 204 + 204);
    auto in = Open<CLumetraDoc>(Path("titles.lum"));
    ASSERT_NE(in, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(in->GetTitleEntry()->GetField(i), "Title " + std::to_string(i));
    // The title block must not turn up as an entry of its own.
    EXPECT_EQ(Names(*in), std::vector<std::string>{"Eve"});
}

TEST_F(DocEntries, CsvExportAsksAgainWhenTheFileCannotBeCreated) {
    // Each request for a file name uses up one queued path; an empty queue acts as a cancelled
    // dialog.
    struct SavingUi : CScriptedUi {
        std::deque<std::string> paths;
        bool AskSaveFile(const std::string& initial, std::string& chosen) override {
            // EXPECT is needed here because ASSERT returns without a value, which a bool function
            // does not allow.
            EXPECT_EQ(initial, "enbdata.csv");
            if (paths.empty())
                return false;
            chosen = paths.front();
            paths.pop_front();
            return true;
        }
    } saving;
    // This object is local to the test, so the fixture's interface has to be installed again at
    // the end, before the pointer would dangle.
    SetUserInterface(&saving);
    auto doc = NewDoc<CLumetraDoc>();
    AddLumetra(*doc, "Fay", "6");
    // The first path cannot be created. The OK given to message 61408 leads to a second request,
    // which gets the usable path and ends with message 61314.
    saving.paths = {Path("no/such/dir/enbdata.csv"), Path("enbdata.csv")};
    saving.messageAnswers = {IDOK};
    doc->ExportCsv();
    EXPECT_EQ(saving.messages,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 61408}, {0, 61314}}));
    EXPECT_EQ(ReadFile(Path("enbdata.csv")), doc->FormatCsv());
    // Cancel after the failure writes nothing further.
    saving.messages.clear();
    saving.paths = {Path("no/such/dir/x.csv")};
    // Cancelling the failure message ends the export, so no second path is asked for and 61314
    // does not follow.
    saving.messageAnswers = {IDCANCEL};
    doc->ExportCsv();
    EXPECT_EQ(saving.messages, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 61408}}));
    SetUserInterface(&ui);
}

TEST_F(DocEntries, ImportFromOtherFamilyTakesThePreferredNumber) {
    auto lum = NewDoc<CLumetraDoc>();
    auto e = std::make_unique<CLumetraEntry>();
    e->SetName("Carl");
    e->SetNumber(0, "1");
    e->SetNumber(2, "3");
    // The preferred number is an index counted from 0, so 2 selects "3". Brisca takes one number
    // here, and the first filled one, "1", would be the wrong choice.
    e->SetPreferredNumber(2);
    lum->AddEntry(std::move(e), 1, false);
    auto bri = NewDoc<CBriscaDoc>();
    bri->ImportFromOtherFamily(*lum);
    ASSERT_EQ(bri->GetEntryCount(), 1);
    EXPECT_EQ(bri->GetEntry(0)->GetField(0), "Carl");
    EXPECT_EQ(bri->GetEntry(0)->GetField(1), "3");
    // The imported entry must use the charset of its new document and not keep pointing at that of
    // the source.
    EXPECT_EQ(bri->GetEntry(0)->GetCharset(), &bri->GetCharset());
}

// Today's date and time as the document information shows them ("18.12.26", "21:05:09").
std::pair<std::string, std::string> Now() {
    const std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    char date[16], time[16];
    // The fields are padded with zeros to a fixed width, so two times of the same day can be
    // compared as text.
    std::strftime(date, sizeof date, "%d.%m.%y", &lt);
    std::strftime(time, sizeof time, "%H:%M:%S", &lt);
    return {date, time};
}

// A new document is stamped with today's day, month and two-digit year and the time of day.
TEST_F(DocEntries, NewDocumentIsStampedWithTodaysDateAndTime) {
    // The clock is read before and after the creation, so the stamp has to lie between the two
    // readings, however slow the run.
    const auto before = Now();
    auto doc = NewDoc<CLumetraDoc>();
    const auto after = Now();
    const std::string date = doc->GetCreatedDate(), time = doc->GetCreatedTime();
    EXPECT_TRUE(date == before.first || date == after.first) << date;
    // If midnight falls between the readings, either date is right and the times no longer
    // compare, so only the date is checked then.
    if (before.first == after.first) {
        EXPECT_LE(before.second, time);
        EXPECT_LE(time, after.second);
    }
}

TEST_F(DocEntries, DocumentInformationNamesByStringId) {
    EXPECT_EQ(DeviceTypeNameId('C'), 61299u);
    EXPECT_EQ(DeviceTypeNameId('D'), 61298u);
    EXPECT_EQ(DeviceTypeNameId(9), 61390u);
    // 0 means that there is no name for this type.
    EXPECT_EQ(DeviceTypeNameId('X'), 0u);
    // The ids do not follow from the code by one sum: 61299 + code fits 1 and 9, but for 0 it
    // would give the name of device type 'C', and for 10 the name of language 0.
    EXPECT_EQ(LanguageNameId(0), 61309u);
    EXPECT_EQ(LanguageNameId(1), 61300u);
    EXPECT_EQ(LanguageNameId(9), 61308u);
    EXPECT_EQ(LanguageNameId(10), 61394u);
    EXPECT_EQ(LanguageCodeFor(0x07), 2);
    EXPECT_EQ(LanguageCodeFor(0x1D), 6);
    EXPECT_EQ(LanguageCodeFor(0x09), 1);
    auto doc = NewDoc<CBriscaDoc>();
    DocumentInfo info = doc->GetDocumentInfo();
    EXPECT_EQ(info.ownerName, "anna");
    EXPECT_EQ(info.entryCount, "0");
    EXPECT_EQ(info.createdDate.size(), 8u);
    // The separators are checked by position, as in "18.12.26" and "21:05:09", because the values
    // themselves depend on the clock.
    EXPECT_EQ(info.createdDate[2], '.');
    EXPECT_EQ(info.createdTime[5], ':');
}

} // namespace
} // namespace zorvik::test
