// The export windows through the real dialogs: the text export with its configuration panel, the
// Plainvox export with its language box, the vCard export, their enabling, a cancelled or failed
// save, and the dial-number dialog with its sample conversion.
#include "Common/help_wx.h"
#include "Common/settings.h"
#include "DocVwIF/docwindows_wx.h"
#include "ImportExport/dialconvdlg_wx.h"
#include "ImportExport/exportcmds_wx.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/plainvoxdlg_wx.h"
#include "ImportExport/textfiledlg_wx.h"
#include "ImportExport/vcardexport.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/stattext.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zorvik {
namespace {

using test::ChooseFile;
using test::FileNameBox;
using test::PressButton;

// The tests share one pattern: queue on script a handler for each expected dialog, send the
// command, let the event loop run until the script is done, then compare the files in dir or the
// stored settings with literal text. Handlers must be queued before the command, since they run
// while the modal dialog is open. They capture the test's locals by reference, so a test has to
// wait for the script before those locals go out of scope.
class ExportWindowTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        BindExportCommands(main);
        // Every test starts from the default configurations and settings.
        IEConfigSet().LoadFrom(std::string());
        // The expected texts below rest on these values. The Plainvox test starts from language 0,
        // and the dial tests start with the conversion off, country 49, area 89, own number 9999,
        // outside-line prefix 0, international prefix 00 and national prefix 0.
        g_setPlainvoxExportEnglish->WriteNumber(0);
        g_setDialConvActive->WriteNumber(0);
        g_setDialConvCountryCode->WriteText("49");
        g_setDialConvAreaCode->WriteText("89");
        g_setDialConvSubscrNum->WriteText("9999");
        g_setDialConvPbxOut->WriteText("0");
        g_setDialConvIntlPrefix->WriteText("00");
        g_setDialConvNatlPrefix->WriteText("0");
    }
    // Sends COMMAND and waits until the script has answered every dialog.
    void Export(uint32_t command) {
        Command(command);
        // EXPECT lets the test go on after a timeout, so the later file and setting checks still
        // report what was reached.
        EXPECT_TRUE(test::PumpEventsUntil([this] { return script.Done(); }));
    }
    // Bare names in a set make two snapshots comparable whatever order the directory is read in.
    // Subdirectories are listed but not entered, and a file rewritten under its old name makes no
    // difference.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    // Selects the entry of CHOICE whose item data is VALUE, as the user's pick does.
    static void Pick(wxDialog& dlg, int id, int value) {
        // The cast yields null both for a missing control and for one of another type, so one
        // check covers both. A failed ASSERT leaves this helper, not the test that called it.
        auto* choice = dynamic_cast<wxChoice*>(dlg.FindWindow(id));
        ASSERT_NE(choice, nullptr) << id;
        for (unsigned i = 0; i < choice->GetCount(); ++i) {
            // The item data holds the number itself in the pointer, not an address. Without a
            // match the old selection stays and the event below still goes out.
            if (reinterpret_cast<intptr_t>(choice->GetClientData(i)) == value)
                choice->SetSelection(static_cast<int>(i));
        }
        // SetSelection changes the control without sending an event, so the dialog would not
        // notice the pick. The event is therefore built by hand with the control as its source.
        wxCommandEvent e(wxEVT_CHOICE, id);
        e.SetEventObject(choice);
        e.SetInt(choice->GetSelection());
        choice->ProcessWindowEvent(e);
    }
    // Ticks or clears check box ID, as the user's click does.
    static void Tick(wxDialog& dlg, int id, bool on) {
        auto* box = dynamic_cast<wxCheckBox*>(dlg.FindWindow(id));
        ASSERT_NE(box, nullptr) << id;
        // SetValue sends no event either; without the one below the dialog would not enable or
        // disable the fields that depend on the box.
        box->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, id);
        e.SetEventObject(box);
        e.SetInt(on);
        box->ProcessWindowEvent(e);
    }
    // A missing control counts as not enabled, so a true result also proves that the control
    // exists.
    static bool Enabled(wxDialog& dlg, int id) {
        wxWindow* w = dlg.FindWindow(id);
        return w && w->IsEnabled();
    }
};

TEST_F(ExportWindowTest, TextExportWritesTheBriscaConfigurationsFile) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Adler", "Berger"});
    ASSERT_NE(doc, nullptr);
    const std::string path = dir + "/adressen.txt";
    wxString initial;
    script.On<CTextFileDlg>([&](CTextFileDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), ResString(61320));
        auto* separator = dynamic_cast<wxChoice*>(dlg.FindWindow(IDC_TEXT_SEPARATOR));
        ASSERT_NE(separator, nullptr);
        EXPECT_EQ(separator->GetStringSelection(), ResString(60407)); // comma
        EXPECT_TRUE(Enabled(dlg, IDC_TEXT_SEPARATOR));
        EXPECT_FALSE(Enabled(dlg, IDC_TEXT_EVALUATE_HEADER)) << "no title line";
        // The import's settings are not the export's.
        for (int id : {IDC_DIAL_ACTIVE, IDC_DIAL_AREA_CODE, IDC_TEXT_DIAG_ERRORS})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        // ChooseFile returns a handler, which is called here at once. It runs last because it
        // completes the dialog, after which the controls can no longer be checked.
        ChooseFile(path, &initial)(dlg);
    });
    Export(ID_EXPORT_TEXT);
    EXPECT_EQ(initial, "1"); // the document's file name without ".pb"
    // With two names the first gets 200 and the second 100. Each line ends after the number, so
    // the empty text columns leave no trailing commas.
    EXPECT_EQ(test::ReadFile(path), "\"Adler\",\"200\"\r\n\"Berger\",\"100\"\r\n");
}

TEST_F(ExportWindowTest, ThePanelsHelpButtonShowsTheTextFileTopic) {
    ShowNew(Brisca(), {"Adler"});
    std::vector<int> topics;
    AppHelp().SetBookPath(JoinPath(ProgramDirectory(), "ManualCE.htb"));
    AppHelp().SetObserver([&](const HelpRequest& r) { topics.push_back(r.topic); });
    script.On<CTextFileDlg>([&](CTextFileDlg& dlg) {
        // Over a modal dialog the help window holds its own modal loop until it is closed.
        wxTheApp->CallAfter([] {
            wxHtmlHelpController* help = AppHelp().Controller();
            ASSERT_TRUE(help && help->GetFrame());
            help->GetFrame()->Close();
        });
        // This call returns after the help window is closed, because the help window runs its own
        // loop inside it. The closing function must be queued before the press, or nothing would
        // end that loop.
        PressButton(dlg, IDC_TEXT_HELP);
        script.End(dlg, wxID_CANCEL);
    });
    Export(ID_EXPORT_TEXT);
    // The observer holds a reference to the local topics, so it is removed before the test
    // returns.
    AppHelp().SetObserver(nullptr);
    CloseAppHelp();
    EXPECT_EQ(topics, std::vector<int>{kHelpTopicTextFile});
}

TEST_F(ExportWindowTest, ChangesInThePanelApplyToTheExportAndStay) {
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Adler"});
    ASSERT_NE(doc, nullptr);
    const std::string path = dir + "/lumetra.txt";
    script.On<CTextFileDlg>([&](CTextFileDlg& dlg) {
        Pick(dlg, IDC_TEXT_SEPARATOR, 2); // semicolon
        Pick(dlg, IDC_TEXT_LINE_END, 1);  // LF
        ChooseFile(path)(dlg);
    });
    Export(ID_EXPORT_TEXT);
    // Both picks show in one line: the semicolon replaces the comma and a bare LF replaces CR LF.
    EXPECT_EQ(test::ReadFile(path), "\"Adler\";\"100\"\n");
    // A cancelled dialog keeps what was changed in it.
    script.On<CTextFileDlg>([&](CTextFileDlg& dlg) {
        Pick(dlg, IDC_TEXT_SEPARATOR, 0); // tab
        PressButton(dlg, wxID_CANCEL);
    });
    Export(ID_EXPORT_TEXT);
    ASSERT_NE(IEConfigSet().Record(kConfigLumetra), nullptr);
    // Tab has index 0. The first dialog left 2 here, so a 0 proves that the change made before
    // Cancel was kept.
    EXPECT_EQ(IEConfigSet().Record(kConfigLumetra)->separator, 0);
    EXPECT_EQ(IEConfigSet().Record(kConfigBrisca)->separator, 3) << "only the Lumetra one";
}

TEST_F(ExportWindowTest, PlainvoxExportWritesTheChosenLanguagesTitles) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Adler", "Berger"});
    ASSERT_NE(doc, nullptr);
    const std::string entries = "\"Adler\";\"200\"\r\n\"Berger\";\"100\"\r\n";
    struct Case {
        int pick; // entry of box 1077: 0 German, 1 English
        const char* titles;
        int stored;
    } cases[] = {
        {1, "\"Name\";\"Phone\";\"Info 1\";\"Info 2\";\"Info 3\"\r\n", 1},
        {0, "\"Name\";\"Telefon\";\"Info 1\";\"Info 2\";\"Info 3\"\r\n", 0},
    };
    // English runs first because the stored language starts at 0. The first round thus has to
    // change it to 1 and the second back to 0, which tests both directions.
    for (const Case& c : cases) {
        const std::string path = dir + "/plainvox" + std::to_string(c.pick) + ".csv";
        script.On<CPlainvoxFileDlg>([&](CPlainvoxFileDlg& dlg) {
            EXPECT_EQ(dlg.GetTitle(), ResString(IDS_PLAINVOX_CAPTION));
            auto* box = dynamic_cast<wxChoice*>(dlg.FindWindow(IDC_PLAINVOX_LANGUAGE));
            ASSERT_NE(box, nullptr);
            // It opens with the stored language.
            EXPECT_EQ(box->GetSelection(), g_setPlainvoxExportEnglish->ReadNumber() ? 1 : 0);
            box->SetSelection(c.pick);
            wxCommandEvent e(wxEVT_CHOICE, IDC_PLAINVOX_LANGUAGE);
            e.SetEventObject(box);
            box->ProcessWindowEvent(e);
            ChooseFile(path)(dlg);
        });
        Export(ID_EXPORT_PLAINVOX);
        // Each round writes its own file, plainvox1.csv and then plainvox0.csv, so the second
        // cannot pass on the first one's content.
        EXPECT_EQ(test::ReadFile(path), c.titles + entries) << c.pick;
        EXPECT_EQ(g_setPlainvoxExportEnglish->ReadNumber(), c.stored);
    }
}

TEST_F(ExportWindowTest, VCardExportWritesTheEnginesContactsWithItsExtension) {
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Adler", "Berger"});
    ASSERT_NE(doc, nullptr);
    wxString initial;
    script.On<CFileDlg>(ChooseFile(dir + "/kontakte", &initial));
    // The path is given without an extension; the file is read below as kontakte.vcf, so the
    // export has to add it.
    Export(ID_EXPORT_VCARD);
    EXPECT_EQ(initial, "1.vcf");
    const std::string expected = dir + "/expected.vcf";
    // A direct call on the same document supplies the reference, so the comparison covers the way
    // through the dialog and not the vCard format itself.
    ASSERT_TRUE(ExportVCard(*doc, expected, false));
    const std::string written = test::ReadFile(dir + "/kontakte.vcf");
    EXPECT_EQ(written, test::ReadFile(expected));
    // Equality alone would also hold for two empty files; this makes sure that a contact was
    // really written.
    EXPECT_NE(written.find("FN:Berger\r\n"), std::string::npos) << written;
}

TEST_F(ExportWindowTest, ACancelledSaveWritesNothing) {
    ShowNew(Brisca(), {"Adler"});
    const std::set<std::string> before = Files();
    script.On<CTextFileDlg>([](CTextFileDlg& dlg) { PressButton(dlg, wxID_CANCEL); })
        .On<CPlainvoxFileDlg>([](CPlainvoxFileDlg& dlg) { PressButton(dlg, wxID_CANCEL); })
        .On<CFileDlg>([](CFileDlg& dlg) { PressButton(dlg, wxID_CANCEL); });
    // The commands go out in the order of the three handlers, and one wait afterwards covers them
    // all.
    for (uint32_t command : {ID_EXPORT_TEXT, ID_EXPORT_PLAINVOX, ID_EXPORT_VCARD})
        Command(command);
    EXPECT_TRUE(test::PumpEventsUntil([this] { return script.Done(); }));
    EXPECT_EQ(Files(), before);
}

TEST_F(ExportWindowTest, AFileThatCannotBeWrittenShowsTheSystemsReason) {
    ShowNew(Brisca(), {"Adler"});
    // The folder fehlt does not exist, so opening the file fails with ENOENT. The expected message
    // comes from strerror, not from fixed words, and so follows the platform's text.
    const std::string path = dir + "/fehlt/adressen.txt";
    script.On<CTextFileDlg>(ChooseFile(path)).OnMessage(wxID_OK);
    Export(ID_EXPORT_TEXT);
    script.On<CFileDlg>(ChooseFile(dir + "/fehlt/k.vcf")).OnMessage(wxID_OK);
    Export(ID_EXPORT_VCARD);
    // One message for each of the two exports; an extra or a missing box ends the test before the
    // texts are compared.
    ASSERT_EQ(script.messages.size(), 2u);
    for (const wxString& m : script.messages)
        EXPECT_EQ(m, wxString(std::strerror(ENOENT)));
    // The export must not create the missing folder on its own.
    EXPECT_FALSE(std::filesystem::exists(dir + "/fehlt"));
}

TEST_F(ExportWindowTest, EachExportIsEnabledWhereItApplies) {
    struct Case {
        const char* family;
        bool text, plainvox, vcard;
    } cases[] = {{"none", false, false, false},
                 {"Brisca", true, true, true},
                 {"Lumetra", true, false, true}};
    // The case without a document has to come first, because the loop closes none of the documents
    // it opens.
    for (const Case& c : cases) {
        CZorvikDoc* doc = nullptr;
        if (std::string(c.family) == "Brisca")
            doc = ShowNew(Brisca(), {"Adler"});
        else if (std::string(c.family) == "Lumetra")
            doc = ShowNew(Lumetra(), {"Adler"});
        // The enabling depends on the active document, and activation may arrive later through the
        // event loop. In the first case doc is null, which stands for no active document.
        EXPECT_TRUE(test::PumpEventsUntil([&] { return ActiveDocument() == doc; }, 2000));
        EXPECT_EQ(UpdateState(ID_EXPORT_TEXT).first, c.text) << c.family;
        EXPECT_EQ(UpdateState(ID_EXPORT_PLAINVOX).first, c.plainvox) << c.family;
        EXPECT_EQ(UpdateState(ID_EXPORT_VCARD).first, c.vcard) << c.family;
    }
}

TEST_F(ExportWindowTest, DialDialogConvertsTheSampleAndStoresOnlyWhenTicked) {
    struct Case {
        const char* number;
        wxString shown;
    } cases[] = {
        {"+49 (89) 12345", "012345"},
        {"+49 (30) 1234-56", "00301234-56"},
        {"+43 (1) 5555", "0004315555"},
        {"+49 (89) 9999-123", "-123"},
        {"089 12345", ResString(IDS_DIAL_SAMPLE_NOT_CANONICAL)},
        {"+49 (89) 12x", ResString(IDS_DIAL_SAMPLE_BAD_CHARACTER)},
    };
    script.On<CDialConvDlg>([&](CDialConvDlg& dlg) {
        auto* result = dynamic_cast<wxStaticText*>(dlg.FindWindow(IDC_DIAL_SAMPLE_RESULT));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(test::ModalScript::Text(dlg, IDC_DIAL_AREA_CODE), "89");
        EXPECT_FALSE(Enabled(dlg, IDC_DIAL_AREA_CODE)) << "the conversion is off";
        // The conversion is still off here, yet the sample is converted. With area 89, the first
        // number becomes 0 + 12345, the second 0 + 0 + 30 + 1234-56, and the third 0 + 00 + 43 + 1
        // + 5555. The fourth is the own number 9999, so just its extension -123 remains.
        for (const Case& c : cases) {
            test::ModalScript::Type(dlg, IDC_DIAL_SAMPLE, c.number);
            EXPECT_EQ(result->GetLabel(), c.shown) << c.number;
        }
        // The sample follows the values being edited.
        Tick(dlg, IDC_DIAL_ACTIVE, true);
        EXPECT_TRUE(Enabled(dlg, IDC_DIAL_AREA_CODE));
        test::ModalScript::Type(dlg, IDC_DIAL_SAMPLE, "+49 (30) 1234");
        // With area 89 the sample would read 00301234. Once the area is 30 the number is local and
        // becomes 0 + 1234, without the sample being typed again.
        test::ModalScript::Type(dlg, IDC_DIAL_AREA_CODE, "30");
        EXPECT_EQ(result->GetLabel(), "01234");
        PressButton(dlg, wxID_OK);
    });
    RunDialConvDialog(main);
    EXPECT_EQ(g_setDialConvActive->ReadNumber(), 1);
    EXPECT_EQ(g_setDialConvAreaCode->ReadText(), "30");

    // Cleared: only the box is stored, the values stay.
    script.On<CDialConvDlg>([&](CDialConvDlg& dlg) {
        EXPECT_EQ(test::ModalScript::Text(dlg, IDC_DIAL_AREA_CODE), "30");
        Tick(dlg, IDC_DIAL_ACTIVE, false);
        // The 40 is typed after the box was cleared, so OK has to drop it and leave the stored 30.
        test::ModalScript::Type(dlg, IDC_DIAL_AREA_CODE, "40");
        PressButton(dlg, wxID_OK);
    });
    RunDialConvDialog(main);
    EXPECT_EQ(g_setDialConvActive->ReadNumber(), 0);
    EXPECT_EQ(g_setDialConvAreaCode->ReadText(), "30");
}

TEST_F(ExportWindowTest, TheTextImportsPanelStoresTheDialConversionOnOk) {
    const std::string path = dir + "/import.txt";
    ASSERT_TRUE(test::WriteFile(path, "\"Adler\",\"200\"\r\n"));
    script.On<CTextFileDlg>([&](CTextFileDlg& dlg) {
        EXPECT_FALSE(Enabled(dlg, IDC_DIAL_AREA_CODE)) << "the conversion is off";
        Tick(dlg, IDC_DIAL_ACTIVE, true);
        EXPECT_TRUE(Enabled(dlg, IDC_DIAL_AREA_CODE));
        test::ModalScript::Type(dlg, IDC_DIAL_AREA_CODE, "30");
        // The dial fields are filled in before the file is chosen, because choosing it ends the
        // dialog with OK.
        ChooseFile(path)(dlg);
    });
    TextFileChoice choice;
    // In open mode the panel offers the dial fields that the export disables. The dialog hands
    // back the path in choice, and the settings are already stored when it returns.
    EXPECT_TRUE(RunTextFileDialog(main, CFileDlg::kOpen, std::string(), false, choice));
    EXPECT_EQ(choice.path, path);
    EXPECT_EQ(g_setDialConvActive->ReadNumber(), 1);
    EXPECT_EQ(g_setDialConvAreaCode->ReadText(), "30");
}

} // namespace
} // namespace zorvik
