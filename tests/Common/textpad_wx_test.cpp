// The text pad through its real window: a file opened once at a line, the selection, the active
// window, a file that cannot be opened, and the text written back unchanged.
#include "Common/help_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/textpad_wx.h"
#include "Common/uiface.h"
#include "Common/userdlg_wx.h"
#include "Common/zorvik_wx.h"
#include "DocVwIF/famdoc.h"
#include "Platform/base/dirs.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvik {
namespace {

// Records the files the framework could not open.
class CFailureRecorder final : public CUserInterface {
public:
    CFailureRecorder() { SetUserInterface(this); }
    ~CFailureRecorder() override { SetUserInterface(nullptr); }
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
    void ReportFileFailure(FileFailure what, const std::string& path, int) override {
        failures.emplace_back(what, path);
    }
    std::vector<std::pair<FileFailure, std::string>> failures;
};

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
    void TearDown() override {
        m_template.reset();
        m_frame->Destroy();
        test::PumpEventsUntil([] { return false; }, 50);
        wxTheApp->SetTopWindow(nullptr);
    }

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
    const std::string text = "Name;Number\r\nM\xFCller;+49 89 1234\r\nSchmidt;0815";
    ASSERT_TRUE(test::WriteFile(path, text));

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
    EXPECT_EQ(test::ReadFile(copy), text);
    view->AppendText("!");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TextPadWindowTest, AFileThatCannotBeOpenedGivesNoWindow) {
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
    ASSERT_TRUE(test::WriteFile(path, "Grüße\nzwei\n"));
    ShowSourcePosition(*m_template, path, 1, 0);
    ASSERT_EQ(m_template->GetDocumentCount(), 1u);
    CEditView* view = ViewOf(m_template->GetDocument(0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetStringSelection(), wxString::FromUTF8("Grüße\n"));
    const std::string copy = JoinPath(m_dir, "utf8-copy.txt");
    ASSERT_TRUE(m_template->GetDocument(0)->DoSave(copy));
    EXPECT_EQ(test::ReadFile(copy), "Grüße\nzwei\n");

    ASSERT_TRUE(TextPadFrameOf(m_template->GetDocument(0))->Close());
    EXPECT_EQ(m_template->GetDocumentCount(), 0u);
}

// The program's own start: the text pad's template exists, apart from the phonebook templates,
// and the help book is the one of the interface language; the exit deletes the template.
TEST(TextPadStart, TheStartMakesThePrivateTemplateAndChoosesTheHelpBook) {
    setenv("ZORVIK_TEST", "1", 1);
    setenv("ZORVIK_SPLASH_MS", "50", 1);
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
    EXPECT_EQ(AppDocManager()->GetTemplateCount(), 2u);
    for (size_t i = 0; i < AppDocManager()->GetTemplateCount(); ++i)
        EXPECT_NE(AppDocManager()->GetTemplate(i), textPad);
    EXPECT_EQ(AppHelp().BookPath(), JoinPath(ProgramDirectory(), "ManualCG.htb"));

    const std::string path = JoinPath(test::MakeTempDir("textpad-app"), "lines.txt");
    ASSERT_TRUE(test::WriteFile(path, "eins\nzwei\n"));
    app.CallAfter([&] {
        EXPECT_TRUE(app.ShowSourcePosition(path, 2, 0));
        EXPECT_EQ(textPad->GetDocumentCount(), 1u);
        app.MainFrame()->Close();
    });
    app.OnRun();
    app.OnExit();
    EXPECT_EQ(app.TextPadTemplate(), nullptr);
}

} // namespace
} // namespace zorvik
