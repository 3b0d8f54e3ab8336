/*
 * Checks the menus, toolbar and dialogs of the language files, the main window, the message box
 * mapping, and the program's run from start to exit. A language file has to be loaded before
 * menus, bitmaps or dialogs are asked for. Creating the main window runs a modal start screen, so
 * whatever should happen during it is queued with CallAfter beforehand. The exit tests call
 * OnInit, OnRun and OnExit on the application object in that order and then read the log to see
 * which steps took place.
 */
#include "Common/aboutdlg_wx.h"
#include "Common/commands_wx.h"
#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface_wx.h"
#include "Common/userdlg_wx.h"
#include "Common/zorvik_wx.h"
#include "Platform/base/dirs.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

bool LoadLanguage(const char* file) {
    return LoadLanguageLibrary(JoinPath(ProgramDirectory(), file));
}

// The parameter is the file name. Each test loads its file itself, since an earlier test may have
// left the other language in use.
class LanguageFileTest : public ::testing::TestWithParam<const char*> {};

// The commands that only the text pad's menu (7) carries.
const std::set<uint32_t> kTextPadCommands{ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                                          ID_EDIT_SELECT_ALL};

TEST_P(LanguageFileTest, MenuHoldsEveryCommandOfTheTable) {
    ASSERT_TRUE(LoadLanguage(GetParam()));
    // A menu bar that is not attached to a frame has no owner in wx, so the test holds and deletes
    // it.
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(IDR_MAINFRAME));
    ASSERT_TRUE(bar);
    std::unique_ptr<wxMenuBar> textPad(LoadMenuBarResource(IDR_LUMETRATYPE));
    ASSERT_TRUE(textPad);
    std::set<int> ids;
    for (const CommandEntry& c : Commands()) {
        EXPECT_GT(c.wxId, 0) << c.command;
        // The ids must lie between 1 and 0x7FFE; the next line also requires each to be unique, as
        // insert reports false for a repeated one.
        EXPECT_LT(c.wxId, 0x7FFF) << c.command;
        EXPECT_TRUE(ids.insert(c.wxId).second) << "wx id used twice: " << c.wxId;
        wxMenuItem* item = bar->FindItem(c.wxId);
        // Such a command must be missing from the main menu. The item is then taken from the text
        // pad's menu, so the checks below apply to it as well.
        if (kTextPadCommands.count(c.command)) {
            EXPECT_EQ(item, nullptr) << "a text pad command in menu 2: " << c.command;
            item = textPad->FindItem(c.wxId);
        }
        // The recent-file list adds its further entries itself.
        if (c.command > ID_FILE_MRU_FILE1 && c.command <= ID_FILE_MRU_LAST) {
            // The first recent-file entry, ID_FILE_MRU_FILE1, is not skipped: it must stand in the
            // menu like any other command. Only those after it, up to ID_FILE_MRU_LAST, must be
            // absent.
            EXPECT_EQ(item, nullptr) << c.command;
            continue;
        }
        ASSERT_NE(item, nullptr) << "command not in menu 2 (or 7): " << c.command;
        EXPECT_EQ(item->IsEnabled(), c.available) << c.command;
        EXPECT_EQ(item->IsCheckable(), c.checkable) << c.command;
        EXPECT_FALSE(item->GetHelp().empty()) << "no prompt for " << c.command;
    }
}

// The text pad's menu: File Close, Save, Save As; Edit Cut, Copy, Paste, Select All; Help as the
// main menu has it.
TEST_P(LanguageFileTest, TextPadMenuHoldsTheCommandsOfAText) {
    ASSERT_TRUE(LoadLanguage(GetParam()));
    std::unique_ptr<wxMenuBar> main(LoadMenuBarResource(IDR_MAINFRAME));
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(IDR_LUMETRATYPE));
    ASSERT_TRUE(main && bar);
    // One inner list for each menu, in menu order and without separators. The comparison of
    // vectors below checks the order as well as the set of commands.
    const std::vector<std::vector<uint32_t>> expected{
        {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS},
        {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL},
        {ID_HELP_INDEX, ID_HELP, ID_APP_ABOUT}};
    // An assert, because the loop and the title checks use these menu positions as indices.
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (size_t m = 0; m < expected.size(); ++m) {
        std::vector<uint32_t> commands;
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            const CommandEntry* entry = FindCommandByWxId(item->GetId());
            ASSERT_NE(entry, nullptr) << item->GetId();
            commands.push_back(entry->command);
            EXPECT_TRUE(item->IsEnabled()) << entry->command;
        }
        EXPECT_EQ(commands, expected[m]) << m;
    }
    // File and Help carry the main menu's titles.
    EXPECT_EQ(bar->GetMenuLabel(0), main->GetMenuLabel(0));
    // Help is the third menu here but the last one of the main menu, so its position there is
    // computed from the count.
    EXPECT_EQ(bar->GetMenuLabel(2), main->GetMenuLabel(main->GetMenuCount() - 1));
    EXPECT_EQ(bar->GetMenuLabel(1), main->GetMenuLabel(1));
}

TEST_P(LanguageFileTest, ToolbarBitmapsAndDialogsLoad) {
    ASSERT_TRUE(LoadLanguage(GetParam()));
    // The resource is text with one line for each button, where "0" stands for a separator. Three
    // lines with "0" in the middle would therefore give two expected tools.
    std::istringstream buttons{std::string(LoadResData("TOOLBAR", IDR_MAINFRAME))};
    size_t expected = 0;
    for (std::string line; std::getline(buttons, line);)
        expected += line != "0";
    // Without this, an empty resource and an empty toolbar would agree at 0 tools and pass.
    ASSERT_GT(expected, 0u);

    // On the heap, because Destroy deletes the frame later by itself.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "toolbar");
    wxToolBar* toolbar = frame->CreateToolBar();
    ASSERT_TRUE(LoadToolBarResource(toolbar, IDR_MAINFRAME));
    size_t tools = 0;
    for (size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
        if (tool->IsSeparator())
            continue;
        ++tools;
        EXPECT_FALSE(tool->GetShortHelp().empty()) << tool->GetId();
        EXPECT_EQ(tool->GetNormalBitmap().GetHeight(), 16);
    }
    EXPECT_EQ(tools, expected);
    frame->Destroy();

    EXPECT_EQ(LoadBitmapResource(IDB_SMALL_ICONS).GetHeight(), 16);
    EXPECT_EQ(LoadBitmapResource(IDB_LARGE_ICONS).GetHeight(), 32);
    // The bitmap is a strip of seven images side by side, each 16 pixels wide, so 112 in all.
    EXPECT_EQ(LoadBitmapResource(IDB_OUTLOOK_FOLDERS).GetWidth(), 7 * 16);
    EXPECT_TRUE(LoadIconResource(IDR_MAINFRAME).IsOk());

    wxDialog about;
    ASSERT_TRUE(LoadDialogResource(&about, nullptr, IDD_ABOUTBOX));
    EXPECT_NE(dynamic_cast<wxStaticText*>(about.FindWindow(IDC_ABOUT_VERSION)), nullptr);
    EXPECT_NE(dynamic_cast<wxTextCtrl*>(about.FindWindow(IDC_ABOUT_MODULES)), nullptr);
    wxDialog splash;
    EXPECT_TRUE(LoadDialogResource(&splash, nullptr, IDD_SPLASH));
    // An id without a dialog must be reported as false, so that a caller can tell it from a loaded
    // one.
    wxDialog none;
    EXPECT_FALSE(LoadDialogResource(&none, nullptr, 4711));
}

// The test name takes the first seven characters of the file name, because gtest allows only
// letters, digits and underscores there. The two file names have to differ within these seven, as
// duplicate test names are refused.
INSTANTIATE_TEST_SUITE_P(BothFiles, LanguageFileTest,
                         ::testing::Values(kLanguageFileEnglish, kLanguageFileGerman),
                         [](const auto& info) { return std::string(info.param).substr(0, 7); });

TEST(Cp1252, ConvertsBothWays) {
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it.
    const std::string cp = "Gr\xFC\xDF"
                           "e \x80 \x84\x93";
    wxString wide = FromCp1252(cp);
    EXPECT_EQ(wide, wxString::FromUTF8("Grüße € „“"));
    EXPECT_EQ(ToCp1252(wide), cp);
    // A character that the code page lacks becomes a question mark instead of emptying or
    // shortening the text.
    EXPECT_EQ(ToCp1252(wxString::FromUTF8("ω")), "?");
}

TEST(MainFrame, CreationBuildsTheBarsAndRunsTheCentredStartScreen) {
    setenv("ZORVIK_SPLASH_MS", "300", 1);
    ASSERT_TRUE(LoadLanguage(kLanguageFileGerman));
    // Filled in by the queued function below and compared after Create has returned.
    bool splashSeen = false;
    wxPoint splashPos, expectedPos;
    // Runs inside the start screen's modal loop.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* splash = dynamic_cast<CSplashDlg*>(w);
            if (splash && splash->IsModal()) {
                splashSeen = true;
                splashPos = splash->GetPosition();
                // The position is worked out from the whole screen. On 1920 by 1080, a start
                // screen of 400 by 300 would have to stand at 760, 390.
                wxRect screen = wxDisplay(0u).GetGeometry();
                expectedPos = wxPoint((screen.width - splash->GetSize().x) / 2,
                                      (screen.height - splash->GetSize().y) / 2);
            }
        }
    });
    auto* frame = new CMainFrame;
    // Returns only after the start screen's modal loop has ended, so the queued function has had
    // its chance to run by then.
    ASSERT_TRUE(frame->Create());
    EXPECT_TRUE(splashSeen);
    EXPECT_EQ(splashPos, expectedPos);
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<CSplashDlg*>(w), nullptr) << "start screen still open";

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 5);
    EXPECT_EQ(status->GetId(), WxIdFromCommand(ID_VIEW_STATUS_BAR));
    EXPECT_EQ(status->GetStatusText(CMainFrame::kPaneMessage), ResString(IDS_IDLE_MESSAGE));
    // The pane text is passed in code page 1252, where \xFC is the u umlaut, and must arrive as
    // the proper wide character.
    frame->SetUserPaneText("Benutzer: J\xFCrgen");
    EXPECT_EQ(status->GetStatusText(CMainFrame::kPaneUser), wxString::FromUTF8("Benutzer: Jürgen"));
    ASSERT_NE(frame->GetToolBar(), nullptr);
    EXPECT_EQ(frame->GetToolBar()->GetId(), WxIdFromCommand(ID_VIEW_TOOLBAR));
    EXPECT_NE(frame->GetMenuBar(), nullptr);
    frame->Destroy();
}

TEST(AboutDialog, ShowsTheProductVersionAndTheModuleReport) {
    ASSERT_TRUE(LoadLanguage(kLanguageFileEnglish));
    CAboutDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* version = dynamic_cast<wxStaticText*>(dlg.FindWindow(IDC_ABOUT_VERSION));
    auto* modules = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(IDC_ABOUT_MODULES));
    ASSERT_TRUE(version && modules);
    EXPECT_EQ(version->GetLabel(), wxString::Format("%d.%d.%d", ZORVIK_VERSION_MAJOR,
                                                    ZORVIK_VERSION_MINOR, ZORVIK_VERSION_RELEASE));
    // The report gives the version in four parts with the build number, while the label above
    // shows three. Find is used because the report holds more than this one entry.
    EXPECT_NE(modules->GetValue().Find(wxString::Format(
                  "ZorvkCE.dll Version: %d.%d.%d.%d", ZORVIK_VERSION_MAJOR, ZORVIK_VERSION_MINOR,
                  ZORVIK_VERSION_RELEASE, ZORVIK_VERSION_BUILD)),
              wxNOT_FOUND)
        << modules->GetValue();
}

// Answers instead of showing a box, and notes on which thread it was asked.
class CScriptedWxInterface final : public CWxUserInterface {
public:
    // Atomic because a question shown on the wrong thread would be noted from the worker, while
    // the test reads it on the main thread.
    std::atomic<bool> askedOnMainThread{false};
    std::string text;

protected:
    int ShowMessageBox(const std::string&, const std::string& t, unsigned) override {
        askedOnMainThread = wxIsMainThread();
        text = t;
        return IDYES;
    }
};

TEST(WxUserInterface, WorkerQuestionIsShownOnTheMainThread) {
    CScriptedWxInterface ui;
    // 0 means not answered yet, which works because IDYES is not 0.
    std::atomic<int> answer{0};
    // The worker waits in MessageBox until the main thread has shown the question, so events must
    // be pumped before the join. Joining first would leave both threads waiting for each other.
    std::thread worker([&] { answer = ui.MessageBox("", "Frage?", MB_YESNO | MB_ICONQUESTION); });
    EXPECT_TRUE(test::PumpEventsUntil([&] { return answer != 0; }));
    worker.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(ui.askedOnMainThread);
    EXPECT_EQ(ui.text, "Frage?");
}

TEST(WxUserInterface, StylesAndResultsMapToWx) {
    EXPECT_EQ(WxMessageBoxStyle(MB_OK | MB_ICONSTOP), wxOK | wxICON_ERROR);
    EXPECT_EQ(WxMessageBoxStyle(MB_OKCANCEL | MB_ICONEXCLAMATION),
              wxOK | wxCANCEL | wxICON_WARNING);
    EXPECT_EQ(WxMessageBoxStyle(MB_YESNO | MB_ICONQUESTION), wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(WxMessageBoxStyle(MB_YESNOCANCEL | MB_ICONINFORMATION),
              wxYES_NO | wxCANCEL | wxICON_INFORMATION);
    EXPECT_EQ(MessageBoxResultFromWx(wxID_YES, MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxResultFromWx(wxID_NO, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxResultFromWx(wxID_CANCEL, MB_OKCANCEL), IDCANCEL);
    // A box closed without its buttons (SIGTERM) gives the non-destructive answer.
    EXPECT_EQ(MessageBoxResultFromWx(wxID_NONE, MB_YESNOCANCEL), IDCANCEL);
    // The result has to be one that the box offered. A yes/no box has no cancel button, so
    // cancelling it counts as no; a box with only OK gives IDOK.
    EXPECT_EQ(MessageBoxResultFromWx(wxID_CANCEL, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxResultFromWx(wxID_CANCEL, MB_OK), IDOK);
}

enum class ExitWay { kSigTerm, kWindowClose, kSigTermDuringAbout };

class ProgramExitTest : public ::testing::TestWithParam<ExitWay> {};

// The whole start in this process, then the end by SIGTERM or by closing the main window.
TEST_P(ProgramExitTest, EndsThroughTheExitSteps) {
    setenv("ZORVIK_SPLASH_MS", "100", 1);
    // With these two unset, LANG decides, and the start picks the English file that is expected in
    // the log.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_US.UTF-8", 1);
    // A start that failed would show its message box; make sure the file is there first.
    ASSERT_TRUE(LoadLanguage(kLanguageFileEnglish));
    // The cast needs the application object of the test program to be a CZorvikApp, as OnInit,
    // OnRun and OnExit are called on it directly.
    auto& app = static_cast<CZorvikApp&>(*wxTheApp);
    // The start's login dialog is cancelled (no user exists: first-user mode).
    test::ModalScript script;
    // The step is set up before OnInit, because OnInit shows the login dialog and does not return
    // until it is closed.
    script.On<CLoginDlg>([&](CLoginDlg& login) {
        EXPECT_EQ(login.Mode(), LoginMode::FirstUser);
        script.Click(login, wxID_CANCEL);
    });
    ASSERT_TRUE(app.OnInit());
    EXPECT_TRUE(script.Done());
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->IsShown());
    switch (GetParam()) {
    case ExitWay::kSigTerm:
        // Queued now but run by the main loop that OnRun starts, so the signal reaches a program
        // in full operation.
        app.CallAfter([] { std::raise(SIGTERM); });
        break;
    case ExitWay::kWindowClose:
        app.CallAfter([&] { app.MainFrame()->Close(); });
        break;
    case ExitWay::kSigTermDuringAbout:
        // The signal arrives while the modal About dialog runs.
        app.CallAfter([&] {
            // Queued before the About command is processed. That command blocks in the dialog's
            // modal loop, and it is this loop which then raises the signal.
            app.CallAfter([] { std::raise(SIGTERM); });
            wxCommandEvent about(wxEVT_MENU, WxIdFromCommand(ID_APP_ABOUT));
            app.ProcessEvent(about);
        });
        break;
    }
    // OnRun returns once the main loop has been ended by the chosen way. OnExit is called by hand,
    // and the log is read only afterwards, so that its closing line is included.
    app.OnRun();
    app.OnExit();

    std::string log = test::ReadFile(LogFilePath());
    // The log texts are German even though the English language file is loaded.
    size_t start = log.find("Programm gestartet.\r\n");
    size_t report = log.find("Geladene Module:\r\n");
    size_t end = log.find("Programm beendet.\r\n");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(report, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    // The positions in the log prove the order: start, module report, end.
    EXPECT_LT(start, report);
    EXPECT_LT(report, end);
    EXPECT_NE(log.find("ZorvkCE.dll Version: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExitTest,
                         ::testing::Values(ExitWay::kSigTerm, ExitWay::kWindowClose,
                                           ExitWay::kSigTermDuringAbout),
                         [](const auto& info) {
                             switch (info.param) {
                             case ExitWay::kSigTerm:
                                 return std::string("SigTerm");
                             case ExitWay::kWindowClose:
                                 return std::string("WindowClose");
                             // Stands for kSigTermDuringAbout. A further value needs its own case,
                             // or it would get the same test name, which gtest refuses.
                             default:
                                 return std::string("SigTermDuringAbout");
                             }
                         });

} // namespace
} // namespace zorvik
