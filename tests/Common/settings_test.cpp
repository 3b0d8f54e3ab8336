/*
 * Checks the settings against the registry values behind them: what a setting writes is read back
 * raw, and raw values are planted to see what a setting makes of them. SettingsSetUp opens or
 * creates the keys in a database under the config directory and fills the global setting pointers;
 * SettingsTearDown sets them to null again. The directory variable therefore has to be set before
 * each setup, and no setting may be used outside the two calls. A missing, damaged or mistyped
 * value is answered with the default.
 */
#include "Common/settings.h"

#include "Common/langres.h"
#include "Platform/base/dirs.h"
#include "tests/Common/recording_ui.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

// The order is fixed: the key field of the table below is an index into this array.
const char* const kKeyNames[] = {"ImportExportConfig", "CommunicationSettings", "CommonSettings"};

// One row per setting. The text counts only for text settings and the number only for number
// settings; the other field is a filler.
struct Expected {
    // The address of the global pointer and not its value, since the pointers are still null when
    // this table is built and change with each setup.
    CSetting* const* setting;
    int key;
    const char* valueName;
    uint32_t kind;
    const char* text;
    int32_t number;
};

// Every setting with its key, value name, kind and default.
const Expected kExpected[] = {
    {&g_setConfigData, 0, "ConfigData", kSettingBytes, "", 0},
    {&g_setFileDlgFilterIdx, 0, "FileDlgFilterIdx", kSettingNumber, "", 0},
    {&g_setFileDlgFilterIdx285, 0, "FileDlgFilterIdx285", kSettingNumber, "", 0},
    {&g_setPlainvoxExportEnglish, 0, "PlainvoxExportEnglish", kSettingNumber, "", 0},
    {&g_setDialConvActive, 0, "dialConvActive", kSettingNumber, "", 0},
    {&g_setDialConvIntlPrefix, 0, "dialConvIntlPrefix", kSettingText, "00", 0},
    {&g_setDialConvNatlPrefix, 0, "dialConvNatlPrefix", kSettingText, "0", 0},
    {&g_setDialConvPbxOut, 0, "dialConvPbxOut", kSettingText, "0", 0},
    {&g_setDialConvCountryCode, 0, "dialConvCountryCode", kSettingText, "49", 0},
    {&g_setDialConvAreaCode, 0, "dialConvAreaCode", kSettingText, "89", 0},
    {&g_setDialConvSubscrNum, 0, "dialConvSubscrNum", kSettingText, "9999", 0},
    {&g_setDiagImportErrors, 0, "diagImportErrors", kSettingNumber, "", 1},
    {&g_setDiagImportWarnings, 0, "diagImportWarnings", kSettingNumber, "", 0},
    {&g_setBriscaCommPort, 1, "BriscaCommPort", kSettingText, "COM1", 0},
    {&g_setLumetraCommPort, 1, "LumetraCommPort", kSettingText, "COM2", 0},
    {&g_setEnableFilePasswords, 2, "EnableFilePasswords", kSettingNumber, "", 1},
    {&g_setEntryDeleteWithoutQuery, 2, "EntryDeleteWithoutQuery", kSettingNumber, "", 0},
    {&g_setPreselectedNew, 2, "PreselectedNew", kSettingText, "", 0},
    {&g_setPreselectedImportText, 2, "PreselectedImportText", kSettingText, "", 0},
    {&g_setPreselectedImport285, 2, "PreselectedImport285", kSettingText, "", 0},
    {&g_setPreselectedUpload, 2, "PreselectedUpload", kSettingText, "", 0},
    {&g_setPreselectedDownload, 2, "PreselectedDownload", kSettingText, "", 0},
};

std::string KeyPath(const std::string& appKey, int key) {
    return "Software\\" + appKey + "\\" + kKeyNames[key];
}

// The registry key name the store uses: string 8 once a test has loaded a language file, else the
// fallback; so the tests do not depend on their order.
std::string StoreKeyName() {
    const std::string name = LoadResString(kRegistryKeyStringId);
    return name.empty() ? kDefaultRegistryKeyName : name;
}

// A fresh settings database per test, the store set up.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the setup, which would otherwise open the database of another
        // directory.
        setenv(kEnvConfigDir, test::MakeTempDir("config").c_str(), 1);
        ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    }
    void TearDown() override { SettingsTearDown(); }

    // Writes a raw value for the setting of row E.
    static void Raw(const Expected& e, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        // Opens without creating, so the store has to be set up before.
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, KeyPath(StoreKeyName(), e.key).c_str(), 0,
                               KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        // The data goes in with its exact size and no terminating zero, so a test can plant types
        // and lengths that no setting would write itself.
        ASSERT_EQ(RegSetValueEx(key, e.valueName, 0, type,
                                reinterpret_cast<const uint8_t*>(data.data()),
                                static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The raw value, "<missing>" when it does not exist.
    static std::string RawRead(int keyIndex, const char* name, DWORD* type = nullptr) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, KeyPath(StoreKeyName(), keyIndex).c_str(), 0, KEY_READ,
                         &key) != ERROR_SUCCESS)
            return "<no key>";
        // A failing query is reported as missing, so a value read here has to fit into the 64
        // bytes.
        uint8_t buf[64];
        DWORD size = sizeof buf;
        LONG rc = RegQueryValueEx(key, name, nullptr, type, buf, &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(buf), size) : "<missing>";
    }
    static const Expected& Row(CSetting* const* setting) {
        for (const auto& e : kExpected)
            if (e.setting == setting)
                return e;
        // A setting that is not in the table is a mistake in the test, and there is no row to
        // return a reference to.
        std::abort();
    }
};

TEST_F(Settings, FirstStartCreatesThreeKeysAndWritesNoValues) {
    for (int k = 0; k < 3; ++k) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegOpenKeyEx(HKEY_CURRENT_USER, KeyPath(StoreKeyName(), k).c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
        DWORD values = 0;
        ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(values, 1u) << kKeyNames[k]; // only the unnamed value
        RegCloseKey(key);
        DWORD type = 0;
        // The unnamed value of each key holds the name of that key.
        EXPECT_EQ(RawRead(k, "", &type), kKeyNames[k]); // no terminating zero
        EXPECT_EQ(type, REG_SZ);
    }
    for (const auto& e : kExpected) {
        CSetting* s = *e.setting;
        // Stops here if the setup left a pointer empty, before the lines below use it.
        ASSERT_NE(s, nullptr) << e.valueName;
        EXPECT_EQ(s->ValueName(), e.valueName);
        EXPECT_EQ(s->Kind(), e.kind) << e.valueName;
        std::vector<uint8_t> mem{1, 2};
        if (e.kind == kSettingText) {
            EXPECT_EQ(s->ReadText(), e.text) << e.valueName;
        } else if (e.kind == kSettingNumber) {
            EXPECT_EQ(s->ReadNumber(), e.number) << e.valueName;
        } else {
            EXPECT_FALSE(s->ReadBytes(mem)) << e.valueName;
        }
        // Looked up after the read, so this also shows that reading a default does not store it.
        EXPECT_EQ(RawRead(e.key, e.valueName), "<missing>") << e.valueName;
    }
    // Each setting sits in its own key.
    g_setLumetraCommPort->WriteText("COM7");
    EXPECT_EQ(RawRead(1, "LumetraCommPort"), "COM7");
    g_setEnableFilePasswords->WriteNumber(0);
    // A number is stored as four bytes even when it is 0.
    EXPECT_EQ(RawRead(2, "EnableFilePasswords"), std::string(4, '\0'));
}

TEST_F(Settings, AnExistingKeyKeepsItsValues) {
    g_setDialConvAreaCode->WriteText("30");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, KeyPath(StoreKeyName(), 0).c_str(), 0, KEY_ALL_ACCESS,
                           &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const uint8_t*>("mine"), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The second setup runs on the same directory and finds the keys in place.
    SettingsTearDown();
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    EXPECT_EQ(RawRead(0, ""), "mine"); // the unnamed value is written only on creation
    EXPECT_EQ(g_setDialConvAreaCode->ReadText(), "30");
}

struct ReadCase {
    CSetting* const* setting;
    DWORD type;
    std::string data;
    const char* text; // expected text read (text settings)
    int32_t number;   // expected number read (number settings)
};

TEST_F(Settings, StoredValuesReadByTypeAndSize) {
    // Where data holds a zero byte its length is given, or the string would end there. Only a text
    // of size zero gives the default: "\0xx" has three bytes and reads as an empty text. Numbers
    // are stored low byte first, so FE FF FF FF is -2 and 01 02 03 04 is 0x04030201.
    const ReadCase cases[] = {
        // An empty text reads as the default, even where the default is empty.
        {&g_setDialConvPbxOut, REG_SZ, "", "0", 0},
        {&g_setPreselectedNew, REG_SZ, "", "", 0},
        {&g_setDialConvPbxOut, REG_SZ, "9", "9", 0},
        // Text up to the first zero byte.
        {&g_setBriscaCommPort, REG_SZ, std::string("COM3\0xx", 7), "COM3", 0},
        {&g_setBriscaCommPort, REG_SZ, std::string("\0xx", 3), "", 0},
        // Wrong types read as the default.
        {&g_setBriscaCommPort, REG_DWORD, std::string("\3\0\0\0", 4), "COM1", 0},
        {&g_setBriscaCommPort, REG_BINARY, "COM4", "COM1", 0},
        {&g_setDiagImportErrors, REG_SZ, "0", nullptr, 1},
        {&g_setDiagImportErrors, REG_BINARY, std::string("\0\0\0\0", 4), nullptr, 1},
        // Numbers must be exactly four bytes.
        {&g_setDiagImportErrors, REG_DWORD, std::string("\0\0", 2), nullptr, 1},
        {&g_setDiagImportErrors, REG_DWORD, std::string(8, '\0'), nullptr, 1},
        {&g_setDiagImportErrors, REG_DWORD, std::string("\0\0\0\0", 4), nullptr, 0},
        {&g_setFileDlgFilterIdx, REG_DWORD, "\xFE\xFF\xFF\xFF", nullptr, -2},
        {&g_setFileDlgFilterIdx, REG_DWORD, "\x01\x02\x03\x04", nullptr, 0x04030201},
    };
    for (const auto& c : cases) {
        const Expected& e = Row(c.setting);
        // Replaces the value left by the row before, so the rows do not depend on each other.
        Raw(e, c.type, c.data);
        if (e.kind == kSettingText) {
            EXPECT_EQ((*c.setting)->ReadText(), c.text) << e.valueName << " " << c.data;
        } else {
            EXPECT_EQ((*c.setting)->ReadNumber(), c.number) << e.valueName << " " << c.type;
        }
    }
}

TEST_F(Settings, WritesUseTheDataForm) {
    DWORD type = 0;
    g_setDialConvIntlPrefix->WriteText("+");
    EXPECT_EQ(RawRead(0, "dialConvIntlPrefix", &type), "+"); // no terminating zero
    EXPECT_EQ(type, REG_SZ);
    // The empty text is really stored, yet reads as the default "00", so a setting with a default
    // cannot be set to empty.
    g_setDialConvIntlPrefix->WriteText("");
    EXPECT_EQ(RawRead(0, "dialConvIntlPrefix", &type), "");
    EXPECT_EQ(g_setDialConvIntlPrefix->ReadText(), "00");

    g_setDialConvActive->WriteNumber(-2);
    EXPECT_EQ(RawRead(0, "dialConvActive", &type), "\xFE\xFF\xFF\xFF");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(g_setDialConvActive->ReadNumber(), -2);
}

TEST_F(Settings, BytesReplaceTheMemoryFileOnlyWhenStored) {
    // Recognisable content, so a failed read that clears or changes the buffer is noticed.
    const std::vector<uint8_t> before{9, 9, 9};
    std::vector<uint8_t> mem = before;
    // A stored value without bytes counts as nothing stored.
    Raw(Row(&g_setConfigData), REG_BINARY, "");
    EXPECT_FALSE(g_setConfigData->ReadBytes(mem));
    EXPECT_EQ(mem, before);
    Raw(Row(&g_setConfigData), REG_SZ, "abc");
    EXPECT_FALSE(g_setConfigData->ReadBytes(mem));
    EXPECT_EQ(mem, before);

    // Zeros at both ends show that the length comes from the value. The four bytes also replace
    // three, so the buffer has to change its size.
    const std::vector<uint8_t> data{0, 1, 0xFF, 0};
    g_setConfigData->WriteBytes(data);
    DWORD type = 0;
    EXPECT_EQ(RawRead(0, "ConfigData", &type), std::string("\0\1\xFF\0", 4));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_TRUE(g_setConfigData->ReadBytes(mem));
    EXPECT_EQ(mem, data);
}

TEST(SettingsStore, KeyThatCanNeitherBeOpenedNorCreated) {
    // The config directory is to lie below a regular file, so it cannot be created, whatever
    // rights the test runs with.
    const std::string file = JoinPath(test::MakeTempDir("blocked"), "file");
    ASSERT_TRUE(test::WriteFile(file, "x"));
    setenv(kEnvConfigDir, JoinPath(file, "config").c_str(), 1);
    // The setup still succeeds; the missing key shows only in its null handle.
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    EXPECT_EQ(g_keyCommonSettings->Handle(), nullptr);
    // Writes without a key are dropped silently, and the reads below give the defaults instead of
    // the values just written.
    g_setBriscaCommPort->WriteText("COM9");
    g_setDiagImportWarnings->WriteNumber(1);
    EXPECT_EQ(g_setBriscaCommPort->ReadText(), "COM1");
    EXPECT_EQ(g_setDiagImportWarnings->ReadNumber(), 0);
    std::vector<uint8_t> mem{5};
    g_setConfigData->WriteBytes({1, 2});
    EXPECT_FALSE(g_setConfigData->ReadBytes(mem));
    EXPECT_EQ(mem, std::vector<uint8_t>{5});
    SettingsTearDown();
    // Null pointers after the end make a late use of a setting fail at once.
    EXPECT_EQ(g_setBriscaCommPort, nullptr);
    EXPECT_EQ(g_keyCommonSettings, nullptr);
}

TEST(SettingsStore, DamagedDatabaseGivesDefaultsAndNoMessage) {
    constexpr size_t kPage = 4096;
    const struct {
        const char* what;
        // Takes the content by value, so each case can change its copy and return it. The second
        // case keeps the first 4096 bytes and the total length, the third leaves 4196 bytes, and
        // the last overwrites bytes 16 to 99.
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"not a database", [](std::string) { return std::string(5000, 'x'); }},
        {"header page kept, tables overwritten",
         [](std::string db) {
             return db.replace(kPage, std::string::npos, db.size() - kPage, 'Z');
         }},
        {"cut inside the second page", [](std::string db) { return db.substr(0, kPage + 100); }},
        {"header overwritten", [](std::string db) { return db.replace(16, 84, 84, '\xFF'); }},
    };
    for (const auto& c : cases) {
        const std::string dir = test::MakeTempDir("config");
        setenv(kEnvConfigDir, dir.c_str(), 1);
        // A store with values of its own, written by a thread whose connection closes at its end.
        std::thread([] {
            ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
            g_setBriscaCommPort->WriteText("COM5");
            g_setDiagImportErrors->WriteNumber(0);
            SettingsTearDown();
        }).join();
        const std::string path = JoinPath(dir, kRegistryFileName);
        const std::string db = test::ReadFile(path);
        // The damage needs content behind the first page: on a smaller file the cut would remove
        // little or nothing.
        ASSERT_GT(db.size(), 2 * kPage) << c.what;
        ASSERT_TRUE(test::WriteFile(path, c.damage(db))) << c.what;

        // Installed before the setup, so a message shown while the damaged file is opened would be
        // recorded too.
        test::RecordingInterface ui;
        ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0) << c.what;
        // COM5 and 0 were stored before the damage, so COM1 and 1 can only be the defaults.
        EXPECT_EQ(g_setBriscaCommPort->ReadText(), "COM1") << c.what;
        EXPECT_EQ(g_setDiagImportErrors->ReadNumber(), 1) << c.what;
        g_setLumetraCommPort->WriteText("COM8");
        // The write just above was dropped, and the default comes back.
        EXPECT_EQ(g_setLumetraCommPort->ReadText(), "COM2") << c.what;
        std::vector<uint8_t> mem{7};
        g_setConfigData->WriteBytes({1, 2});
        EXPECT_FALSE(g_setConfigData->ReadBytes(mem)) << c.what;
        EXPECT_TRUE(ui.Boxes().empty()) << c.what;
        SettingsTearDown();
    }
}

TEST(SettingsStore, RegistryKeyNameComesFromString8) {
    setenv(kEnvConfigDir, test::MakeTempDir("config").c_str(), 1);
    // The language file stays loaded after this test, which is why the other tests ask
    // StoreKeyName for the name instead of assuming one.
    ASSERT_TRUE(LoadLanguageLibrary(std::string(ZORVIK_TEST_MODULE_DIR) + "/language_fixture.so"));
    ASSERT_EQ(LoadResString(8), "ZorvikTest");
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    g_setPreselectedNew->WriteText("Brisca");
    // The store is closed first, so the value found below is one that outlives it.
    SettingsTearDown();
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\ZorvikTest\\CommonSettings", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    uint8_t buf[16];
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "PreselectedNew", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "Brisca");
    RegCloseKey(key);
    // The directory was new, so a key of this name could only come from the setup above.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\ZorvikE", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace zorvik
