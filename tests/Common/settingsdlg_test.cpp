// The settings dialog's model without its window: the port list from the device map, the
// preselection match and the values read on opening and written on OK.
#include "Common/settingsdlg.h"

#include "Common/settings.h"
#include "Platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zorvik {
namespace {

struct PortCase {
    std::vector<std::string> in, sorted;
};

// Length decides before content: COM2 has four characters and so precedes COM10 with five, which a
// plain text sort would reverse. Only names of equal length are compared by bytes, as with the two
// twelve-character device paths, where A comes before U.
TEST(SettingsDialogModel, PortNamesSortShorterFirstThenByteWise) {
    // The case with \xE4 pins down that bytes compare as unsigned: 0x42, 0x62, 0xE4. As a signed
    // char 0xE4 would be -28 and would move to the front.
    const PortCase cases[] = {
        {{"COM1", "COM10", "COM2"}, {"COM1", "COM2", "COM10"}},
        {{"COM10", "COM9", "COM11", "COM3"}, {"COM3", "COM9", "COM10", "COM11"}},
        {{"/dev/ttyUSB0", "COM2", "/dev/ttyACM0", "COM1"},
         {"COM1", "COM2", "/dev/ttyACM0", "/dev/ttyUSB0"}},
        {{"COMb", "COMB", "COM\xE4"}, {"COMB", "COMb", "COM\xE4"}},
        {{}, {}},
    };
    for (const PortCase& c : cases) {
        // SortPortNames works in place, so it gets a copy of the constant case.
        std::vector<std::string> names = c.in;
        SortPortNames(names);
        EXPECT_EQ(names, c.sorted);
    }
}

// Puts the port variable back after each test, so the lists set here don't reach other tests of
// the same process.
class DeviceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZORVIK_SERIAL_PORTS");
        had_ = old != nullptr;
        // Copied at once, because the pointer from getenv need not survive the setenv calls in the
        // tests.
        if (old)
            old_ = old;
    }
    void TearDown() override {
        if (had_)
            setenv("ZORVIK_SERIAL_PORTS", old_.c_str(), 1);
        else
            unsetenv("ZORVIK_SERIAL_PORTS");
    }

private:
    // Kept apart from old_, since a variable that was set but empty must be restored as empty and
    // not removed.
    bool had_ = false;
    std::string old_;
};

// A ttyS number becomes a COM number one higher: ttyS0 is COM1 and ttyS9 is COM10. A path such as
// /dev/ttyUSB0 stays as it is. In path order ttyS10 precedes ttyS9, so COM10 before COM11 shows
// that the names are sorted after the translation.
TEST_F(DeviceMapTest, PortsOfTheDeviceMapComeInTheirSortedOrderWithoutTheirZeroByte) {
    // The device map lists them by device path: ttyS0, ttyS1, ttyS10, ttyS9, ttyUSB0.
    setenv("ZORVIK_SERIAL_PORTS", "/dev/ttyS9:/dev/ttyUSB0:/dev/ttyS0:/dev/ttyS10:/dev/ttyS1", 1);
    // The entry put in beforehand must be gone afterwards: the call replaces the list and does not
    // append to it.
    std::vector<std::string> names = {"old"};
    ASSERT_TRUE(ReadSerialPortNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM10", "COM11", "/dev/ttyUSB0"}));
    for (const std::string& n : names)
        EXPECT_EQ(n.find('\0'), std::string::npos) << n;
}

// Finding no ports is still a success: the call returns true and clears the list, so a caller has
// to look at the list itself.
TEST_F(DeviceMapTest, AMachineWithoutPortsListsNothing) {
    setenv("ZORVIK_SERIAL_PORTS", "", 1);
    std::vector<std::string> names = {"COM1"};
    ASSERT_TRUE(ReadSerialPortNames(names));
    EXPECT_TRUE(names.empty());
}

struct MatchCase {
    const char* text;
    int index;
};

// The stored text must be a beginning of the listed name, not the other way round: LUM finds
// Lumetra, while Lumetras is one letter too long and umetra starts too late. The result is an
// index into the list, or -1.
TEST(SettingsDialogModel, PreselectionMatchesTheBeginningOfANameIgnoringCase) {
    const std::vector<std::string> families = {"Brisca", "Lumetra"};
    const MatchCase cases[] = {
        {"Lumetra", 1}, {"lumetra", 1},   {"LUM", 1},     {"b", 0},        {"Brisca", 0},
        {"", -1},       {"Lumetras", -1}, {"umetra", -1}, {"Telefon", -1},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(FindPreselection(families, c.text), c.index) << c.text;
    EXPECT_EQ(FindPreselection({}, "Brisca"), -1);
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // The g_set pointers are used without a check in the test, so a failed set-up has to stop it
    // here; a fatal failure in SetUp skips the test body.
    void SetUp() override { ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0); }
    void TearDown() override { SettingsTearDown(); }
};

TEST_F(SettingsStoreTest, DialogValuesReadTheSettingsAndOkWritesThemBack) {
    const std::vector<std::string> families = {"Brisca", "Lumetra"};
    g_setBriscaCommPort->WriteText("COM10");
    g_setEnableFilePasswords->WriteNumber(0);
    // Any number other than 0 reads as ticked. Writing back yields just 0 or 1, so a 7 does not
    // survive OK.
    g_setEntryDeleteWithoutQuery->WriteNumber(7);
    g_setPreselectedNew->WriteText("lum");       // a prefix in another letter case
    g_setPreselectedUpload->WriteText("Brisca"); // the full name
    g_setPreselectedDownload->WriteText("Telefon");
    g_setPreselectedImportText->WriteText("");

    SettingsDialogValues v = ReadDialogSettings(families);
    EXPECT_EQ(v.briscaPort, "COM10");
    EXPECT_EQ(v.lumetraPort, "COM2"); // the default
    EXPECT_FALSE(v.filePasswords);
    EXPECT_TRUE(v.deleteWithoutQuery);
    // Rows: text import, older tool's import, reading, writing, new phonebook.
    const bool ticked[] = {false, false, true, false, true};
    // A row without a match is unticked and selects entry 0, not -1, so Telefon gives the same
    // pair as a row with nothing stored. Index 0 means Brisca only together with the tick.
    const int selected[] = {0, 0, 0, 0, 1};
    for (size_t i = 0; i < kPreselectionRowCount; ++i) {
        EXPECT_EQ(v.rows[i].ticked, ticked[i]) << i;
        EXPECT_EQ(v.rows[i].selected, selected[i]) << i;
    }

    v.lumetraPort = "/dev/ttyUSB0";
    v.filePasswords = true;
    v.deleteWithoutQuery = false;
    v.rows[0] = {true, 1};  // text import: Lumetra
    // The selection of an unticked row is ignored when writing, so index 1 here must not store
    // Lumetra.
    v.rows[3] = {false, 1}; // unticked: asked again
    // All rows are written, including those left alone since reading. That is how the prefix in
    // the last row turns into the full name.
    WriteDialogSettings(v, families);
    EXPECT_EQ(g_setLumetraCommPort->ReadText(), "/dev/ttyUSB0");
    EXPECT_EQ(g_setBriscaCommPort->ReadText(), "COM10");
    EXPECT_EQ(g_setEnableFilePasswords->ReadNumber(), 1);
    EXPECT_EQ(g_setEntryDeleteWithoutQuery->ReadNumber(), 0);
    EXPECT_EQ(g_setPreselectedImportText->ReadText(), "Lumetra");
    EXPECT_EQ(g_setPreselectedImport285->ReadText(), "");
    EXPECT_EQ(g_setPreselectedUpload->ReadText(), "Brisca");
    EXPECT_EQ(g_setPreselectedDownload->ReadText(), "");
    // Stored again under the full name as listed.
    EXPECT_EQ(g_setPreselectedNew->ReadText(), "Lumetra");
}

TEST(SettingsDialogModel, RowsServeTheirSettingsInOrder) {
    const auto& rows = PreselectionRows();
    const uint32_t ids[][2] = {
        {1100, 1099}, {1112, 1111}, {1114, 1113}, {1116, 1115}, {1118, 1117}};
    // The rows hold the addresses of the global pointers, not the settings themselves. The
    // comparison therefore works here, where no fixture has set the settings up.
    CSetting* const* settings[] = {&g_setPreselectedImportText, &g_setPreselectedImport285,
                                   &g_setPreselectedUpload, &g_setPreselectedDownload,
                                   &g_setPreselectedNew};
    // Both arrays above run parallel to the table, so a new row needs an entry at the same
    // position in each.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].checkId, ids[i][0]);
        EXPECT_EQ(rows[i].comboId, ids[i][1]);
        EXPECT_EQ(rows[i].setting, settings[i]);
    }
}

} // namespace
} // namespace zorvik
