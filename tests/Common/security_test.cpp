/*
 * Checks the way of a password from its input to the user file and back: name and password become
 * a form, the form goes into a user record, the record is encoded to a fixed number of scrambled
 * bytes, and a user list writes these records one after the other. The same path is then read
 * backwards for logins, and the dialog decisions are tested as plain functions without a window.
 * The cost of the password hash is shared by the whole process and is part of each form, so forms
 * compare equal only when made at the same cost. The process-wide user list and its file are
 * shared too; the tests that use them clean up after themselves.
 */
#include "Common/scramble.h"
#include "Common/security.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorvik {
namespace {

// The password hash at its lowest cost, so that the tests stay fast; one test runs the
// production cost.
class Users : public ::testing::Test {
protected:
    // The cost has to be set before the first MakeUser of a test: a form made at another cost
    // would match no password checked later.
    void SetUp() override {
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    // The cost outlives the fixture object, so it is put back for tests that do not use this
    // fixture.
    void TearDown() override { ResetPasswordHashCost(); }

    // The form depends on the name as well as the password, so both have to be the ones the test
    // logs in with. Tests that only search for a name pass an empty password, since FindUser goes
    // by the name alone.
    static CUserRecord MakeUser(const std::string& name, const std::string& password,
                                bool protect = false) {
        CUserRecord r;
        r.SetName(name);
        r.SetPasswordForm(PasswordForm(name, password));
        r.SetProtected(protect);
        return r;
    }
};

// Bytes of a hexadecimal text ("f1e0").
std::vector<uint8_t> Hex(std::string_view hex) {
    std::vector<uint8_t> out;
    // Two digits make one byte: "f1e0" gives f1 at i = 0 and e0 at i = 2. The bound i + 1 leaves
    // out a single last digit, so "f1e" gives f1 only.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Turns the fixed arrays of the record functions into the type that Hex returns, so that both
// sides of a comparison match and a failure prints the bytes.
template <size_t N> std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a) {
    return std::vector<uint8_t>(a.begin(), a.end());
}

// Path of a committed fixture file.
std::string Fixture(const std::string& name) {
    return std::string(ZORVIK_FIXTURE_DIR) + "/" + name;
}

TEST(Scramble, SwapsEveryNeighbouringBitPair) {
    // The bits of each pair change places: 0x5C is 01 01 11 00 and becomes 10 10 11 00, which is
    // 0xAC. Pairs of equal bits stay, so 0x00, 0x03 and 0xFF map to themselves.
    const std::pair<uint8_t, uint8_t> cases[] = {
        {0x00, 0x00}, {0x01, 0x02}, {0x02, 0x01}, {0x03, 0x03}, {0x55, 0xAA},
        {0xAA, 0x55}, {0x5C, 0xAC}, {0x80, 0x40}, {0xC6, 0xC9}, {0xFF, 0xFF},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SwapBitPairs(in), out) << int(in);
}

// The scrambler's exact output: every stored phonebook, "USER.DAT" and older file depends on it.
TEST(Scramble, KnownAnswers) {
    // The result depends on the length of the block as well as on its bytes: one zero byte gives
    // f1, while four zero bytes give f4 each.
    struct Case {
        const char* plain;
        const char* scrambled;
    } cases[] = {
        {"", ""},
        {"00", "f1"},
        {"00000000", "f4f4f4f4"},
        {"5a6f7276696b45", "2e4c3d58eeb04e"}, // "ZorvikE"
        {"00112233445566778899aabbccddeeff", "e012038d45eb8ef88cea4fb10917e6e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::vector<uint8_t> plain = Hex(c.plain), expected = Hex(c.scrambled);
        std::vector<uint8_t> out(plain.size()), back(plain.size());
        ScrambleBytes(out.data(), plain.data(), plain.size());
        EXPECT_EQ(out, expected);
        // Unscrambling starts from the table's bytes and not from the output above, so an error
        // that both directions share cannot cancel itself out.
        UnscrambleBytes(back.data(), expected.data(), expected.size());
        EXPECT_EQ(back, plain);
    }
}

TEST(Scramble, RoundTripsEveryLengthAlsoInPlace) {
    // A fixed seed gives the same bytes in each run, so a failing length can be repeated.
    std::mt19937 rng(7);
    // Length 0 is included: the functions then get the pointers of empty vectors and must not
    // touch them.
    for (size_t n = 0; n < 256; ++n) {
        std::vector<uint8_t> plain(n), scrambled(n), back(n);
        for (auto& b : plain)
            b = static_cast<uint8_t>(rng());
        ScrambleBytes(scrambled.data(), plain.data(), n);
        UnscrambleBytes(back.data(), scrambled.data(), n);
        ASSERT_EQ(back, plain) << "n=" << n;

        // Source and target are the same buffer here. The result must equal the one from separate
        // buffers, which fails if a step reads a byte that it has already overwritten.
        std::vector<uint8_t> inPlace = plain;
        ScrambleBytes(inPlace.data(), inPlace.data(), n);
        ASSERT_EQ(inPlace, scrambled) << "n=" << n;
        UnscrambleBytes(inPlace.data(), inPlace.data(), n);
        ASSERT_EQ(inPlace, plain) << "n=" << n;
    }
}

TEST(Scramble, RunningSumCarriesAChangeToEveryLaterByte) {
    // The two blocks are equal except for the byte at index 10.
    std::vector<uint8_t> a(40, 'x'), b = a, sa(40), sb(40);
    b[10] = 'y';
    ScrambleBytes(sa.data(), a.data(), a.size());
    ScrambleBytes(sb.data(), b.data(), b.size());
    // Both sides are compared as truth values: bytes 0 to 9 must be equal, and bytes 10 to 39 must
    // all differ.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(sa[i] == sb[i], i < 10) << i;
    // The block length seeds the run: the same bytes scramble differently in another length.
    std::vector<uint8_t> shorter(39);
    // The first 39 bytes of the source are the same as before, so the length is the only
    // difference between the two runs.
    ScrambleBytes(shorter.data(), a.data(), shorter.size());
    EXPECT_NE(shorter[0], sa[0]);
}

TEST_F(Users, StoredFormRoundTripsAndHidesTheName) {
    CUserRecord r = MakeUser("Nineteen-characters", "ninechars", true);
    // The name fills its field completely. If the limit were shorter, the name would have been cut
    // and the comparisons below would test less than they seem to.
    ASSERT_EQ(r.GetName().size(), kUserNameMax);
    r.SetSpare(0x11);
    const auto stored = EncodeUserRecord(r);
    // The string is built from the whole range, zero bytes included, so the search covers the
    // complete record.
    EXPECT_EQ(std::string(stored.begin(), stored.end()).find("Nineteen"), std::string::npos);
    // Flag and spare byte are the last two of the 32 bytes and are stored unscrambled, so they can
    // be compared directly.
    EXPECT_EQ(stored[30], kFlagProtected);
    EXPECT_EQ(stored[31], 0x11);
    const CUserRecord back = DecodeUserRecord(stored.data());
    EXPECT_EQ(back.GetName(), r.GetName());
    // The form read back has lost its tenth byte and must still count as the same, or no user
    // could log in after a reload.
    EXPECT_TRUE(back.SamePasswordForm(r));
    EXPECT_EQ(back.GetPasswordForm()[9], 0); // only nine bytes are stored
    EXPECT_TRUE(back.IsProtected());
    EXPECT_EQ(back.GetSpare(), 0x11);
}

// The stored form of a fixed record, byte for byte.
TEST(UserRecord, StoredFormKnownAnswer) {
    // No hash runs here, so the test needs no fixture. The form is entered as bytes, which keeps a
    // change in the hash from showing up as an error of the encoding.
    CUserRecord r;
    r.SetName("anna");
    PasswordFormBytes form;
    const std::vector<uint8_t> formBytes = Hex("4a81dd999a49301a6501");
    std::copy(formBytes.begin(), formBytes.end(), form.begin());
    r.SetPasswordForm(form);
    r.SetProtected(true);
    r.SetSpare(0x11);
    const std::vector<uint8_t> stored =
        Hex("bddc0153535353535353535353535353535353fad81d83bc4c856b9b57994211");
    EXPECT_EQ(Bytes(EncodeUserRecord(r)), stored);
    const CUserRecord back = DecodeUserRecord(stored.data());
    EXPECT_EQ(back.GetName(), "anna");
    // The tenth byte went in as 9a and comes back as 00, because the stored record has no room for
    // it.
    EXPECT_EQ(Bytes(back.GetPasswordForm()), Hex("4a3b2e220722774c26"
                                                 "00"));
    EXPECT_TRUE(back.IsProtected());
    EXPECT_EQ(back.GetSpare(), 0x11);
}

// The password forms of fixed names and passwords at the test cost.
TEST_F(Users, PasswordFormKnownAnswers) {
    // These bytes hold for the cost set in SetUp only; at the production cost the same name and
    // password for anna give the other form checked further below.
    EXPECT_EQ(Bytes(PasswordForm("anna", "secret")), Hex("4a81dd999a49301a6501"));
    EXPECT_EQ(Bytes(PasswordForm("bert", "other")), Hex("5f52c021a0dfe958d905"));
}

TEST_F(Users, PasswordFormDependsOnNameAndPasswordAndIsStable) {
    // One form serves as the reference, and each line below changes one input: nothing, the case
    // of the name, the name, the case of the password.
    const auto a = PasswordForm("anna", "secret");
    EXPECT_EQ(PasswordForm("anna", "secret"), a);
    EXPECT_NE(PasswordForm("Anna", "secret"), a);
    EXPECT_NE(PasswordForm("bert", "secret"), a);
    EXPECT_NE(PasswordForm("anna", "secreT"), a);
    // Only nine characters of a password count.
    EXPECT_EQ(PasswordForm("anna", "123456789x"), PasswordForm("anna", "123456789"));
    // The ninth character itself still counts, so the limit lies at nine and not at eight.
    EXPECT_NE(PasswordForm("anna", "12345678"), PasswordForm("anna", "123456789"));
}

// "USER.DAT" as the program has always written it: anna (password "secret") and a user with a
// name of 19 characters, their forms at the production cost. The file reads to these users,
// anna logs in with her password, and the list is written back to the same bytes.
TEST(PasswordFormProduction, UserFileFixtureAndProductionFormKnownAnswer) {
    // Set explicitly, so the result does not depend on which test ran before.
    ResetPasswordHashCost();
    const auto anna = PasswordForm("anna", "secret");
    EXPECT_EQ(Bytes(anna), Hex("5114e34d187a776eedf4"));
    CUserList list;
    list.LoadFrom(Fixture("USER.DAT"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetUser(0)->GetName(), "anna");
    EXPECT_EQ(list.GetUser(1)->GetName(), "Nineteen-characters");
    // A form read from the file has 00 as its tenth byte, unlike the freshly computed one for anna
    // above.
    EXPECT_EQ(Bytes(list.GetUser(1)->GetPasswordForm()), Hex("b65cb8b5af1807189983"));
    EXPECT_EQ(list.GetUser(1)->GetFlag(), 0);
    CUserRecord login;
    login.SetName("anna");
    login.SetPasswordForm(anna);
    // The login record carries all ten bytes of the computed form, while the list holds nine and a
    // zero. The check has to accept this and returns the user's index, here 0.
    EXPECT_EQ(list.CheckLogin(login), 0);
    // Saved under another path, so the committed fixture stays untouched, and the comparison shows
    // that an unchanged list is written out whole.
    const std::string copy = test::MakeTempDir() + "/USER.DAT";
    ASSERT_TRUE(list.SaveTo(copy));
    EXPECT_EQ(test::ReadFile(copy), test::ReadFile(Fixture("USER.DAT")));
}

TEST(PasswordFormProduction, ProductionCostIsStableAndSalted) {
    ResetPasswordHashCost();
    // The password is the same for both names, so the difference can only come from the name.
    const auto a = PasswordForm("carla", "pw");
    EXPECT_EQ(PasswordForm("carla", "pw"), a);
    EXPECT_NE(PasswordForm("dora", "pw"), a);
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    EXPECT_NE(PasswordForm("carla", "pw"), a); // the cost is part of the form
    // This test does not use the fixture, so nothing else would put the cost back.
    ResetPasswordHashCost();
}

TEST_F(Users, OlderToolFormChecksItsOwnPasswords) {
    CUserRecord owner;
    owner.SetName("anna");
    // The older form is made from the password alone, with no name, unlike PasswordForm.
    owner.SetPasswordForm(OlderToolPasswordForm("abc"));
    const auto f = owner.GetPasswordForm();
    EXPECT_EQ(std::string(f.begin(), f.end()).find("abc"), std::string::npos);
    // Sent through the stored form first, so the check works on what a file keeps and not on the
    // ten bytes just computed.
    owner = DecodeUserRecord(EncodeUserRecord(owner).data());
    EXPECT_TRUE(OlderToolPasswordMatches(owner, "abc"));
    EXPECT_FALSE(OlderToolPasswordMatches(owner, "abd"));
    // A password that merely begins with the right one is refused.
    EXPECT_FALSE(OlderToolPasswordMatches(owner, "abc1"));
    // The two kinds of form are not interchangeable: the check for current forms refuses an older
    // one even with the right password, so a caller that accepts both has to ask both functions.
    EXPECT_FALSE(PasswordMatches(owner, "abc"));
    EXPECT_EQ(Bytes(OlderToolPasswordForm("abc")), Hex("291b3ce8c190f55ac9e9"));
}

// Nine bytes of an older owner record's password form count: a password of nine characters and
// its first eight give forms that differ from the ninth byte on only.
TEST_F(Users, OlderToolCheckCountsTheNinthByte) {
    const auto nine = OlderToolPasswordForm("123456789");
    const auto eight = OlderToolPasswordForm("12345678");
    // The two forms agree in their first eight bytes. The ninth is 65 in one and 04 in the other.
    EXPECT_EQ(Bytes(nine), Hex("1920834ff81196a265b2"));
    EXPECT_EQ(Bytes(eight), Hex("1920834ff81196a204db"));
    CUserRecord owner;
    owner.SetName("anna");
    owner.SetPasswordForm(nine);
    // Storing drops the tenth byte, which leaves the ninth as the only one that can tell these two
    // passwords apart.
    owner = DecodeUserRecord(EncodeUserRecord(owner).data());
    EXPECT_TRUE(OlderToolPasswordMatches(owner, "123456789"));
    EXPECT_FALSE(OlderToolPasswordMatches(owner, "12345678"));
}

TEST_F(Users, FileOfSeventyBytesGivesTwoUsersAndIsRewrittenWhole) {
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/USER.DAT";
    std::string bytes;
    // Two records of 32 bytes make 64 bytes; with the 7 letters added below the text has 71, and
    // the cut at 70 leaves two whole records and 6 bytes.
    for (const char* name : {"first", "second"}) {
        const auto stored = EncodeUserRecord(MakeUser(name, "pw"));
        bytes.append(stored.begin(), stored.end());
    }
    bytes += "partial"; // 6 of these 7 bytes make the partial last record
    ASSERT_TRUE(test::WriteFile(path, bytes.substr(0, 70)));

    CUserList list;
    list.LoadFrom(path);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetUser(1)->GetName(), "second");
    // Reading a file logs nobody in, whatever users it holds.
    EXPECT_FALSE(list.IsLoggedIn());
    ASSERT_TRUE(list.SaveTo(path));
    // The partial record is gone and the file is shorter than before, so a save must not leave old
    // bytes behind its last record.
    EXPECT_EQ(test::ReadFile(path), bytes.substr(0, 64));
}

TEST_F(Users, MissingFileGivesEmptyListInFirstUserModeAndUnwritableFileFails) {
    const std::string dir = test::MakeTempDir();
    CUserList list;
    // This user is in the list before loading and must be gone afterwards: loading replaces the
    // list even when there is no file.
    list.AddUser(MakeUser("x", "y"));
    list.LoadFrom(dir + "/missing/USER.DAT");
    EXPECT_EQ(list.GetCount(), 0);
    // The mode follows from the number of users: with none the dialog asks for a first user, with
    // one or more for a login.
    EXPECT_EQ(LoginModeFor(list), LoginMode::FirstUser);
    list.AddUser(MakeUser("x", "y"));
    EXPECT_EQ(LoginModeFor(list), LoginMode::Login);
    // The directory does not exist either. Saving does not create it but reports the failure.
    EXPECT_FALSE(list.SaveTo(dir + "/missing/USER.DAT"));
    EXPECT_TRUE(test::ReadFile(dir + "/missing/USER.DAT").empty());
}

// Saving goes by the rights on the user file: a write-protected file stays as it is, a writable
// one is saved also where its directory takes no new file.
TEST_F(Users, SavingFollowsTheRightsOnTheFile) {
    const auto oldStored = EncodeUserRecord(MakeUser("old", "pw"));
    const std::string old(oldStored.begin(), oldStored.end());
    CUserList list;
    list.AddUser(MakeUser("new", "pw"));
    const auto newStored = EncodeUserRecord(*list.GetUser(0));
    const std::string written(newStored.begin(), newStored.end());
    // The first case would succeed for a save that replaces the file through its writable
    // directory, and must fail. In the second no file can be created beside the old one, so the
    // new bytes have to go into the existing file.
    struct Case {
        mode_t file, dir;
        bool saved;
    } cases[] = {{0444, 0700, false}, {0644, 0500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "file " << c.file << " dir " << c.dir);
        const std::string dir = test::MakeTempDir();
        const std::string path = dir + "/USER.DAT";
        ASSERT_TRUE(test::WriteFile(path, old));
        ASSERT_EQ(chmod(path.c_str(), c.file), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.dir), 0);
        // The save runs in a child process, so whatever DropFileOverride changes there does not
        // reach the later tests. Exit code 0 means that this call worked and that SaveTo returned
        // the expected result.
        EXPECT_EXIT(std::_Exit(test::DropFileOverride() && list.SaveTo(path) == c.saved ? 0 : 1),
                    ::testing::ExitedWithCode(0), "");
        // Without the write right on the directory its files could not be removed later.
        chmod(dir.c_str(), 0700);
        // The child wrote to the real file, so the parent can read the result here, although its
        // own list took no part in the save.
        EXPECT_EQ(test::ReadFile(path), c.saved ? written : old);
    }
}

TEST_F(Users, ProcessWideListLivesInTheDataDirectory) {
    // The test needs ZORVIK_DATA_DIR to be set, as the result of getenv goes straight into a
    // string.
    EXPECT_EQ(UserFilePath(), std::string(getenv("ZORVIK_DATA_DIR")) + "/USER.DAT");
    // The qualification is needed: inside these tests plain Users names the fixture class and
    // hides the function.
    zorvik::Users().Clear();
    LoadUsers();
    ASSERT_EQ(zorvik::Users().GetCount(), 0);
    ASSERT_TRUE(zorvik::Users().AddUser(MakeUser("eve", "pw")));
    SaveUsers();
    // SaveUsers stores the list and then empties it, so the users have to be loaded again before
    // anything can be looked up.
    EXPECT_EQ(zorvik::Users().GetCount(), 0);
    EXPECT_EQ(test::ReadFile(UserFilePath()).size(), kUserRecordSize);
    LoadUsers();
    EXPECT_EQ(zorvik::Users().GetCount(), 1);
    // List and file are shared by all tests of the process, and others expect to begin without
    // users.
    zorvik::Users().Clear();
    std::remove(UserFilePath().c_str());
}

TEST_F(Users, NamesDifferingInCaseAreDifferentUsers) {
    CUserList list;
    EXPECT_TRUE(list.AddUser(MakeUser("Meier", "a")));
    EXPECT_TRUE(list.AddUser(MakeUser("meier", "b")));
    EXPECT_FALSE(list.AddUser(MakeUser("Meier", "c")));
    EXPECT_EQ(list.GetCount(), 2);
    // CheckLogin returns the index of the user on success, -1 for an unknown name and -2 for a
    // known name with a wrong password. "meier" was added second and has index 1.
    EXPECT_EQ(list.CheckLogin(MakeUser("meier", "b")), 1);
    // The password belongs to "meier", but the name finds "Meier", so this is a wrong password and
    // not an unknown user.
    EXPECT_EQ(list.CheckLogin(MakeUser("Meier", "b")), -2);
    EXPECT_EQ(list.CheckLogin(MakeUser("MEIER", "a")), -1);
}

TEST_F(Users, LongestNameAndPasswordAreKeptAndAcceptedAfterReload) {
    // The name has 19 characters and the password nine, the most that each can have.
    const std::string name = "ABCDEFGHIJKLMNOPQRS", password = "123456789";
    CUserList list;
    // With the added T the name has 20 characters. The step cuts it to 19 instead of refusing it,
    // and only asks for the confirmation; the list is still empty.
    DialogStep step = LoginOk(list, LoginMode::FirstUser, name + "T", password);
    ASSERT_TRUE(step.confirm);
    EXPECT_EQ(step.record.GetName(), name);
    // The repeated password is checked against the record of the step, before that user is in any
    // list.
    EXPECT_TRUE(PasswordCheckOk(step.record, password).close);
    // Adding the confirmed user also logs the user in.
    ASSERT_TRUE(AddConfirmedUser(list, step.record));
    ASSERT_TRUE(list.IsLoggedIn());

    const std::string path = test::MakeTempDir() + "/USER.DAT";
    ASSERT_TRUE(list.SaveTo(path));
    CUserList reloaded;
    reloaded.LoadFrom(path);
    // The first eight characters are not enough after a reload, which shows that the ninth reached
    // the file.
    EXPECT_EQ(LoginOk(reloaded, LoginMode::Login, name, "12345678").messageId, kMsgWrongPassword);
    step = LoginOk(reloaded, LoginMode::Login, name, password);
    EXPECT_TRUE(step.close);
    ASSERT_TRUE(reloaded.IsLoggedIn());
    EXPECT_EQ(reloaded.CurrentUser()->GetName(), name);
}

TEST_F(Users, LoginDialogDecisions) {
    CUserList list;
    list.AddUser(MakeUser("anna", "pw"));
    // AddUser leaves the new user logged in, as the password tests below rely on, so the list is
    // brought to the state in which a login dialog opens.
    list.LogOut();
    // The successful login has to be the last row: the rows share one list, and each expects
    // somebody to be logged in exactly when its step closes the dialog.
    struct Case {
        LoginMode mode;
        const char* name;
        const char* password;
        uint32_t message;
        DialogFocus focus;
        bool close, confirm;
    } cases[] = {
        {LoginMode::FirstUser, "", "pw", kMsgEmptyName, DialogFocus::Name, false, false},
        {LoginMode::FirstUser, "anna", "x", kMsgNameTaken, DialogFocus::Name, false, false},
        {LoginMode::FirstUser, "bert", "x", 0, DialogFocus::Unchanged, false, true},
        {LoginMode::Login, "bert", "pw", kMsgUnknownUser, DialogFocus::Name, false, false},
        {LoginMode::Login, "anna", "px", kMsgWrongPassword, DialogFocus::Password, false, false},
        {LoginMode::Login, "anna", "pw", 0, DialogFocus::Unchanged, true, false},
    };
    for (const Case& c : cases) {
        const DialogStep step = LoginOk(list, c.mode, c.name, c.password);
        EXPECT_EQ(step.messageId, c.message) << c.name << "/" << c.password;
        EXPECT_EQ(step.focus, c.focus) << c.name << "/" << c.password;
        EXPECT_EQ(step.close, c.close) << c.name << "/" << c.password;
        EXPECT_EQ(step.confirm, c.confirm) << c.name << "/" << c.password;
        EXPECT_EQ(list.IsLoggedIn(), c.close) << c.name << "/" << c.password;
    }
    EXPECT_EQ(list.GetCount(), 1); // the first-user step adds nobody before the confirmation
}

TEST(UserListStep, NewUserRequestSwitchesToFirstUserMode) {
    // AfterUserList only computes what the login dialog does next, so no window is needed. A new
    // user means an empty name field, so the focus goes there.
    const UserListStep fresh = AfterUserList(LoginMode::Login, UserListChoice::NewUser);
    EXPECT_EQ(fresh.mode, LoginMode::FirstUser);
    EXPECT_TRUE(fresh.clearName);
    EXPECT_EQ(fresh.focus, DialogFocus::Name);
    // A chosen name fills the name field, which leaves only the password to type.
    const UserListStep chosen = AfterUserList(LoginMode::Login, UserListChoice::Name);
    EXPECT_EQ(chosen.mode, LoginMode::Login);
    EXPECT_TRUE(chosen.takeName);
    EXPECT_EQ(chosen.focus, DialogFocus::Password);
    // Without a choice the name field is neither filled nor cleared, so a name typed before stays.
    const UserListStep none = AfterUserList(LoginMode::Login, UserListChoice::Nothing);
    EXPECT_FALSE(none.takeName || none.clearName);
    EXPECT_EQ(none.focus, DialogFocus::Name);
}

TEST_F(Users, ChangePasswordDecisions) {
    CUserList list;
    // Nobody is logged in yet, so even two equal passwords of a valid length are refused.
    EXPECT_EQ(ChangePasswordOk(list, "new", "new").messageId, kMsgWrongPassword);
    list.AddUser(MakeUser("anna", "old"));
    // An empty password and one of ten characters are both refused. The ten are not cut to nine
    // here, though PasswordForm would ignore the tenth, so nobody gets a shorter password than
    // typed.
    struct Case {
        const char* first;
        const char* repeated;
        uint32_t message;
        DialogFocus focus;
    } cases[] = {
        {"", "", kMsgWrongPassword, DialogFocus::NewPassword},
        {"0123456789", "0123456789", kMsgWrongPassword, DialogFocus::NewPassword},
        {"new", "neW", kMsgPasswordsDiffer, DialogFocus::RepeatedPassword},
        {"new", "new1", kMsgPasswordsDiffer, DialogFocus::RepeatedPassword},
    };
    for (const Case& c : cases) {
        const DialogStep step = ChangePasswordOk(list, c.first, c.repeated);
        EXPECT_EQ(step.messageId, c.message) << c.first;
        EXPECT_EQ(step.focus, c.focus) << c.first;
        EXPECT_FALSE(step.close);
    }
    // The refused attempts left the old password in force.
    EXPECT_TRUE(PasswordMatches(*list.CurrentUser(), "old"));
    // Nine characters is the longest password that is accepted.
    EXPECT_TRUE(ChangePasswordOk(list, "123456789", "123456789").close);
    EXPECT_FALSE(PasswordMatches(*list.CurrentUser(), "old"));
    EXPECT_TRUE(PasswordMatches(*list.CurrentUser(), "123456789"));
}

// A password hash that fails (here: a cost below the hash's minimum) must neither store a form
// that matches nothing nor let anybody in: the password stays, no user is made, nobody logs in,
// and each dialog stays open. Run apart, since the error report loads the language resources
// into the process.
TEST_F(Users, FailedPasswordHashChangesNothing) {
    CUserList list;
    list.AddUser(MakeUser("anna", "old"));
    list.LogIn(0);
    // The order in the child matters: the change needs a logged-in user and the login needs none,
    // so LogOut stands between them. The cost is restored before the last check, because the form
    // of "old" was made at that cost and could not be matched at another. The result comes back as
    // the exit code.
    EXPECT_EXIT(
        {
            SetPasswordHashCost(0, 0);
            const DialogStep change = ChangePasswordOk(list, "new", "new");
            const DialogStep first = LoginOk(list, LoginMode::FirstUser, "bert", "pw");
            list.LogOut();
            const DialogStep login = LoginOk(list, LoginMode::Login, "anna", "old");
            SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
            const bool ok = !change.close && !first.confirm && !first.close && !login.close &&
                            list.CurrentUser() == nullptr &&
                            PasswordMatches(*list.GetUser(0), "old");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Users, MatchesCurrentUserRule) {
    CUserList list;
    const CUserRecord owner = MakeUser("anna", "pw", true);
    // Without a login no record matches, whatever its name.
    EXPECT_FALSE(list.MatchesCurrentUser(owner)); // nobody logged in
    list.AddUser(MakeUser("anna", "pw"));
    // The name must always match, including its case. The password form counts only for a
    // protected record, so "other" fails with protection and passes without it.
    struct Case {
        CUserRecord record;
        bool expected;
    } cases[] = {
        {MakeUser("anna", "pw", true), true},
        {MakeUser("anna", "other", true), false},
        {MakeUser("anna", "other", false), true},
        {MakeUser("Anna", "pw", false), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.MatchesCurrentUser(c.record), c.expected)
            << c.record.GetName() << " protected=" << c.record.IsProtected();
}

TEST_F(Users, DeletingTheLoggedInUserLogsOut) {
    CUserList list;
    list.AddUser(MakeUser("anna", "a"));
    list.AddUser(MakeUser("bert", "b"));
    list.LogIn(0);
    ASSERT_TRUE(DeleteCurrentUser(list));
    EXPECT_FALSE(list.IsLoggedIn());
    ASSERT_EQ(list.GetCount(), 1);
    // The remaining user has moved up to index 0.
    EXPECT_EQ(list.GetUser(0)->GetName(), "bert");
    // Nobody is logged in now, so nothing is deleted and bert stays.
    EXPECT_FALSE(DeleteCurrentUser(list));
    list.LogIn(0);
    // An index beyond the end is ignored and does not disturb the login.
    list.Delete(5);
    EXPECT_EQ(list.CurrentUser()->GetName(), "bert");
}

// Two lists read from one file: each save applies only its own changes onto what the file holds
// then; a change made on a user that the other list has changed meanwhile is refused.
TEST_F(Users, SavesApplyTheirChangesOntoTheFileAsItIsNow) {
    const std::string path = test::MakeTempDir() + "/USER.DAT";
    CUserList seed;
    seed.AddUser(MakeUser("anna", "a"));
    seed.AddUser(MakeUser("bert", "b"));
    ASSERT_TRUE(seed.SaveTo(path));
    // Both lists start from the same state, anna and bert, and neither sees what the other does
    // until it stores.
    CUserList one, two;
    one.LoadFrom(path);
    two.LoadFrom(path);
    ASSERT_TRUE(one.AddUser(MakeUser("carl", "c")));
    // AddUser has just made carl the current user, so anna must be logged in before the password
    // change, which goes to the current user.
    one.LogIn(one.FindUser(MakeUser("anna", "")));
    ASSERT_TRUE(one.SetCurrentPasswordForm(PasswordForm("anna", "a2")));
    ASSERT_TRUE(two.AddUser(MakeUser("dora", "d")));
    two.LogIn(two.FindUser(MakeUser("bert", "")));
    ASSERT_TRUE(DeleteCurrentUser(two));
    EXPECT_EQ(one.Store(path), UserFileSave::Stored);
    // The second list knows neither carl nor the new password of anna. Writing its users as they
    // are would lose both; instead its addition of dora and its deletion of bert are applied to
    // the file's users.
    EXPECT_EQ(two.Store(path), UserFileSave::Stored);
    CUserList file;
    file.LoadFrom(path);
    std::vector<std::string> names;
    for (int i = 0; i < file.GetCount(); ++i)
        names.push_back(file.GetUser(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"anna", "carl", "dora"}));
    EXPECT_TRUE(PasswordMatches(*file.GetUser(0), "a2"));
    EXPECT_EQ(two.GetCount(), 3); // the list is the file's users after the save
    EXPECT_TRUE(one.IsLoggedIn());

    // Refused: a name taken meanwhile, and a password change or a deletion of a user whose
    // password was changed meanwhile. The file keeps what the other process stored.
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*change)(CUserList&);
        const char* user;
    } cases[] = {
        {"add", [](CUserList& l) { l.AddUser(MakeUser("fred", "mine")); }, "fred"},
        {"passwd",
         [](CUserList& l) {
             // Index 0 is anna, as the names compared above show; the additions of the first case
             // come after her.
             l.LogIn(0);
             l.SetCurrentPasswordForm(PasswordForm("anna", "mine"));
         },
         "anna"},
        {"del",
         [](CUserList& l) {
             l.LogIn(0);
             DeleteCurrentUser(l);
         },
         "anna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The password stays within nine characters ("t-passwd" has eight), so all of it counts.
        const std::string theirs = std::string("t-") + c.what;
        CUserList mine, meanwhile;
        mine.LoadFrom(path);
        meanwhile.LoadFrom(path);
        c.change(mine);
        // The name decides what the other list does: fred is not in the file and is added, while
        // anna is there and gets a new password.
        const int index = meanwhile.FindUser(MakeUser(c.user, ""));
        if (index >= 0) {
            meanwhile.LogIn(index);
            meanwhile.SetCurrentPasswordForm(PasswordForm(c.user, theirs));
        } else {
            meanwhile.AddUser(MakeUser(c.user, theirs));
        }
        // The other list must store first; only then does the file differ from what the list under
        // test has read.
        ASSERT_EQ(meanwhile.Store(path), UserFileSave::Stored);
        EXPECT_EQ(mine.Store(path), UserFileSave::Refused);
        // After a refusal nobody is logged in, so the list does not go on with a user whose change
        // was not stored.
        EXPECT_FALSE(mine.IsLoggedIn());
        CUserList after;
        after.LoadFrom(path);
        const int stored = after.FindUser(MakeUser(c.user, ""));
        // For the deletion this also shows that anna is still in the file. It guards the access by
        // index in the next line as well.
        ASSERT_GE(stored, 0);
        EXPECT_TRUE(PasswordMatches(*after.GetUser(stored), theirs));
    }
    // The lock file remains beside the user file after the saves. It holds no data, and only its
    // owner may read and write it.
    EXPECT_EQ(test::ReadFile(path + ".lock"), "");
    struct stat st {};
    ASSERT_EQ(stat((path + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The program's exit save keeps the users that another process stored while it ran.
TEST_F(Users, ExitSaveKeepsUsersStoredMeanwhile) {
    zorvik::Users().Clear();
    std::remove(UserFilePath().c_str());
    LoadUsers();
    ASSERT_TRUE(zorvik::Users().AddUser(MakeUser("own", "pw")));
    // A second list on the same path stands for the other process. There is no file yet, so it
    // starts empty.
    CUserList otherProcess;
    otherProcess.LoadFrom(UserFilePath());
    ASSERT_TRUE(otherProcess.AddUser(MakeUser("theirs", "pw")));
    // Stored after the program's list was loaded, so that list knows nothing of this user when it
    // saves.
    ASSERT_TRUE(otherProcess.SaveTo(UserFilePath()));
    SaveUsers();
    CUserList file;
    file.LoadFrom(UserFilePath());
    EXPECT_EQ(file.GetCount(), 2);
    EXPECT_GE(file.FindUser(MakeUser("own", "")), 0);
    EXPECT_GE(file.FindUser(MakeUser("theirs", "")), 0);
    // The list itself was already emptied by SaveUsers; only the file is left to remove.
    std::remove(UserFilePath().c_str());
}

// A running program sees the users another process stored meanwhile: they can log in, its own
// unsaved user stays and is stored later, and the logged-in user stays logged in.
TEST_F(Users, RefreshShowsUsersStoredMeanwhileAndKeepsOwnChanges) {
    const std::string path = test::MakeTempDir("refresh") + "/USER.DAT";
    CUserList setUp;
    ASSERT_TRUE(setUp.AddUser(MakeUser("anna", "pw")));
    ASSERT_TRUE(setUp.SaveTo(path));

    CUserList program;
    program.LoadFrom(path);
    ASSERT_EQ(program.GetCount(), 1);
    ASSERT_TRUE(program.AddUser(MakeUser("own", "pw")));
    // Adding "own" has made that user current, so anna is logged in explicitly. CheckLogin gives
    // the index that LogIn takes.
    program.LogIn(program.CheckLogin(MakeUser("anna", "pw")));
    ASSERT_TRUE(program.IsLoggedIn());

    CUserList otherProcess;
    otherProcess.LoadFrom(path);
    ASSERT_TRUE(otherProcess.AddUser(MakeUser("theirs", "pw")));
    ASSERT_TRUE(otherProcess.SaveTo(path));

    // The list does not look at the file on its own: until Refresh the other user is unknown to
    // it.
    EXPECT_LT(program.CheckLogin(MakeUser("theirs", "pw")), 0);
    program.Refresh();
    // Two users come from the file, anna and theirs, and the unsaved own one is kept beside them.
    EXPECT_EQ(program.GetCount(), 3);
    EXPECT_GE(program.CheckLogin(MakeUser("theirs", "pw")), 0);
    EXPECT_GE(program.FindUser(MakeUser("own", "")), 0);
    ASSERT_TRUE(program.IsLoggedIn());
    // Checked by name, because an index could point to another user once the list has been merged.
    EXPECT_EQ(program.CurrentUser()->GetName(), "anna");

    ASSERT_TRUE(program.SaveTo(path));
    CUserList file;
    file.LoadFrom(path);
    // The unsaved user was still noted as a change after Refresh, so this save adds it to the two
    // in the file.
    EXPECT_EQ(file.GetCount(), 3);
    EXPECT_GE(file.FindUser(MakeUser("own", "")), 0);
}

// A control character in a new user's name is refused by the list and by the login dialog.
TEST_F(Users, NamesWithControlCharactersAreRefused) {
    CUserList list;
    // The set covers codes below the space and also 7f, which lies above the printable ASCII
    // characters.
    for (const char* name : {"a\nb", "tab\t", "cr\r", "esc\x1b", "del\x7f"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HasControlCharacter(name));
        EXPECT_FALSE(list.AddUser(MakeUser(name, "pw")));
        const DialogStep step = LoginOk(list, LoginMode::FirstUser, name, "pw");
        // The dialog answers with the same message as for an empty name.
        EXPECT_EQ(step.messageId, kMsgEmptyName);
        EXPECT_FALSE(step.confirm);
    }
    EXPECT_EQ(list.GetCount(), 0);
    // Names are in CP1252, where FC is ü and 80 is the euro sign. Such bytes are negative where
    // char is signed, so a plain comparison with the space would wrongly refuse them.
    EXPECT_FALSE(HasControlCharacter("J\xFCrgen M. \x80"));
    EXPECT_TRUE(list.AddUser(MakeUser("J\xFCrgen", "pw")));
}

} // namespace
} // namespace zorvik
