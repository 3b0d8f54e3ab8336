// The commands that import the older tool's files, through the real windows: the family choice,
// the file dialog with its stored filter, the owner's password query of the record form (a wrong
// password asked again, a cancel), the outcome's message, and the new phonebook shown only after
// a successful import; damaged and unreadable files leave no window.
#include "Common/familydlg_wx.h"
#include "Common/userdlg_wx.h"
#include "ImportExport/oldercmds_wx.h"
#include "ImportExport/olderimport.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <gtest/gtest.h>
#include <wx/generic/filectrlg.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zorvik::test {
namespace {

constexpr uint32_t kMsgWrongOwnerPassword = 61232;

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(ZORVIK_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class OlderImportCommands : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        BindOlderImportCommands(main);
        g_setPreselectedImport285->WriteText("");
        g_setFileDlgFilterIdx285->WriteNumber(0);
    }
    // A copy of the fixture NAME (cut to SIZE bytes when given) in the test's directory.
    std::string Copy(const std::string& name, size_t size = std::string::npos) {
        const std::string path = dir + "/" + std::to_string(++files) + "-" + name;
        EXPECT_TRUE(WriteFile(path, ReadFixture(name).substr(0, size)));
        return path;
    }
    void Preselect(CDocTemplate* tmpl) {
        std::string name;
        ASSERT_TRUE(tmpl->GetDocString(name, CDocTemplate::docName));
        g_setPreselectedImport285->WriteText(name);
    }
    // The family choice: line ROW, then OK.
    void ExpectFamily(int row) {
        script.On<CFamilyChoiceDlg>([this, row](CFamilyChoiceDlg& dlg) {
            EXPECT_EQ(dlg.GetTitle(), ResString(61388));
            auto* list = dynamic_cast<wxListBox*>(dlg.FindWindow(IDC_FAMILY_LIST));
            ASSERT_NE(list, nullptr);
            list->SetSelection(row);
            script.Click(dlg, wxID_OK);
        });
    }
    // The owner's password query: the owner's name is shown, PASSWORD typed (empty: cancelled).
    void ExpectPassword(const std::string& password) {
        script.On<CPasswordQueryDlg>([this, password](CPasswordQueryDlg& dlg) {
            auto* owner = dynamic_cast<wxStaticText*>(dlg.FindWindow(IDC_QUERY_OWNER));
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(owner->GetLabel(), "otto");
            if (password.empty()) {
                script.Click(dlg, wxID_CANCEL);
                return;
            }
            ModalScript::Type(dlg, IDC_PASSWORD, password);
            script.Click(dlg, wxID_OK);
        });
    }
    // Runs COMMAND until every dialog of the script has been answered.
    void Run(uint32_t command) {
        Command(command);
        EXPECT_TRUE(
            PumpEventsUntil([this] { return script.Done() && !ModalScript::TopModal(); }, 20000));
    }
    // The documents of TMPL, each with a window.
    std::vector<CZorvikDoc*> Shown(CDocTemplate* tmpl) {
        std::vector<CZorvikDoc*> out;
        for (size_t i = 0; i < tmpl->GetDocumentCount(); ++i) {
            auto* doc = dynamic_cast<CZorvikDoc*>(tmpl->GetDocument(i));
            EXPECT_NE(ViewOf(doc), nullptr) << "a document without a window";
            out.push_back(doc);
        }
        return out;
    }

    int files = 0;
};

TEST_F(OlderImportCommands, RecordFormOpensAfterTheOwnersPassword) {
    g_setFileDlgFilterIdx285->WriteNumber(1);
    const std::string path = Copy("oldertool.dat");
    ExpectFamily(0); // Brisca
    script.On<CFileDlg>([path](CFileDlg& dlg) {
        // The filter last used, then another one chosen for the next time.
        EXPECT_EQ(dlg.FileCtrl()->GetFilterIndex(), 1);
        dlg.FileCtrl()->SetFilterIndex(0);
        ChooseFile(path)(dlg);
    });
    ExpectPassword("falsch");
    script.Message(kMsgWrongOwnerPassword);
    ExpectPassword("alt285");
    script.Message(kMsgOlderImported);
    Run(ID_IMPORT_OLDER_RECORDS);

    EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
    std::vector<CZorvikDoc*> docs = Shown(Brisca());
    ASSERT_EQ(docs.size(), 1u);
    // The record without a name makes no Brisca entry; the new Brisca phonebook's character set
    // (the English one) has no umlauts, which become spaces.
    EXPECT_EQ(Sorted(Names(*docs[0])),
              (std::vector<std::string>{"Albers, Anna", "M ller, J rg", "Zacharias Zimmermann-X"}));
    EXPECT_TRUE(docs[0]->IsModified());
    EXPECT_EQ(g_setFileDlgFilterIdx285->ReadNumber(), 0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kStrUserCaption, kMsgWrongOwnerPassword}, {kStrOlderImportCaption, kMsgOlderImported}};
    EXPECT_EQ(ui.messages, expected);
}

TEST_F(OlderImportCommands, RecordFormWithoutThePasswordLeavesNoPhonebook) {
    Preselect(Lumetra());
    script.On<CFileDlg>(ChooseFile(Copy("oldertool.dat")));
    ExpectPassword("");
    script.Message(kMsgOlderPasswordCancelled);
    Run(ID_IMPORT_OLDER_RECORDS);
    EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
    EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
}

TEST_F(OlderImportCommands, LineFormOpensWithItsEntries) {
    ExpectFamily(1); // Lumetra
    script.On<CFileDlg>(ChooseFile(Copy("oldertool.285")));
    script.Message(kMsgOlderImported);
    Run(ID_IMPORT_OLDER_LINES);
    std::vector<CZorvikDoc*> docs = Shown(Lumetra());
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(Sorted(Names(*docs[0])),
              (std::vector<std::string>{"", "Albers, Anna", "M\xFCller, J\xF6rg",
                                        "Zacharias Zimmermann-Xyl"}));
    // The class name of the record's letter is the fifth field.
    int albers = 0;
    for (int i = 0; i < docs[0]->GetEntryCount(); ++i) {
        if (docs[0]->GetEntry(i)->GetField(0) == "Albers, Anna") {
            EXPECT_EQ(docs[0]->GetEntry(i)->GetField(4), "Kunden");
            ++albers;
        }
    }
    EXPECT_EQ(albers, 1);
}

// Each failure shows its message once and leaves no phonebook behind.
TEST_F(OlderImportCommands, AFileThatCannotBeImportedLeavesNoWindow) {
    Preselect(Lumetra());
    const std::string pipe = dir + "/pipe.dat";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string wrongMagic = ReadFixture("oldertool.dat");
    wrongMagic[0] = 'X';
    const std::string wrongMagicPath = dir + "/magic.dat";
    ASSERT_TRUE(WriteFile(wrongMagicPath, wrongMagic));
    struct Case {
        uint32_t command;
        std::string path;
        bool password;
        uint32_t message;
    };
    const std::vector<Case> cases = {
        {ID_IMPORT_OLDER_RECORDS, pipe, false, kMsgOlderCannotOpen},
        {ID_IMPORT_OLDER_RECORDS, Copy("oldertool.dat", 40), false, kMsgOlderHeaderShort},
        {ID_IMPORT_OLDER_RECORDS, wrongMagicPath, false, kMsgOlderWrongHeader},
        // Cut in the second record: the first one was read, yet the import has failed.
        {ID_IMPORT_OLDER_RECORDS, Copy("oldertool.dat", 332 + 202 + 100), true,
         kMsgOlderReadFailed},
        // Cut inside an entry group.
        {ID_IMPORT_OLDER_LINES, Copy("oldertool.285", 200), false, kMsgOlderReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ui.messages.clear();
        script.On<CFileDlg>(ChooseFile(c.path));
        if (c.password)
            ExpectPassword("alt285");
        script.Message(c.message);
        Run(c.command);
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
        EXPECT_TRUE(PhonebookFrames(nullptr).empty());
    }

    // The file dialog cancelled: nothing is read, nothing shown.
    ui.messages.clear();
    script.On<CFileDlg>([this](CFileDlg& dlg) { script.End(dlg, wxID_CANCEL); });
    Run(ID_IMPORT_OLDER_LINES);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
}

} // namespace
} // namespace zorvik::test
