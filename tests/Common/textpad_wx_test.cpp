// The text pad through its real window: a file opened once at a line, the selection, the active
// window, a file that cannot be opened, and the text written back unchanged.
#include "Common/commands_wx.h"
#include "Common/help_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/textpad_wx.h"
#include "Common/uiface.h"
#include "Common/uiface_wx.h"
#include "Common/userdlg_wx.h"
#include "Common/zorvik_wx.h"
#include "DocVwIF/famdoc.h"
#include "Platform/base/dirs.h"
#include "tests/Common/program_start_wx.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvik {
namespace {

// Records the files the framework could not open.
class CFailureRecorder final : public CUserInterface {
public:
    // The recorder is the program's interface for as long as it lives. The destructor passes null
    // instead of putting an earlier interface back, so two recorders must not overlap.
    CFailureRecorder() { SetUserInterface(this); }
    ~CFailureRecorder() override { SetUserInterface(nullptr); }
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
    void ReportFileFailure(FileFailure what, const std::string& path, int) override {
        failures.emplace_back(what, path);
    }
    // Kept in the order of the reports, so a test can check both how many failures came and which
    // path each one named.
    std::vector<std::pair<FileFailure, std::string>> failures;
};

// Each test gets its own main window, its own text pad template and a fresh directory. The
// template belongs to the fixture; documents are reached through it, and frames and views through
// the documents.
class TextPadWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZORVIK_TEST", "1", 1);
        setenv("ZORVIK_SPLASH_MS", "50", 1);
        ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
        m_frame = new CMainFrame;
        ASSERT_TRUE(m_frame->Create());
        wxTheApp->SetTopWindow(m_frame);
        m_frame->Show();
        m_template = CreateTextPadTemplate();
        InstallTextPadFrames(*m_template);
        m_dir = test::MakeTempDir("textpad");
    }
    // The template goes first, while the main window still exists. Destroy() on a top-level window
    // only queues its deletion, so events are pumped afterwards; the condition is never true,
    // which makes the pump use its whole time limit.
    void TearDown() override {
        m_template.reset();
        m_frame->Destroy();
        test::PumpEventsUntil([] { return false; }, 50);
        wxTheApp->SetTopWindow(nullptr);
    }

    // Gives null for a document without a text pad frame, so callers assert the result before they
    // use it.
    CEditView* ViewOf(CDocument* doc) {
        CTextPadFrame* frame = TextPadFrameOf(doc);
        return frame ? frame->View() : nullptr;
    }

    CMainFrame* m_frame = nullptr;
    std::unique_ptr<CDocTemplate> m_template;
    std::string m_dir;
};

TEST_F(TextPadWindowTest, ShowsTheLineOfAFileOpenedOnce) {
    const std::string path = JoinPath(m_dir, "source.txt");
    // The byte FC is the CP1252 form of ü; the escape ends before "l", which is no hex digit. The
    // last line has no line end, so the save below also shows that none is added.
    const std::string text = "Name;Number\r\nM\xFCller;+49 89 1234\r\nSchmidt;0815";
    ASSERT_TRUE(test::WriteFile(path, text));

    // Lines count from 1. A last argument of 0 selects the whole line together with its line end.
    EXPECT_TRUE(ShowSourcePosition(*m_template, path, 2, 0));
    ASSERT_EQ(m_template->GetDocumentCount(), 1u);
    CDocument* doc = m_template->GetDocument(0);
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_FALSE(doc->IsModified());
    CEditView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetValue(),
              wxString::FromUTF8("Name;Number\nMüller;+49 89 1234\nSchmidt;0815"));
    long from = 0, to = 0;
    view->GetSelection(&from, &to);
    EXPECT_EQ(from, 12);
    EXPECT_EQ(to, 31);
    EXPECT_EQ(view->GetStringSelection(), wxString::FromUTF8("Müller;+49 89 1234\n"));
    EXPECT_EQ(m_frame->GetActiveChild(), TextPadFrameOf(doc));

    // The second request reuses the window and moves the selection: one character of line 3.
    EXPECT_TRUE(ShowSourcePosition(*m_template, path, 3, 2));
    EXPECT_EQ(m_template->GetDocumentCount(), 1u);
    view->GetSelection(&from, &to);
    EXPECT_EQ(view->GetStringSelection(), "h");
    EXPECT_EQ(from, 33);

    // A line beyond the end leaves the selection.
    EXPECT_TRUE(ShowSourcePosition(*m_template, path, 40, 0));
    long from2 = 0, to2 = 0;
    view->GetSelection(&from2, &to2);
    EXPECT_EQ(from2, from);
    EXPECT_EQ(to2, to);

    // Saved unchanged: CP1252 and CRLF as they were; an edit marks the document changed.
    const std::string copy = JoinPath(m_dir, "copy.txt");
    ASSERT_TRUE(doc->DoSave(copy));
    // Compared byte for byte with what was written at the start, not with the control's text,
    // which has lost the carriage returns.
    EXPECT_EQ(test::ReadFile(copy), text);
    view->AppendText("!");
    EXPECT_TRUE(doc->IsModified());
}

// The failure is told through the user interface and not by the return value, which is true here
// as well.
TEST_F(TextPadWindowTest, AFileThatCannotBeOpenedGivesNoWindow) {
    // Made before the call, so that the failure report reaches this recorder.
    CFailureRecorder ui;
    const std::string missing = JoinPath(m_dir, "missing.txt");
    EXPECT_TRUE(ShowSourcePosition(*m_template, missing, 1, 0));
    EXPECT_EQ(m_template->GetDocumentCount(), 0u);
    ASSERT_EQ(ui.failures.size(), 1u);
    EXPECT_EQ(ui.failures[0].first, FileFailure::open);
    EXPECT_EQ(ui.failures[0].second, missing);
    EXPECT_EQ(m_frame->GetActiveChild(), nullptr);
}

TEST_F(TextPadWindowTest, ClosingTheWindowRemovesTheDocument) {
    const std::string path = JoinPath(m_dir, "utf8.txt");
    // The counterpart to the CP1252 file: UTF-8 text with plain LF. The copy must match it byte
    // for byte, so neither the encoding nor the line ends may be turned into the other form.
    ASSERT_TRUE(test::WriteFile(path, "Grüße\nzwei\n"));
    ShowSourcePosition(*m_template, path, 1, 0);
    ASSERT_EQ(m_template->GetDocumentCount(), 1u);
    CEditView* view = ViewOf(m_template->GetDocument(0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetStringSelection(), wxString::FromUTF8("Grüße\n"));
    const std::string copy = JoinPath(m_dir, "utf8-copy.txt");
    ASSERT_TRUE(m_template->GetDocument(0)->DoSave(copy));
    EXPECT_EQ(test::ReadFile(copy), "Grüße\nzwei\n");

    // The text was not edited, so closing needs no answer from a script. The document is gone as
    // soon as Close() returns, without any pumping of events.
    ASSERT_TRUE(TextPadFrameOf(m_template->GetDocument(0))->Close());
    EXPECT_EQ(m_template->GetDocumentCount(), 0u);
}

// The commands of the text pad's own menu, as the menu sends them to its window.
bool Enabled(CTextPadFrame& frame, uint32_t command) {
    // Asks the window the way the menu does before it draws an item: the handlers get an update
    // event and may set its state. The call is synchronous, so the answer is in the event on
    // return.
    wxUpdateUIEvent update(WxIdFromCommand(command));
    update.SetEventObject(&frame);
    frame.ProcessWindowEvent(update);
    // GetSetEnabled() is false when no handler called Enable(), so a command that nobody answers
    // counts as disabled.
    return update.GetSetEnabled() && update.GetEnabled();
}
void RunCommand(CTextPadFrame& frame, uint32_t command) {
    wxCommandEvent event(wxEVT_MENU, WxIdFromCommand(command));
    event.SetEventObject(&frame);
    // Handled before the call returns, not queued, so the tests can check the effect on the next
    // line.
    frame.ProcessWindowEvent(event);
}

TEST_F(TextPadWindowTest, TheWindowHasTheTextPadMenuAndItsCommandsAct) {
    CWxUserInterface ui;
    // This test needs the real interface because Save As shows a file dialog. The object is local,
    // so the pointer is cleared at the end of the test before the object goes.
    SetUserInterface(&ui);
    const std::string path = JoinPath(m_dir, "menu.txt");
    ASSERT_TRUE(test::WriteFile(path, "eins\r\nzwei\r\n"));
    ShowSourcePosition(*m_template, path, 1, 0);
    ASSERT_EQ(m_template->GetDocumentCount(), 1u);
    CDocument* doc = m_template->GetDocument(0);
    CTextPadFrame* frame = TextPadFrameOf(doc);
    ASSERT_NE(frame, nullptr);
    CEditView* view = frame->View();

    // Menu 7, not the main window's: the text's commands, no phonebook commands.
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar, m_frame->GetMenuBar());
    // FindItem() searches the submenus too and gives null for a command that is not in the bar.
    for (uint32_t command : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EDIT_CUT,
                             ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL, ID_HELP})
        EXPECT_NE(bar->FindItem(WxIdFromCommand(command)), nullptr) << command;
    for (uint32_t command : {ID_FILE_NEW, ID_NEW_ENTRY, ID_SETTINGS})
        EXPECT_EQ(bar->FindItem(WxIdFromCommand(command)), nullptr) << command;

    // Cut and Copy need a selection: the first line is selected.
    EXPECT_TRUE(Enabled(*frame, ID_EDIT_CUT));
    EXPECT_TRUE(Enabled(*frame, ID_EDIT_COPY));
    // Takes "eins" together with its line end, since the selection of a whole line includes it.
    // Nothing is selected afterwards, which is why Cut and Copy are then disabled.
    RunCommand(*frame, ID_EDIT_CUT);
    EXPECT_EQ(view->GetValue(), "zwei\n");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(Enabled(*frame, ID_EDIT_CUT));
    EXPECT_FALSE(Enabled(*frame, ID_EDIT_COPY));
    RunCommand(*frame, ID_EDIT_SELECT_ALL);
    EXPECT_EQ(view->GetStringSelection(), "zwei\n");

    // Save writes the file in its own form; Save As asks for the path and renames the window.
    EXPECT_TRUE(Enabled(*frame, ID_FILE_SAVE));
    RunCommand(*frame, ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified());
    // The control showed "zwei\n"; the file gets CRLF back because that is how it was when it was
    // opened.
    EXPECT_EQ(test::ReadFile(path), "zwei\r\n");
    const std::string copy = JoinPath(m_dir, "menu-copy.txt");
    wxString initial;
    {
        // The script has to exist before the command runs, because the dialog is modal and the
        // command does not return until something answers it.
        test::ModalScript script;
        script.On<CFileDlg>(test::ChooseFile(copy, &initial));
        RunCommand(*frame, ID_FILE_SAVE_AS);
        EXPECT_TRUE(test::PumpEventsUntil([&] { return script.Done(); }));
    }
    // The dialog offers the bare file name, without the directory.
    EXPECT_EQ(initial, "menu.txt");
    EXPECT_EQ(doc->GetPathName(), copy);
    EXPECT_EQ(frame->GetTitle(), "menu-copy.txt");
    EXPECT_EQ(test::ReadFile(copy), "zwei\r\n");

    // Close takes the window and its document.
    RunCommand(*frame, ID_FILE_CLOSE);
    EXPECT_EQ(m_template->GetDocumentCount(), 0u);
    SetUserInterface(nullptr);
}

// Closing the whole program asks about a changed text pad: Yes saves it, No drops the change,
// Cancel keeps the program running.
class TextPadProgramTest : public test::ProgramStartTest {};

TEST_F(TextPadProgramTest, ClosingTheProgramAsksAboutAChangedText) {
    struct Case {
        const char* name;
        int answer;
        const char* fileAfter;
    };
    // The file starts as "eins\n" and the edit appends "drei\n". Only Yes may bring the second
    // line to the disk; No and Cancel leave the file as it was.
    const Case cases[] = {{"yes", wxID_YES, "eins\ndrei\n"},
                          {"no", wxID_NO, "eins\n"},
                          {"cancel", wxID_CANCEL, "eins\n"}};
    const std::string path = JoinPath(test::MakeTempDir("textpad-close"), "lines.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one path, and the first of them saves its change, so the starting text
        // is written again each time.
        ASSERT_TRUE(test::WriteFile(path, "eins\n"));
        {
            // The block ends the login's script before the one for the closing question is made.
            test::ModalScript script;
            ExpectCancelledLogin(script, false);
            Start();
            EXPECT_TRUE(script.Done());
        }
        CDocTemplate* textPad = App().TextPadTemplate();
        ASSERT_TRUE(App().ShowSourcePosition(path, 1, 0));
        ASSERT_EQ(textPad->GetDocumentCount(), 1u);
        CDocument* doc = textPad->GetDocument(0);
        TextPadFrameOf(doc)->View()->AppendText("drei\n");
        ASSERT_TRUE(doc->IsModified());

        std::vector<wxString> asked;
        test::ModalScript script;
        script.On<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
            asked.push_back(box.GetMessage());
            script.End(box, c.answer);
        });
        // Both start with the values that are wrong for Cancel, so that case fails if the queued
        // function never runs.
        bool closed = true, stillRunning = false;
        // Queued before the main loop starts and run from inside it, since OnRun() does not return
        // until the program closes.
        App().CallAfter([&] {
            // Close() gives false when the window's close handler refuses, which is what Cancel
            // leads to.
            closed = App().MainFrame()->Close();
            if (closed)
                return;
            // Cancel: the program, the window and the change stay.
            stillRunning = App().MainFrame()->IsShown() && textPad->GetDocumentCount() == 1 &&
                           doc->IsModified();
            // Without the change the second Close() has nothing to ask. The script holds one
            // answer only, and it is already used.
            doc->SetModifiedFlag(false);
            App().MainFrame()->Close();
        });
        App().OnRun();
        App().OnExit();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(closed, c.answer != wxID_CANCEL);
        EXPECT_EQ(stillRunning, c.answer == wxID_CANCEL);
        // Exactly one question in every case, also after Cancel, where the window is closed twice.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], wxString::Format(ResString(IDS_TEXTPAD_SAVE_CHANGES), "lines.txt"));
        EXPECT_EQ(test::ReadFile(path), c.fileAfter);
    }
}

// The program's own start: the text pad's template exists, apart from the phonebook templates,
// and the help book is the one of the interface language; the exit deletes the template.
TEST(TextPadStart, TheStartMakesThePrivateTemplateAndChoosesTheHelpBook) {
    setenv("ZORVIK_TEST", "1", 1);
    setenv("ZORVIK_SPLASH_MS", "50", 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the caller's
    // environment would hide the German setting.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "de_DE.UTF-8", 1);
    ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileGerman)));
    auto& app = static_cast<CZorvikApp&>(*wxTheApp);
    // The start's login dialog is cancelled.
    test::ModalScript script;
    script.On<CLoginDlg>([&](CLoginDlg& login) { script.Click(login, wxID_CANCEL); });
    ASSERT_TRUE(app.OnInit());
    EXPECT_TRUE(script.Done());
    CDocTemplate* textPad = app.TextPadTemplate();
    ASSERT_NE(textPad, nullptr);
    EXPECT_EQ(textPad->GetResourceId(), 7u);
    ASSERT_NE(AppDocManager(), nullptr);
    // The two phonebook templates. The text pad's is kept out of the manager, and the loop checks
    // this by comparing pointers.
    EXPECT_EQ(AppDocManager()->GetTemplateCount(), 2u);
    for (size_t i = 0; i < AppDocManager()->GetTemplateCount(); ++i)
        EXPECT_NE(AppDocManager()->GetTemplate(i), textPad);
    EXPECT_EQ(AppHelp().BookPath(), JoinPath(ProgramDirectory(), "ManualCG.htb"));

    const std::string path = JoinPath(test::MakeTempDir("textpad-app"), "lines.txt");
    ASSERT_TRUE(test::WriteFile(path, "eins\nzwei\n"));
    // Runs once the main loop is going. Closing the main window at its end is what lets OnRun()
    // return.
    app.CallAfter([&] {
        EXPECT_TRUE(app.ShowSourcePosition(path, 2, 0));
        EXPECT_EQ(textPad->GetDocumentCount(), 1u);
        app.MainFrame()->Close();
    });
    app.OnRun();
    app.OnExit();
    // Only the accessor is checked: the local pointer no longer refers to a living template after
    // the exit.
    EXPECT_EQ(app.TextPadTemplate(), nullptr);
}

} // namespace
} // namespace zorvik
