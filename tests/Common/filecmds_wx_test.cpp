// The file commands through the real windows: the whole program started in this process, the
// commands sent as the menu sends them, and the modal dialogs (family choice, file dialogs,
// message boxes, document information) answered by a script that acts on the open dialog.
#include "Common/commands_wx.h"
#include "Common/familydlg_wx.h"
#include "Common/filecmds_wx.h"
#include "Common/filedlg_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/recentfiles.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface_wx.h"
#include "Common/zorvik_wx.h"
#include "DocVwIF/docinfodlg_wx.h"
#include "DocVwIF/docsettings.h"
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/pbframe_wx.h"
#include "ImportExport/dialconvdlg_wx.h"
#include "ImportExport/folderdlg_wx.h"
#include "Platform/base/dirs.h"
#include "tests/DocVwIF/docfixture.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/generic/filectrlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
// The generic box needs the declarations of wx/msgdlg.h first.
#include <wx/generic/msgdlgg.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {
namespace {

// The dialogs of one command, answered by a script; one that no step expects is cancelled after
// 3 s and fails the test.
class CommandScript : public test::ModalScript {
public:
    CommandScript() : ModalScript(Unexpected::fail, 3000) {}
};

using test::ChooseFile;
using test::PressButton;

// LogIn gives this password to every user it adds, so a test can answer a query for anna's
// password even while bert is logged in.
const char* kPassword = "geheim1";

// Drives one program run after another in the same process: Start feeds the command line to the
// application object and calls OnInit, Run and Enabled send events to the main window, and Stop
// closes it and lets the event loop finish. A test may call Stop and Start itself to see what
// survives a restart; TearDown then ends whichever run is current.
class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZORVIK_SPLASH_MS", "50", 1);
        // LC_ALL and LC_MESSAGES outrank LANG in the locale lookup, so both have to go before LANG
        // can decide the language.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
        // A failed ASSERT leaves SetUp before Start. TearDown still runs, but Stop then finds
        // m_running false and does nothing.
        ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
        // The smallest cost libsodium accepts keeps the password hashing in each login short.
        // TearDown puts the cost back, since it outlives the fixture.
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        dir = test::MakeTempDir("files");
        Start();
    }
    void TearDown() override {
        Stop();
        ResetPasswordHashCost();
    }

    void Start(std::vector<std::string> args = {}) {
        auto& app = App();
        std::vector<char*> argv{const_cast<char*>("ZorvikE")};
        // The strings move into a member because argv below holds plain pointers into them; a
        // local copy would leave those pointers dangling when Start returns.
        m_args = std::move(args);
        // The loop takes references: data() of a copy would point into a string that is gone after
        // the iteration.
        for (std::string& a : m_args)
            argv.push_back(a.data());
        // The closing null pointer is required of an argv but is not counted in argc. With one
        // file name the vector holds three entries and argc is 2.
        argv.push_back(nullptr);
        app.argc = static_cast<int>(argv.size()) - 1;
        app.argv.Init(app.argc, argv.data());
        {
            // A question of the start-up (the login of a start without a user) is cancelled:
            // these tests log their users in themselves.
            test::ModalScript startUp(test::ModalScript::Unexpected::cancel, 500);
            // The ASSERT leaves Start before m_running is set, so a run whose OnInit failed is not
            // closed again by Stop.
            ASSERT_TRUE(app.OnInit());
        }
        m_running = true;
        LogIn("anna");
        // Each start overwrites the stored File New preselection, so a family remembered by an
        // earlier test, or before a restart, does not carry over.
        WriteTextSetting(kPreselectedNew, "");
    }
    // Ends the current run. It may be called twice, as when a test has stopped the program itself
    // and TearDown follows; the second call returns at once.
    void Stop() {
        if (!m_running)
            return;
        m_running = false;
        auto& app = App();
        // The close is only queued here, because the event loop does not turn until OnRun. Closing
        // the main window from inside the loop is what lets OnRun return; true means that the
        // close cannot be vetoed. The lambda's reference stays valid, as OnRun finishes within
        // this function.
        app.CallAfter([&] { app.MainFrame()->Close(true); });
        app.OnRun();
        app.OnExit();
        app.argc = 0;
    }
    static CZorvikApp& App() { return static_cast<CZorvikApp&>(*wxTheApp); }
    // Adds the user, or logs in with the same password when AddNewUser returns false, so the same
    // call works on a first start and after a restart. The ASSERT leaves only LogIn itself, so the
    // caller carries on after a failure.
    static void LogIn(const std::string& name) {
        if (!AddNewUser(name, kPassword)) {
            ASSERT_GE(LoginUser(name, kPassword), 0);
        }
    }
    CFileCommands& Commands() { return *App().FileCommands(); }

    // Sends COMMAND as the menu does while SCRIPT answers the dialogs; every step must have run.
    void Run(uint32_t command, CommandScript& script) {
        wxCommandEvent event(wxEVT_MENU, WxIdFromCommand(command));
        // ProcessEvent returns only when the command's handler does. A modal dialog opened by the
        // handler runs its own event loop inside this call, and the script acts on it there.
        App().MainFrame()->GetEventHandler()->ProcessEvent(event);
        // Pumping goes on after the handler has returned, for dialogs that open later and for one
        // still closing. The next command must not start under a modal dialog.
        EXPECT_TRUE(
            test::PumpEventsUntil([&] { return script.Done() && !test::ModalScript::TopModal(); }));
        EXPECT_TRUE(script.Done()) << "a dialog the script expects did not appear";
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    }
    // For commands that must ask nothing: with no steps in the script, any dialog counts as
    // unexpected and fails the test.
    void Run(uint32_t command) {
        CommandScript none;
        Run(command, none);
    }
    // Asks for the state the way a menu does, by an update event whose result the handlers fill
    // in. If no handler enables the command, the event keeps its initial state, disabled.
    static bool Enabled(uint32_t command) {
        wxUpdateUIEvent event(WxIdFromCommand(command));
        event.SetEventObject(App().MainFrame());
        App().MainFrame()->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }
    // The active document once its frame has come forward.
    static CZorvikDoc* Active() {
        // The result of the wait is not checked. After one second without an active document the
        // cast below yields null, so callers test the pointer.
        test::PumpEventsUntil([] { return ActiveDocument() != nullptr; }, 1000);
        return dynamic_cast<CZorvikDoc*>(ActiveDocument());
    }
    // A new phonebook of FAMILY (preselected, so File New asks nothing) in its window.
    CZorvikDoc* NewPhonebook(const std::string& family) {
        // The setting stays written after this call, so a later File New in the same test takes
        // the same family without asking.
        WriteTextSetting(kPreselectedNew, family);
        Run(ID_FILE_NEW);
        return Active();
    }
    // A new phonebook of FAMILY, saved under NAME in the test directory.
    std::string SavedPhonebook(const std::string& family, const std::string& name,
                               const std::string& entry) {
        CZorvikDoc* doc = NewPhonebook(family);
        // EXPECT instead of ASSERT, because ASSERT can only be used in functions that return void.
        // The empty path returned below tells the caller that it failed.
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return {};
        // The two families have different entry types, so each document must be filled by the
        // helper of its own family.
        if (doc->IsLumetra())
            test::AddLumetra(*doc, entry, "0891234");
        else
            test::AddBrisca(*doc, entry, "0891234");
        const std::string path = dir + "/" + name;
        CommandScript script;
        // NAME must carry the family's extension already; otherwise the one added on saving would
        // make the document's path differ from the path returned here.
        script.On<CFileDlg>(ChooseFile(path));
        Run(ID_FILE_SAVE_AS, script);
        EXPECT_EQ(doc->GetPathName(), path);
        // The document has just been saved, so closing it must not ask. A question would be an
        // unexpected dialog and fail the test.
        Run(ID_FILE_CLOSE);
        return path;
    }

    // Made anew in SetUp, before the program starts, and kept across a Stop and Start within one
    // test, so files saved in one run can be opened in the next.
    std::string dir;

private:
    // Owns the characters that the argv entries point to; it must not change while the program
    // runs.
    std::vector<std::string> m_args;
    // True from a successful OnInit until Stop; guards against closing a run that never started or
    // has already ended.
    bool m_running = false;
};

TEST_F(FileCommandsTest, NewAsksForTheFamilyBriscaFirstAndRemembersTheChoice) {
    // No document is open yet, so the commands that need one are disabled. The same commands are
    // checked again after File New.
    EXPECT_FALSE(Enabled(ID_FILE_SAVE));
    // A telephone can always be read; writing needs a phonebook.
    EXPECT_TRUE(Enabled(ID_READ_TELEPHONE));
    EXPECT_FALSE(Enabled(ID_WRITE_TELEPHONE));
    wxArrayString lines;
    wxString caption;
    CommandScript script;
    script.On<CFamilyChoiceDlg>([&](CFamilyChoiceDlg& dlg) {
        auto* list = dynamic_cast<wxListBox*>(dlg.FindWindow(IDC_FAMILY_LIST));
        auto* remember = dynamic_cast<wxCheckBox*>(dlg.FindWindow(IDC_FAMILY_REMEMBER));
        ASSERT_TRUE(list && remember);
        // The contents are copied out while the dialog is open, since its controls are gone once
        // Run returns.
        lines = list->GetStrings();
        caption = dlg.GetTitle();
        EXPECT_EQ(list->GetSelection(), 0);
        // The second line is chosen because the first is already selected: a Lumetra document then
        // proves that the choice was used and not the default.
        list->SetSelection(1);
        remember->SetValue(true);
        PressButton(dlg, wxID_OK);
    });
    Run(ID_FILE_NEW, script);
    EXPECT_EQ(lines, wxArrayString(2, std::array<wxString, 2>{"Brisca", "Lumetra"}.data()));
    EXPECT_EQ(caption, ResString(61389));
    CZorvikDoc* doc = Active();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsLumetra());
    EXPECT_EQ(doc->GetTitle(), "Lumetra1");
    EXPECT_EQ(PhonebookFrames(doc).size(), 1u);
    EXPECT_TRUE(Enabled(ID_FILE_SAVE));
    EXPECT_TRUE(Enabled(ID_EXPORT_CSV));
    EXPECT_TRUE(Enabled(ID_WRITE_TELEPHONE));
    // What is stored is the family's name, the same text the list shows, not its position in the
    // list.
    EXPECT_EQ(ReadTextSetting(kPreselectedNew), "Lumetra");

    // Remembered: the next New asks nothing.
    Run(ID_FILE_NEW);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(Active()->GetTitle(), "Lumetra2");
    // Two means that the second New made its own document and left the first one open.
    EXPECT_EQ(OpenDocuments().size(), 2u);
}

TEST_F(FileCommandsTest, NewWithAPreselectionTakesThatFamilyAndAnUnknownOneAsks) {
    struct Case {
        const char* preselection;
        bool asks;
        const char* title; // the new document's, empty when none is made
    };
    const Case cases[] = {
        {"Brisca", false, "Brisca1"},
        {"Lumetra", false, "Lumetra1"},
        {"Telefonbuch", true, ""}, // a name of no template: the dialog opens (and is cancelled)
        {"brisca", true, ""},      // compared case-sensitively
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preselection);
        WriteTextSetting(kPreselectedNew, c.preselection);
        // Documents of earlier cases stay open, so each case is measured against the count before
        // it: 0, 1, 2 and 2 for the four cases.
        const size_t before = OpenDocuments().size();
        CommandScript script;
        // Starts as true and is cleared only by the script step, so a false value below proves
        // that the dialog really appeared.
        bool remembered = true;
        if (c.asks)
            script.On<CFamilyChoiceDlg>([&](CFamilyChoiceDlg& dlg) {
                auto* remember = dynamic_cast<wxCheckBox*>(dlg.FindWindow(IDC_FAMILY_REMEMBER));
                // The box is ticked before Cancel, so the unchanged setting below shows that the
                // tick alone stores nothing.
                remember->SetValue(true);
                PressButton(dlg, wxID_CANCEL);
                remembered = false;
            });
        Run(ID_FILE_NEW, script);
        if (*c.title) {
            ASSERT_NE(Active(), nullptr);
            EXPECT_EQ(Active()->GetTitle(), c.title);
            EXPECT_EQ(OpenDocuments().size(), before + 1);
        } else {
            EXPECT_FALSE(remembered);
            EXPECT_EQ(OpenDocuments().size(), before);
            // Cancel stores nothing.
            EXPECT_EQ(ReadTextSetting(kPreselectedNew), c.preselection);
        }
    }
}

TEST_F(FileCommandsTest, ThreeNewBriscaPhonebooksAreNumberedOneTwoThree) {
    std::vector<std::string> titles;
    // None of the three is closed in between, so each new title has to differ from those of the
    // documents still open.
    for (int i = 0; i < 3; ++i) {
        CZorvikDoc* doc = NewPhonebook("Brisca");
        ASSERT_NE(doc, nullptr);
        titles.push_back(doc->GetTitle());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Brisca1", "Brisca2", "Brisca3"}));
}

TEST_F(FileCommandsTest, SaveAsThenCloseAndOpenAgain) {
    CZorvikDoc* doc = NewPhonebook("Brisca");
    ASSERT_NE(doc, nullptr);
    test::AddBrisca(*doc, "Zenker", "0891234");
    test::AddBrisca(*doc, "Adler", "0301234");
    ASSERT_TRUE(doc->IsModified());

    // Save of a new document asks for the name; the template's extension is added.
    wxString initial;
    CommandScript save;
    // ChooseFile also copies the name the dialog offered into initial, which shows that the
    // proposal is made from the title and the extension.
    save.On<CFileDlg>(ChooseFile(dir + "/buero", &initial));
    Run(ID_FILE_SAVE, save);
    EXPECT_EQ(initial, "Brisca1.bpb");
    const std::string path = dir + "/buero.bpb";
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "buero.bpb");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(CBriscaDoc::IsBriscaFile(path));
    // Saving under a new name puts the file at the front of the recent files, as opening one
    // would.
    EXPECT_EQ(Commands().RecentFiles().front(), path);

    // Closing a modified document asks; Cancel keeps it, No drops the change.
    test::AddBrisca(*doc, "Mayer", "");
    CommandScript cancel;
    cancel.OnMessage(wxID_CANCEL);
    Run(ID_FILE_CLOSE, cancel);
    ASSERT_EQ(cancel.messages.size(), 1u);
    EXPECT_NE(cancel.messages[0].Find(WxPath(path)), wxNOT_FOUND) << cancel.messages[0];
    // The document must still be open after Cancel, because the next close works on the same one.
    ASSERT_EQ(OpenDocuments().size(), 1u);
    CommandScript no;
    no.OnMessage(wxID_NO);
    Run(ID_FILE_CLOSE, no);
    EXPECT_TRUE(OpenDocuments().empty());
    EXPECT_EQ(ActiveDocument(), nullptr);
    EXPECT_FALSE(Enabled(ID_FILE_CLOSE));

    // Open through the dialog: the file's own family, its two saved entries in name order.
    CommandScript open;
    open.On<CFileDlg>(ChooseFile(path));
    Run(ID_FILE_OPEN, open);
    CZorvikDoc* reopened = Active();
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->IsLumetra());
    // Zenker was added before Adler, so this order shows the sorting. Mayer is missing because the
    // change was dropped with No.
    EXPECT_EQ(test::Names(*reopened), (std::vector<std::string>{"Adler", "Zenker"}));
    EXPECT_FALSE(reopened->IsModified());

    // Opened again: the open document comes forward, no second one.
    ASSERT_NE(NewPhonebook("Lumetra"), reopened);
    CommandScript again;
    again.On<CFileDlg>(ChooseFile(path));
    Run(ID_FILE_OPEN, again);
    // The Lumetra document and the reopened one; a third would mean that the file had been loaded
    // twice.
    EXPECT_EQ(OpenDocuments().size(), 2u);
    EXPECT_TRUE(test::PumpEventsUntil([&] { return ActiveDocument() == reopened; }, 2000));
}

TEST_F(FileCommandsTest, APhonebookOfAnotherUserOpensOnlyWithTheOwnersPassword) {
    const std::string path = SavedPhonebook("Brisca", "anna.bpb", "Huber");
    ASSERT_FALSE(path.empty());
    // Bert becomes the current user after anna has saved the file, so its owner and the user who
    // opens it differ.
    LogIn("bert");

    // A password query that answers from a list, in place of the password dialog.
    class CPasswordUi : public CWxUserInterface {
    public:
        // Taken from the front, one for each query. An empty list answers false, which stands for
        // cancelling the password dialog.
        std::deque<std::string> answers;
        std::vector<std::string> askedFor;
        bool AskPassword(const std::string& user, std::string& password) override {
            askedFor.push_back(user);
            if (answers.empty())
                return false;
            password = answers.front();
            answers.pop_front();
            return true;
        }
    } ui;
    CUserInterface* installed = &UserInterface();
    SetUserInterface(&ui);

    // Cancelled: refused with 61249.
    CommandScript refused;
    refused.On<CFileDlg>(ChooseFile(path)).OnMessage(wxID_OK);
    Run(ID_FILE_OPEN, refused);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0], ResString(61249));
    EXPECT_TRUE(OpenDocuments().empty());
    // One query, naming the owner of the file and not bert, who is logged in.
    EXPECT_EQ(ui.askedFor, std::vector<std::string>{"anna"});

    // A wrong password is told (61232) and asked again; the owner's opens it.
    ui.answers = {"falsch", kPassword};
    CommandScript opened;
    opened.On<CFileDlg>(ChooseFile(path)).OnMessage(wxID_OK);
    Run(ID_FILE_OPEN, opened);
    ASSERT_EQ(opened.messages.size(), 1u);
    EXPECT_EQ(opened.messages[0], ResString(61232));
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(test::Names(*Active()), std::vector<std::string>{"Huber"});
    // Opening with the owner's password does not make bert the owner.
    EXPECT_EQ(Active()->GetOwner().GetName(), "anna");
    SetUserInterface(installed);
}

TEST_F(FileCommandsTest, RecentFilesKeepFourAndDropOneThatCannotBeOpened) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back(dir + "/book" + std::to_string(i) + ".bpb");
        // The files need not be real phonebooks, since this test only lists them and never opens
        // one that exists.
        ASSERT_TRUE(test::WriteFile(paths.back(), "x"));
        Commands().AddRecentFile(paths.back());
    }
    // Newest first: after five additions the list holds book5, book4, book3 and book2, and book1
    // has fallen out.
    const std::vector<std::string> expected{paths[4], paths[3], paths[2], paths[1]};
    EXPECT_EQ(Commands().RecentFiles(), expected);
    // The live list and the stored one are compared separately, as each change must reach both.
    EXPECT_EQ(LoadRecentFiles(), expected);
    wxMenuBar* bar = App().MainFrame()->GetMenuBar();
    for (size_t i = 0; i < 4; ++i) {
        wxMenuItem* item = bar->FindItem(WxIdFromCommand(ID_FILE_MRU_FILE1 + uint32_t(i)));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_NE(item->GetItemLabel().Find(WxPath(expected[i])), wxNOT_FOUND) << i;
        EXPECT_TRUE(Enabled(ID_FILE_MRU_FILE1 + uint32_t(i)));
    }

    // The second entry is gone from the disk: the framework's message, and it leaves the list.
    ASSERT_EQ(::unlink(paths[3].c_str()), 0);
    CommandScript missing;
    missing.OnMessage(wxID_OK);
    // The command ids of the entries are consecutive, so the first id plus 1 is the second entry,
    // book4, whose file was just removed.
    Run(ID_FILE_MRU_FILE1 + 1, missing);
    ASSERT_EQ(missing.messages.size(), 1u);
    wxString cannotOpen = ResString(61609);
    cannotOpen.Replace("%s", WxPath(paths[3]));
    EXPECT_EQ(missing.messages[0], cannotOpen);
    const std::vector<std::string> left{paths[4], paths[2], paths[1]};
    EXPECT_EQ(Commands().RecentFiles(), left);
    EXPECT_EQ(LoadRecentFiles(), left);
    // With three files left the fourth menu item must be removed, not merely left blank or grey.
    EXPECT_EQ(bar->FindItem(WxIdFromCommand(ID_FILE_MRU_FILE1 + 3)), nullptr);
    EXPECT_FALSE(Enabled(ID_FILE_MRU_FILE1 + 3));

    // The next start shows the same list.
    Stop();
    Start();
    EXPECT_EQ(Commands().RecentFiles(), left);
}

TEST_F(FileCommandsTest, AFileNamedOnTheCommandLineOpensAfterStartUp) {
    // The file has to be made while the first run is still going, because saving uses the running
    // program's windows.
    const std::string path = SavedPhonebook("Lumetra", "kommandozeile.lpb", "Weber");
    ASSERT_FALSE(path.empty());
    Stop();
    // The command line as a file manager gives it, relative to the working directory.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    Start({"kommandozeile.lpb"});
    CZorvikDoc* doc = Active();
    ASSERT_NE(doc, nullptr);
    // The argument was a bare file name, so the equality shows that the document keeps the full
    // path, which stays valid when the working directory changes.
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_TRUE(doc->IsLumetra());
    EXPECT_EQ(test::Names(*doc), std::vector<std::string>{"Weber"});
    // The working directory belongs to the whole process, so it is set back for the tests that
    // follow.
    ASSERT_EQ(::chdir(test::TestRoot().c_str()), 0);
}

TEST_F(FileCommandsTest, CsvExportWritesTheFileAndSaysSo) {
    auto* doc = dynamic_cast<CLumetraDoc*>(NewPhonebook("Lumetra"));
    ASSERT_NE(doc, nullptr);
    // The quotes in the name test the escaping: in the CSV each is doubled and the field is
    // enclosed in quotes, giving "Schmid ""Bau""" in the row checked below.
    test::AddLumetra(*doc, "Schmid \"Bau\"", "0891234");
    const std::string path = dir + "/export.csv";
    wxString initial;
    CommandScript script;
    script.On<CFileDlg>(ChooseFile(path, &initial)).OnMessage(wxID_OK);
    Run(ID_EXPORT_CSV, script);
    EXPECT_EQ(initial, "enbdata.csv");
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], ResString(61314));
    const std::string csv = test::ReadFile(path);
    EXPECT_EQ(csv, doc->FormatCsv());
    EXPECT_NE(csv.find("\"Schmid \"\"Bau\"\"\",,\"0891234\",,,,,,,,1,0\r\n"), std::string::npos)
        << csv;

    // An existing file is replaced only after a Yes.
    ASSERT_TRUE(test::WriteFile(path, "alt"));
    CommandScript keep;
    // After the No a file dialog is on top again for another choice, so the script needs a third
    // step to cancel it.
    keep.On<CFileDlg>(ChooseFile(path)).OnMessage(wxID_NO).On<CFileDlg>([](CFileDlg& dlg) {
        PressButton(dlg, wxID_CANCEL);
    });
    Run(ID_EXPORT_CSV, keep);
    EXPECT_EQ(test::ReadFile(path), "alt");
}

TEST_F(FileCommandsTest, TheContactFolderDialogsDialButtonOpensTheDialNumberDialog) {
    const std::string store = dir + "/kontakte";
    ASSERT_EQ(::mkdir(store.c_str(), 0700), 0);
    setenv("ZORVIK_CONTACTS", store.c_str(), 1);
    CommandScript script;
    // The steps capture the script by reference to use its Click and End; it outlives them because
    // Run returns first. The dial dialog opens over the folder dialog, and once it is cancelled
    // the folder dialog is on top again for the last step.
    script
        .On<CContactFolderDlg>(
            [&](CContactFolderDlg& dlg) { script.Click(dlg, IDC_FOLDER_DIAL_SETTINGS); })
        .On<CDialConvDlg>([&](CDialConvDlg& dlg) { script.End(dlg, wxID_CANCEL); })
        .On<CContactFolderDlg>([&](CContactFolderDlg& dlg) { script.End(dlg, wxID_CANCEL); });
    Run(ID_IMPORT_OUTLOOK, script);
    unsetenv("ZORVIK_CONTACTS");
}

TEST_F(FileCommandsTest, DocumentInformationShowsTheDocumentsValues) {
    CZorvikDoc* doc = NewPhonebook("Brisca");
    ASSERT_NE(doc, nullptr);
    test::AddBrisca(*doc, "Adler", "");
    test::AddBrisca(*doc, "Berger", "");
    std::map<int, wxString> shown;
    CommandScript script;
    script.On<CDocInfoDlg>([&](CDocInfoDlg& dlg) {
        // The labels are read into the map while the dialog exists and compared after Run, when
        // the document can still be asked for the expected values.
        for (int id : {IDC_INFO_TITLE, IDC_INFO_OWNER, IDC_INFO_COUNT, IDC_INFO_DEVICE_TYPE,
                       IDC_INFO_LANGUAGE, IDC_INFO_DATE, IDC_INFO_TIME, IDC_INFO_PROTECTION}) {
            auto* label = dynamic_cast<wxStaticText*>(dlg.FindWindow(id));
            ASSERT_NE(label, nullptr) << id;
            shown[id] = label->GetLabel();
        }
        EXPECT_NE(dlg.FindWindow(9), nullptr) << "help button";
        PressButton(dlg, wxID_OK);
    });
    Run(ID_DOCUMENT_INFO, script);
    EXPECT_EQ(shown[IDC_INFO_TITLE], "Brisca1");
    EXPECT_EQ(shown[IDC_INFO_OWNER], "anna");
    EXPECT_EQ(shown[IDC_INFO_COUNT], "2");
    EXPECT_EQ(shown[IDC_INFO_DEVICE_TYPE], ResString(61298)); // a new Brisca phonebook: type 'D'
    // The document's texts are in code page 1252, so they are converted before the comparison with
    // the label.
    EXPECT_EQ(shown[IDC_INFO_LANGUAGE], FromCp1252(doc->GetDocumentInfo().languageName));
    EXPECT_EQ(shown[IDC_INFO_DATE], FromCp1252(doc->GetCreatedDate()));
    EXPECT_EQ(shown[IDC_INFO_TIME], FromCp1252(doc->GetCreatedTime()));
    EXPECT_EQ(shown[IDC_INFO_DATE].length(), 8u);
    // A new document's owner record is not protected until it is saved.
    EXPECT_EQ(shown[IDC_INFO_PROTECTION], ResString(61311));
}

// The parameter is the file name of a language library.
class FileDialogsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FileDialogsTest, BothLanguageFilesCarryTheDialogsWithTheirControls) {
    ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), GetParam())));
    // The resource is loaded into a plain wxDialog, so what is found comes from the language file
    // and not from code of the dialog classes.
    wxDialog family;
    ASSERT_TRUE(LoadDialogResource(&family, nullptr, IDD_FAMILY_CHOICE));
    EXPECT_NE(dynamic_cast<wxListBox*>(family.FindWindow(IDC_FAMILY_LIST)), nullptr);
    EXPECT_NE(dynamic_cast<wxCheckBox*>(family.FindWindow(IDC_FAMILY_REMEMBER)), nullptr);
    EXPECT_NE(family.FindWindow(9), nullptr);
    wxDialog info;
    ASSERT_TRUE(LoadDialogResource(&info, nullptr, IDD_DOCUMENT_INFO));
    for (int id : {IDC_INFO_TITLE, IDC_INFO_OWNER, IDC_INFO_COUNT, IDC_INFO_DEVICE_TYPE,
                   IDC_INFO_LANGUAGE, IDC_INFO_DATE, IDC_INFO_TIME, IDC_INFO_PROTECTION})
        EXPECT_NE(dynamic_cast<wxStaticText*>(info.FindWindow(id)), nullptr) << id;
    EXPECT_NE(info.FindWindow(9), nullptr);
    for (uint32_t id : {61600u, 61602u, 61603u, 61604u, 61605u, 61606u, 61607u, 61608u, 61609u,
                        61610u, 61611u, 61612u, 61613u, 61614u})
        EXPECT_FALSE(ResString(id).empty()) << id;
}

// The test names are the first seven characters of the file names, so the two files must already
// differ within those; gtest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(BothFiles, FileDialogsTest,
                         ::testing::Values(kLanguageFileEnglish, kLanguageFileGerman),
                         [](const auto& info) { return std::string(info.param).substr(0, 7); });

} // namespace
} // namespace zorvik
