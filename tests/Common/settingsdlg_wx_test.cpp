// The settings dialog through its window, opened by the main window's command: what it shows
// on opening, what OK stores, and that Cancel stores nothing.
#include "Common/settings.h"
#include "Common/settingsdlg_wx.h"
#include "tests/Common/program_start_wx.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zorvik {
namespace {

using test::ModalScript;

// Adds a fixed port list to the program start, so that the contents of the port boxes don't depend
// on the machine.
class SettingsDialogTest : public test::ProgramStartTest {
protected:
    void SetUp() override {
        ProgramStartTest::SetUp();
        // The device map lists them by path: ttyS0, ttyS1, ttyS10, ttyS9, ttyUSB0.
        setenv("ZORVIK_SERIAL_PORTS", "/dev/ttyS9:/dev/ttyUSB0:/dev/ttyS0:/dev/ttyS10:/dev/ttyS1",
               1);
    }
    void TearDown() override {
        unsetenv("ZORVIK_SERIAL_PORTS");
        ProgramStartTest::TearDown();
    }

    template <class T> static T& Get(wxDialog& dlg, uint32_t id) {
        // The cast yields null for a missing control as well as for one of another class, so the
        // check covers both the identifier and the kind of control.
        auto* control = dynamic_cast<T*>(dlg.FindWindow(static_cast<int>(id)));
        EXPECT_NE(control, nullptr) << id;
        return *control;
    }
    // Converts the entries to Windows-1252 bytes, so that they compare directly with the narrow
    // strings of the expected lists.
    static std::vector<std::string> Items(wxComboBox& box) {
        std::vector<std::string> items;
        for (unsigned i = 0; i < box.GetCount(); ++i)
            items.push_back(ToCp1252(box.GetString(i)));
        return items;
    }
};

TEST_F(SettingsDialogTest, OpensWithTheSettingsOkStoresThemAndCancelStoresNothing) {
    ModalScript script;
    // Queued before Start, because a modal dialog holds up the call that opens it and the answer
    // must be ready by then.
    ExpectCancelledLogin(script, false);
    Start();
    ASSERT_TRUE(script.Done());

    g_setBriscaCommPort->WriteText("COM10");
    g_setLumetraCommPort->WriteText("");
    g_setEnableFilePasswords->WriteNumber(1);
    g_setEntryDeleteWithoutQuery->WriteNumber(0);
    g_setPreselectedNew->WriteText("LUM"); // a prefix in another letter case
    // Matches neither family, so the row must open unticked and show the first family.
    g_setPreselectedUpload->WriteText("Telefon");
    for (CSetting* s :
         {g_setPreselectedImportText, g_setPreselectedImport285, g_setPreselectedDownload})
        s->WriteText("");

    const std::vector<std::string> ports = {"COM1", "COM2", "COM10", "COM11", "/dev/ttyUSB0"};
    const std::vector<std::string> families = {"Brisca", "Lumetra"};
    // Runs while the dialog is open inside RunCommand. Capturing by reference works because the
    // lists and the script outlive that call.
    script.On<CSettingsDlg>([&](CSettingsDlg& dlg) {
        EXPECT_EQ(Items(Get<wxComboBox>(dlg, IDC_SET_BRISCA_PORT)), ports);
        EXPECT_EQ(Items(Get<wxComboBox>(dlg, IDC_SET_LUMETRA_PORT)), ports);
        EXPECT_EQ(Get<wxComboBox>(dlg, IDC_SET_BRISCA_PORT).GetValue(), "COM10");
        EXPECT_EQ(Get<wxComboBox>(dlg, IDC_SET_LUMETRA_PORT).GetValue(), "COM2");
        EXPECT_TRUE(Get<wxCheckBox>(dlg, IDC_SET_FILE_PASSWORDS).GetValue());
        EXPECT_FALSE(Get<wxCheckBox>(dlg, IDC_SET_DELETE_WITHOUT_QUERY).GetValue());
        for (const PreselectionRow& row : PreselectionRows()) {
            // Only this row holds text that matches a family: LUM finds index 1. The others open
            // unticked on index 0, so their boxes still show a name.
            const bool isNew = row.setting == &g_setPreselectedNew;
            EXPECT_EQ(Items(Get<wxComboBox>(dlg, row.comboId)), families);
            EXPECT_EQ(Get<wxCheckBox>(dlg, row.checkId).GetValue(), isNew) << row.checkId;
            EXPECT_EQ(Get<wxComboBox>(dlg, row.comboId).GetSelection(), isNew ? 1 : 0);
        }
        EXPECT_NE(dlg.FindWindow(9), nullptr) << "help button";
        Get<wxComboBox>(dlg, IDC_SET_LUMETRA_PORT).SetValue("/dev/ttyUSB0");
        Get<wxCheckBox>(dlg, IDC_SET_FILE_PASSWORDS).SetValue(false);
        Get<wxCheckBox>(dlg, IDC_SET_DELETE_WITHOUT_QUERY).SetValue(true);
        // The box keeps Lumetra selected, yet an empty text must be stored: the tick decides, not
        // the selection.
        Get<wxCheckBox>(dlg, 1118).SetValue(false); // new phonebook: asked again
        Get<wxCheckBox>(dlg, 1100).SetValue(true);  // text import: Lumetra
        Get<wxComboBox>(dlg, 1099).SetSelection(1);
        // The selection is not touched here. The preset index 0 becomes a real choice through the
        // tick alone and is stored as Brisca.
        Get<wxCheckBox>(dlg, 1116).SetValue(true); // writing: Brisca, as shown
        // Comes last, since OK takes over the state the controls have at this moment.
        script.Click(dlg, wxID_OK);
    });
    RunCommand(ID_SETTINGS);
    // Without this check a dialog that never opened would go unnoticed, as the expectations inside
    // the handler would simply not run.
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(g_setLumetraCommPort->ReadText(), "/dev/ttyUSB0");
    EXPECT_EQ(g_setBriscaCommPort->ReadText(), "COM10");
    EXPECT_EQ(g_setEnableFilePasswords->ReadNumber(), 0);
    EXPECT_EQ(g_setEntryDeleteWithoutQuery->ReadNumber(), 1);
    EXPECT_EQ(g_setPreselectedImportText->ReadText(), "Lumetra");
    EXPECT_EQ(g_setPreselectedImport285->ReadText(), "");
    // The row was not touched, but OK writes it as shown: unticked, so the unmatched Telefon is
    // lost.
    EXPECT_EQ(g_setPreselectedUpload->ReadText(), "");
    EXPECT_EQ(g_setPreselectedDownload->ReadText(), "Brisca");
    EXPECT_EQ(g_setPreselectedNew->ReadText(), "");

    script.On<CSettingsDlg>([&](CSettingsDlg& dlg) {
        // Opens with what OK stored.
        EXPECT_EQ(Get<wxComboBox>(dlg, IDC_SET_LUMETRA_PORT).GetValue(), "/dev/ttyUSB0");
        EXPECT_TRUE(Get<wxCheckBox>(dlg, 1100).GetValue());
        EXPECT_EQ(Get<wxComboBox>(dlg, 1099).GetSelection(), 1);
        // Each change up to Cancel differs from what is stored, such as COM1 against COM10 or a
        // ticked box against 0. A value written by mistake would therefore show in the checks
        // after the command.
        Get<wxComboBox>(dlg, IDC_SET_BRISCA_PORT).SetValue("COM1");
        Get<wxCheckBox>(dlg, IDC_SET_FILE_PASSWORDS).SetValue(true);
        Get<wxCheckBox>(dlg, 1100).SetValue(false);
        Get<wxCheckBox>(dlg, 1118).SetValue(true);
        script.Click(dlg, wxID_CANCEL);
    });
    RunCommand(ID_SETTINGS);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(g_setBriscaCommPort->ReadText(), "COM10");
    EXPECT_EQ(g_setEnableFilePasswords->ReadNumber(), 0);
    EXPECT_EQ(g_setPreselectedImportText->ReadText(), "Lumetra");
    EXPECT_EQ(g_setPreselectedNew->ReadText(), "");
    Finish();
}

} // namespace
} // namespace zorvik
