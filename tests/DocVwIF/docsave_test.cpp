// The life of a document a command makes (NewDocumentThen) and the save decisions of the file
// commands (Save, Save As, the question before closing), without windows.
#include "Common/errlog.h"
#include "DocVwIF/docsave.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/famdoc.h"
#include "tests/DocVwIF/docfixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace zorvik {
namespace {

// Answers the save question and the Save As dialog from lists and notes what they were asked.
class CSaveUi : public test::CScriptedUi {
public:
    // Taken from the front, one for each MessageBox call; when the list runs out, the default
    // answer for the box's style is returned.
    std::deque<int> answers;
    std::vector<std::string> questions;
    std::deque<std::string> chosen;   // Save As answers; cancel when none is left
    std::vector<std::string> dialogs; // initial name | filter name | extension
    // The base class answers this form of the message box without recording it. The override notes
    // the text before answering, so a question counts even when no answer was queued. Messages by
    // string id still go to the inherited lists.
    int MessageBox(const std::string&, const std::string& text, unsigned style) override {
        questions.push_back(text);
        if (answers.empty())
            return DefaultMessageBoxAnswer(style);
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // An empty list plays the user's cancel: false is returned and the path stays untouched. The
    // request is noted first, so cancelled dialogs appear in the list as well.
    bool AskSaveDocumentFile(const std::string& initial, const std::string& filterName,
                             const std::string& ext, std::string& path) override {
        dialogs.push_back(initial + "|" + filterName + "|" + ext);
        if (chosen.empty())
            return false;
        path = chosen.front();
        chosen.pop_front();
        return true;
    }
};

// Registers one Brisca template with an application document manager and puts the answering
// interface in place of the fixture's own. Documents made through the template belong to it, so
// the tests hold plain pointers.
class DocSave : public test::DocTest {
protected:
    void SetUp() override {
        test::DocTest::SetUp();
        // Has to follow the base SetUp, which installs its own interface; the other way round the
        // questions would go to the inherited one and the lists here would stay empty.
        SetUserInterface(&saveUi);
        auto brisca = std::make_unique<CBriscaTemplate>();
        brisca->SetDocumentString("\nBrisca\nBrisca\nBrisca phonebooks (*.bpb)\n.bpb");
        // The pointer is taken before the move, which leaves the local one empty.
        tmpl = brisca.get();
        manager.AddDocTemplate(std::move(brisca));
        SetAppDocManager(&manager);
    }
    void TearDown() override {
        // The manager is a member and dies with the fixture, so the application must stop pointing
        // to it first.
        SetAppDocManager(nullptr);
        test::DocTest::TearDown();
    }
    // Makes a document without a step. The factory only reports success, which is enough for the
    // document to count as shown although no window exists.
    CZorvikDoc* NewShown() {
        tmpl->SetFrameFactory([](CDocument*) { return true; });
        return dynamic_cast<CZorvikDoc*>(NewDocumentThen(tmpl, nullptr));
    }

    CSaveUi saveUi;
    CDocManager manager;
    CDocTemplate* tmpl = nullptr;
};

TEST_F(DocSave, NewDocumentThenShowsTheDocumentOnlyWhenTheStepAndTheWindowSucceed) {
    struct Case {
        const char* name;
        int step;    // -1 none, 0 fails, 1 succeeds
        bool window; // the frame factory makes a window
        bool shown;
        bool error18;
    };
    const Case cases[] = {
        {"no step", -1, true, true, false},
        {"step succeeds", 1, true, true, false},
        {"step fails", 0, true, false, false},
        {"no window", -1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int windows = 0;
        CDocument* stepDoc = nullptr;
        // Counts the calls, not the windows: the call that returns false is counted too.
        tmpl->SetFrameFactory([&](CDocument*) {
            ++windows;
            return c.window;
        });
        // Stays empty for -1, so that case covers a call without a step.
        DocumentStep step;
        if (c.step >= 0)
            step = [&](CDocument& d) {
                // The address is later only compared with null, because after a failed step the
                // document may no longer exist.
                stepDoc = &d;
                EXPECT_EQ(windows, 0) << "shown before the step ended";
                return c.step == 1;
            };
        // The log keeps its earlier text, so its length here marks where the lines of this case
        // begin.
        const std::string logBefore = test::ReadFile(LogFilePath());
        const size_t before = tmpl->GetDocumentCount();
        CDocument* doc = NewDocumentThen(tmpl, step);
        EXPECT_EQ(doc != nullptr, c.shown);
        // A failed step or window must also take the new document out of the template, not just
        // return null.
        EXPECT_EQ(tmpl->GetDocumentCount(), before + (c.shown ? 1 : 0));
        // A failed step ends the work before the factory is called, hence 0; the "no window" case
        // still calls it once.
        EXPECT_EQ(windows, c.step == 0 ? 0 : 1);
        EXPECT_EQ(stepDoc != nullptr, c.step >= 0);
        const std::string logged = test::ReadFile(LogFilePath()).substr(logBefore.size());
        EXPECT_EQ(logged.find("Error ID: 18") != std::string::npos, c.error18) << logged;
    }
}

TEST_F(DocSave, SaveOfANewDocumentAsksForTheNameAndAddsTheExtension) {
    CZorvikDoc* doc = NewShown();
    ASSERT_NE(doc, nullptr);
    test::AddBrisca(*doc, "Adler", "0891");
    // The name has no extension, so the template's is added and the path becomes buero.bpb.
    saveUi.chosen = {dir + "/buero"};
    ASSERT_TRUE(SaveDocument(*doc, false));
    ASSERT_EQ(saveUi.dialogs.size(), 1u);
    EXPECT_EQ(saveUi.dialogs[0], "Brisca1.bpb|Brisca phonebooks (*.bpb)|.bpb");
    EXPECT_EQ(doc->GetPathName(), dir + "/buero.bpb");
    EXPECT_FALSE(doc->IsModified());

    // Save with a path asks nothing; Save As starts with the file's name; a name with an
    // extension keeps it; a cancelled dialog leaves the document as it was.
    ASSERT_TRUE(SaveDocument(*doc, false));
    EXPECT_EQ(saveUi.dialogs.size(), 1u);
    saveUi.chosen = {dir + "/kopie.dat"};
    // The flag forces the dialog although the document already has a path.
    ASSERT_TRUE(SaveDocument(*doc, true));
    EXPECT_EQ(saveUi.dialogs.back(), "buero.bpb|Brisca phonebooks (*.bpb)|.bpb");
    EXPECT_EQ(doc->GetPathName(), dir + "/kopie.dat");
    test::AddBrisca(*doc, "Berger", "");
    // Both queued names are used up, so this dialog is cancelled. The entry added just before
    // makes the document modified, and it has to stay so.
    EXPECT_FALSE(SaveDocument(*doc, true));
    EXPECT_EQ(doc->GetPathName(), dir + "/kopie.dat");
    EXPECT_TRUE(doc->IsModified());
}

// Each answer gets its own document and file, and the result is read back from disk, not only from
// the document in memory.
TEST_F(DocSave, TheQuestionBeforeClosingSavesDropsOrKeeps) {
    struct Case {
        int answer;
        bool mayClose;
        bool saved;
    };
    const Case cases[] = {{IDYES, true, true}, {IDNO, true, false}, {IDCANCEL, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CZorvikDoc* doc = NewShown();
        ASSERT_NE(doc, nullptr);
        const std::string path = dir + "/frage" + std::to_string(c.answer) + ".bpb";
        // Saves the empty document directly, which gives it a path and clears the modified state.
        // The file now holds 0 entries, so one entry found later can only come from the answer
        // Yes.
        ASSERT_TRUE(doc->DoSave(path));
        // Unmodified: no question.
        saveUi.questions.clear();
        EXPECT_TRUE(SaveModified(*doc));
        EXPECT_TRUE(CanCloseDocument(doc));
        EXPECT_TRUE(saveUi.questions.empty());

        test::AddBrisca(*doc, "Huber", "");
        saveUi.answers = {c.answer};
        EXPECT_EQ(CanCloseDocument(doc), c.mayClose);
        EXPECT_EQ(saveUi.questions.size(), 1u);
        // No allows closing but does not save, so the document still counts as modified, just as
        // after Cancel.
        EXPECT_EQ(doc->IsModified(), !c.saved);
        // A separate document reads the file: after Yes it finds Huber, after No or Cancel it
        // finds the empty list saved earlier.
        auto reopened = Open<CBriscaDoc>(path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->GetEntryCount(), c.saved ? 1 : 0);
    }
}

} // namespace
} // namespace zorvik
