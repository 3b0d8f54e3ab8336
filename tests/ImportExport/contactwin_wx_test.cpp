// The contact import command 40001 in the windows, on the fixture contact store: a clean folder
// shown at once, a folder with a contact without a name offered for keep or discard with the run's
// progress in the log window, the folder dialog cancelled or left empty, and the command disabled
// while another import runs or the store cannot be found.
#include "ImportExport/importcmds_wx.h"

#include "DocVwIF/lumetradoc.h"
#include "ImportExport/contactimport.h"
#include "ImportExport/ieconfig.h"
#include "tests/DocVwIF/viewfixture_wx.h"
#include "tests/ImportExport/folderdlg_steps_wx.h"

#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::test {
namespace {

const std::string kStore = std::string(ZORVIK_FIXTURE_DIR) + "/contacts";

// Runs the command through the real windows. The environment variable kEnvContacts points it at
// the fixture store, a script answers the modal folder dialog, and the helpers pump events until
// the import has ended or waits for a button.
class ContactImportWindows : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The old value is kept only if the variable was set, so that TearDown can tell restoring
        // it from removing it. The environment belongs to the whole process and would otherwise
        // reach later tests.
        if (const char* old = std::getenv(kEnvContacts))
            oldStore = old;
        PointStoreAt(kStore);
        IEConfigSet().LoadFrom(std::string());
        imports = std::make_unique<CImportCommands>(main);
        // Both kinds of line are switched on because the tests look for them in the log. The dial
        // conversion is off so that numbers can be compared as the store holds them.
        g_setDiagImportWarnings->WriteNumber(1);
        g_setDiagImportErrors->WriteNumber(1);
        g_setDialConvActive->WriteNumber(0);
    }
    void TearDown() override {
        // The commands were built on the main window, so they go before the base fixture takes its
        // windows down.
        imports.reset();
        IEConfigSet().LoadFrom(std::string());
        if (oldStore)
            setenv(kEnvContacts, oldStore->c_str(), 1);
        else
            unsetenv(kEnvContacts);
        ViewTest::TearDown();
    }
    static void PointStoreAt(const std::string& root) { setenv(kEnvContacts, root.c_str(), 1); }

    CImportLogWindow& Log() { return imports->LogWindow(); }
    // Also false while the log window has not been created or has no such control, so it can be
    // polled at any time.
    bool Enabled(int id) {
        wxWindow* w = Log().Window() ? Log().Window()->FindWindow(id) : nullptr;
        return w && w->IsEnabled();
    }
    bool LogShown() { return Log().Window() && Log().Window()->IsShown(); }
    // A run has settled when it is over or when it waits for the user. A clean import ends by
    // itself; one with warnings stops at keep or discard, and a failed one at close.
    bool Settled() {
        return !ImportRunning() || Enabled(IDC_IMPORT_KEEP) || Enabled(IDC_IMPORT_CLOSE);
    }
    // Command 40001 with the folders at PATHS (labels below the root) chosen in the dialog, until
    // the run has settled.
    void ImportFolders(const std::vector<std::vector<std::string>>& paths) {
        // The handler must be in place before the command is sent, since it answers the dialog
        // that the command opens. It holds its own copy of the paths.
        script.On<CContactFolderDlg>([this, paths](CContactFolderDlg& dlg) {
            // No dial-number dialog given: its button is disabled.
            EXPECT_FALSE(dlg.FindWindow(IDC_FOLDER_DIAL_SETTINGS)->IsEnabled());
            for (const auto& path : paths)
                AddFolder(dlg, path);
            script.Click(dlg, wxID_OK);
        });
        Command(ID_IMPORT_OUTLOOK);
        // Settled() is also true before a run has begun, so the script has to be done as well;
        // otherwise the wait could end too early.
        EXPECT_TRUE(PumpEventsUntil([this] { return script.Done() && Settled(); }, 20000));
    }
    // Waits until the import is really over, so the caller can check documents and windows right
    // afterwards.
    void Press(int id) {
        ASSERT_TRUE(Enabled(id)) << id;
        PressButton(*Log().Window(), id);
        EXPECT_TRUE(PumpEventsUntil([] { return !ImportRunning(); }, 20000));
    }
    std::vector<uint32_t> LoggedIds() {
        std::vector<uint32_t> ids;
        for (const ImportLogLine& line : Log().Lines())
            ids.push_back(line.id);
        return ids;
    }

    std::unique_ptr<CImportCommands> imports;
    std::optional<std::string> oldStore;
};

TEST_F(ContactImportWindows, ACleanFolderIsShownAtOnceInANewLumetraPhonebook) {
    EXPECT_TRUE(UpdateState(ID_IMPORT_OUTLOOK).first);
    ImportFolders({{"private"}, {"office", "archive"}});
    // A clean run asks nothing: the import is over, the log window stays hidden and the phonebook
    // already has its frame.
    EXPECT_FALSE(ImportRunning());
    EXPECT_FALSE(LogShown());
    EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
    ASSERT_EQ(Lumetra()->GetDocumentCount(), 1u);
    auto* doc = dynamic_cast<CLumetraDoc*>(Lumetra()->GetDocument(0));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(PhonebookFrames(doc).size(), 1u);
    // The phonebook keeps its entries in name order.
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Alt Eintrag", "Paula"}));
    // Entry 1 is Paula, who was imported first but sorts behind "Alt Eintrag".
    EXPECT_EQ(doc->GetEntry(1)->GetField(3), "+49 (89) 9999-123");
    EXPECT_EQ(doc->GetTitleEntry()->GetField(1), "Telefon gesch\xE4"
                                                 "ftlich");
    EXPECT_EQ(Log().Source(), "MAPI");
    EXPECT_EQ(LoggedIds(),
              (std::vector<uint32_t>{kMsgContactsStarted, kMsgContactsCounted, kMsgContactsFolder,
                                     kMsgContactsFolder, kMsgContactsFinished}));
}

TEST_F(ContactImportWindows, AContactWithoutANameLeavesKeepOrDiscardWithTheRunsProgress) {
    // Both answers are tried in one window session, so the first round has to leave no document
    // behind for the second.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "discard");
        ImportFolders({{"office"}});
        // The reading is finished, but the import counts as running until the user decides. Until
        // then the document has no frame, cancel is disabled and the command cannot be started
        // again.
        ASSERT_TRUE(ImportRunning());
        EXPECT_TRUE(LogShown());
        EXPECT_TRUE(Enabled(IDC_IMPORT_KEEP));
        EXPECT_TRUE(Enabled(IDC_IMPORT_DISCARD));
        EXPECT_FALSE(Enabled(IDC_IMPORT_CANCEL));
        EXPECT_TRUE(PhonebookFrames().empty());
        ASSERT_NE(ImportDocument(), nullptr);
        EXPECT_EQ(ImportDocument()->GetDocTemplate(), Lumetra());
        // Of the nine items, the group, the text file and the nameless contact give no entry,
        // which leaves six.
        EXPECT_EQ(ImportDocument()->GetEntryCount(), 6);
        auto* source = dynamic_cast<wxStaticText*>(Log().Window()->FindWindow(IDC_IMPORT_SOURCE));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetLabel(), "MAPI");
        bool warned = false;
        for (const ImportLogLine& line : Log().Lines())
            warned = warned || (line.type == kLogWarning && line.id == kMsgContactNoName &&
                                line.text.find("g-nothing.vcf") != std::string::npos);
        EXPECT_TRUE(warned);
        // The bar counts the nine items of the folder; the last one moved it to 8.
        auto* bar = dynamic_cast<wxGauge*>(Log().Window()->FindWindow(IDC_IMPORT_PROGRESS));
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->IsEnabled());
        EXPECT_EQ(bar->GetRange(), 9);
        EXPECT_EQ(bar->GetValue(), 8);
        EXPECT_FALSE(UpdateState(ID_IMPORT_OUTLOOK).first);

        Press(keep ? IDC_IMPORT_KEEP : IDC_IMPORT_DISCARD);
        EXPECT_FALSE(LogShown());
        EXPECT_TRUE(UpdateState(ID_IMPORT_OUTLOOK).first);
        if (keep) {
            ASSERT_EQ(Lumetra()->GetDocumentCount(), 1u);
            auto* doc = dynamic_cast<CZorvikDoc*>(Lumetra()->GetDocument(0));
            EXPECT_EQ(PhonebookFrames(doc).size(), 1u);
            std::vector<std::string> names = Names(*doc);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names,
                      (std::vector<std::string>{"Bobby", "Dr. Karl Schmidt", "J\xFCrgen M\xFCller",
                                                "Meier, Anna", "Stadtwerke", "Zo\xEB Zed"}));
            // Without this the discard round would still find the kept phonebook where it expects
            // no document.
            CloseFamilyDocument(doc, false);
        } else {
            EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
            EXPECT_TRUE(PhonebookFrames().empty());
        }
    }
}

TEST_F(ContactImportWindows, CancelInTheFolderDialogLeavesNothingAndNoFolderOnlyClose) {
    // The dial-number button runs the action the commands were given, over the folder dialog.
    int dialRuns = 0;
    imports->SetDialSettingsAction([&dialRuns](wxWindow* parent) {
        EXPECT_NE(dynamic_cast<CContactFolderDlg*>(parent), nullptr);
        ++dialRuns;
    });
    script.On<CContactFolderDlg>([this](CContactFolderDlg& dlg) {
        // A folder is chosen before the dialog is cancelled, so the checks below show that
        // cancelling drops a choice already made.
        dlg.Tree()->SelectItem(dlg.Tree()->GetLastChild(dlg.Tree()->GetRootItem()));
        PressButton(dlg, IDC_FOLDER_ADD);
        script.Click(dlg, IDC_FOLDER_DIAL_SETTINGS);
        script.Click(dlg, wxID_CANCEL);
    });
    Command(ID_IMPORT_OUTLOOK);
    // Only the script is waited for, as a cancelled dialog starts no run that could settle.
    EXPECT_TRUE(PumpEventsUntil([this] { return script.Done(); }, 20000));
    EXPECT_EQ(dialRuns, 1);
    // The action refers to a local variable of this test, while the commands live until TearDown.
    // ImportFolders below also expects the dial-number button to be disabled, which it is only
    // without an action.
    imports->SetDialSettingsAction({});
    EXPECT_FALSE(ImportRunning());
    EXPECT_EQ(ImportDocument(), nullptr);
    EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
    EXPECT_FALSE(LogShown());

    // OK with no folder: the run fails with its error and only close is offered.
    ImportFolders({});
    EXPECT_TRUE(ImportRunning());
    EXPECT_EQ(LoggedIds(), (std::vector<uint32_t>{kMsgContactsStarted, kMsgContactsNoFolder}));
    EXPECT_TRUE(Enabled(IDC_IMPORT_CLOSE));
    EXPECT_FALSE(Enabled(IDC_IMPORT_KEEP));
    Press(IDC_IMPORT_CLOSE);
    EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
}

TEST_F(ContactImportWindows, TheCommandIsDisabledWhileAnImportRunsOrTheStoreIsMissing) {
    ASSERT_TRUE(imports->Start(Brisca(), "book.txt", [](CZorvikDoc&, CImportLog& log) {
        for (int i = 0; i < 2000 && !log.Cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return kImportCancelled;
    }));
    EXPECT_FALSE(UpdateState(ID_IMPORT_OUTLOOK).first);
    // Sent all the same (a stale menu), it opens no dialog: the script would fail on one.
    Command(ID_IMPORT_OUTLOOK);
    // The document in work still belongs to the Brisca template, so the command sent meanwhile has
    // not replaced the running import.
    EXPECT_EQ(ImportDocument()->GetDocTemplate(), Brisca());
    PressButton(*Log().Window(), IDC_IMPORT_CANCEL);
    EXPECT_TRUE(PumpEventsUntil([this] { return Enabled(IDC_IMPORT_CLOSE); }, 20000));
    Press(IDC_IMPORT_CLOSE);
    EXPECT_TRUE(UpdateState(ID_IMPORT_OUTLOOK).first);

    // The directory "gone" is never created. Only the contact import depends on the store, so the
    // text import stays enabled.
    PointStoreAt(MakeTempDir("contacts") + "/gone");
    EXPECT_FALSE(UpdateState(ID_IMPORT_OUTLOOK).first);
    EXPECT_TRUE(UpdateState(ID_IMPORT_TEXT).first);
}

} // namespace
} // namespace zorvik::test
