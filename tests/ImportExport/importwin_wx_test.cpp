// The import windows through the text import command and the real windows: the text file
// dialog's preview following the separator, the encoding and the column map; imports with
// warnings kept and discarded, with warnings not listed, a clean one, a cancelled one; a
// double-click on a message line opening the source in the text pad.
#include "ImportExport/importcmds_wx.h"

#include "Common/textpad_wx.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textimport.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/generic/filectrlg.h>
#include <wx/listctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::test {
namespace {

class ImportWindows : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        IEConfigSet().LoadFrom(std::string());
        imports = std::make_unique<CImportCommands>(main);
        std::string name;
        ASSERT_TRUE(Brisca()->GetDocString(name, CDocTemplate::docName));
        g_setPreselectedImportText->WriteText(name);
        g_setDiagImportWarnings->WriteNumber(1);
        g_setDiagImportErrors->WriteNumber(1);
        g_setDialConvActive->WriteNumber(0);
    }
    void TearDown() override {
        imports.reset();
        textPad.reset();
        IEConfigSet().LoadFrom(std::string());
        ViewTest::TearDown();
    }

    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    CImportLogWindow& Log() { return imports->LogWindow(); }
    bool Enabled(int id) {
        wxWindow* w = Log().Window() ? Log().Window()->FindWindow(id) : nullptr;
        return w && w->IsEnabled();
    }
    // Which of cancel, keep, discard and close are enabled.
    std::vector<bool> Buttons() {
        return {Enabled(IDC_IMPORT_CANCEL), Enabled(IDC_IMPORT_KEEP), Enabled(IDC_IMPORT_DISCARD),
                Enabled(IDC_IMPORT_CLOSE)};
    }
    bool LogShown() { return Log().Window() && Log().Window()->IsShown(); }
    wxListCtrl* Lines() { return Log().List(); }
    // The run has ended: the phonebook shown, or the user asked.
    bool Settled() {
        return !ImportRunning() || Enabled(IDC_IMPORT_KEEP) || Enabled(IDC_IMPORT_CLOSE);
    }
    // The text import of PATH through the command and its file dialog, until it has settled.
    void ImportThroughCommand(const std::string& path) {
        ImportThroughCommandThen(path, [] {});
    }
    // The same, with MEANWHILE run on the main thread right after the run has started.
    void ImportThroughCommandThen(const std::string& path, const std::function<void()>& meanwhile) {
        script.On<CTextFileDlg>(ChooseFile(path));
        Command(ID_IMPORT_TEXT);
        meanwhile();
        EXPECT_TRUE(PumpEventsUntil([this] { return Settled(); }, 20000));
    }
    void Press(int id) {
        ASSERT_TRUE(Enabled(id)) << id;
        PressButton(*Log().Window(), id);
        EXPECT_TRUE(PumpEventsUntil([] { return !ImportRunning(); }, 20000));
    }

    std::unique_ptr<CImportCommands> imports;
    std::unique_ptr<CDocTemplate> textPad;
};

const std::vector<bool> kRunning = {true, false, false, false};
const std::vector<bool> kKeepOrDiscard = {false, true, true, false};
const std::vector<bool> kCloseOnly = {false, false, false, true};

// A Brisca line has five fields: the first line is short, which is a warning with its line; the
// third has no name, which is a warning wider than the list.
const char* kWithWarning = "Anna,0301\nBert,0402,,,\n,0503,,,\n";

// A typed name is a file of the shown folder, one with a folder part below it too.
TEST_F(ImportWindows, AnImportFileTypedWithoutItsFullPathIsFoundFromTheShownFolder) {
    const std::string top = File("top.csv", "Anna,0301\n");
    ASSERT_TRUE(wxFileName::Mkdir(WxPath(dir + "/sub")));
    const std::string below = File("sub/below.csv", "Bert,0402\n");
    CTextFileDlg dlg(main, CFileDlg::kOpen, "", false);
    dlg.FileCtrl()->SetDirectory(WxPath(dir));
    FileNameBox(dlg)->SetValue("top.csv");
    EXPECT_EQ(dlg.PreviewPath(), top);
    FileNameBox(dlg)->SetValue("sub/below.csv");
    EXPECT_EQ(dlg.PreviewPath(), below);
}

TEST_F(ImportWindows, ThePreviewFollowsTheSeparatorTheEncodingAndTheColumnMap) {
    IEConfigSet().Select(kConfigBrisca);
    // Comma is the configured separator; the file is UTF-8 and holds a semicolon too.
    const std::string path = File("book.csv", "M\xC3\xBCller;Hans,0301\nBert;B,0402\n");
    CTextFileDlg dlg(main, CFileDlg::kOpen, "", false);
    wxListCtrl* preview = dlg.Preview();
    ASSERT_NE(preview, nullptr);
    FileNameBox(dlg)->SetValue(WxPath(path));
    EXPECT_EQ(dlg.PreviewPath(), path);
    auto cell = [preview](long row, int column) {
        return ToCp1252(preview->GetItemText(row, column));
    };
    auto header = [preview](int column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        preview->GetColumn(column, item);
        return ToCp1252(item.GetText());
    };
    auto choose = [&dlg](int id, auto matches) {
        auto* box = dynamic_cast<wxChoice*>(dlg.FindWindow(id));
        ASSERT_NE(box, nullptr);
        for (unsigned i = 0; i < box->GetCount(); ++i) {
            if (matches(box, i)) {
                box->SetSelection(static_cast<int>(i));
                wxCommandEvent event(wxEVT_CHOICE, id);
                event.SetEventObject(box);
                box->ProcessWindowEvent(event);
                return;
            }
        }
        ADD_FAILURE() << "no such choice in " << id;
    };
    ASSERT_EQ(preview->GetItemCount(), 2);
    EXPECT_EQ(preview->GetColumnCount(), 2);
    EXPECT_EQ(cell(0, 0), "M\xFCller;Hans");
    EXPECT_EQ(cell(1, 1), "0402");

    // Semicolon: other columns at once, and the configuration has it.
    choose(IDC_TEXT_SEPARATOR, [](wxChoice* box, unsigned i) {
        return SeparatorCharOf(
                   static_cast<int32_t>(reinterpret_cast<intptr_t>(box->GetClientData(i)))) == ';';
    });
    EXPECT_EQ(IEConfigSet().SeparatorChar(), ';');
    EXPECT_EQ(cell(0, 0), "M\xFCller");
    EXPECT_EQ(cell(0, 1), "Hans,0301");

    // The bytes read as CP1252 instead of the UTF-8 found.
    choose(IDC_TEXT_ENCODING,
           [](wxChoice* box, unsigned i) { return box->GetString(i).StartsWith("CP1252"); });
    EXPECT_EQ(cell(0, 0), "M\xC3\xBCller");
    EXPECT_TRUE(dlg.Choice().encodingGiven);
    EXPECT_EQ(dlg.Choice().encoding, TextEncoding::cp1252);

    // Columns by position: the second column fills the name, the first the number.
    const auto& titles = IEConfigSet().Current().titleMap;
    EXPECT_EQ(header(0), "1: " + titles[0].first);
    choose(IDC_TEXT_COLUMN_MAP, [](wxChoice*, unsigned i) {
        return i == static_cast<unsigned>(ColumnMapMode::positions);
    });
    ModalScript::Type(dlg, IDC_TEXT_COLUMN_POSITIONS, "2,1");
    EXPECT_EQ(IEConfigSet().Current().columnMap.Text(), "2,1");
    EXPECT_EQ(header(0), "1: " + titles[1].first);
    EXPECT_EQ(header(1), "2: " + titles[0].first);
    // Positions that are no list leave the map as it was.
    ModalScript::Type(dlg, IDC_TEXT_COLUMN_POSITIONS, "two");
    EXPECT_EQ(IEConfigSet().Current().columnMap.Text(), "2,1");
}

TEST_F(ImportWindows, AnImportWithWarningsIsKeptOrDiscardedAsTheUserDecides) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "discard");
        ImportThroughCommand(File("warn.txt", kWithWarning));
        EXPECT_TRUE(ImportRunning());
        EXPECT_FALSE(UpdateState(ID_IMPORT_TEXT).first);
        EXPECT_TRUE(LogShown());
        EXPECT_EQ(Buttons(), kKeepOrDiscard);
        // Not shown before the decision.
        EXPECT_TRUE(PhonebookFrames().empty());
        ASSERT_NE(ImportDocument(), nullptr);
        EXPECT_EQ(Names(*ImportDocument()), (std::vector<std::string>{"Anna", "Bert"}));
        bool listed = false;
        for (const ImportLogLine& line : Log().Lines())
            listed = listed || (line.type == kLogWarning && line.id == kMsgFieldCount &&
                                line.itemData == (1u << 16));
        EXPECT_TRUE(listed);
        EXPECT_EQ(static_cast<size_t>(Lines()->GetItemCount()), Log().Lines().size());
        // The list scrolls sideways to its widest line.
        EXPECT_GT(Log().WidestLine(), Lines()->GetClientSize().GetWidth());
        EXPECT_GE(Lines()->GetColumnWidth(0), Log().WidestLine());

        Press(keep ? IDC_IMPORT_KEEP : IDC_IMPORT_DISCARD);
        EXPECT_FALSE(LogShown());
        EXPECT_TRUE(UpdateState(ID_IMPORT_TEXT).first);
        if (keep) {
            ASSERT_EQ(Brisca()->GetDocumentCount(), 1u);
            auto* doc = dynamic_cast<CZorvikDoc*>(Brisca()->GetDocument(0));
            EXPECT_EQ(PhonebookFrames(doc).size(), 1u);
            CloseFamilyDocument(doc, false);
        } else {
            EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
            EXPECT_TRUE(PhonebookFrames().empty());
        }
    }
}

TEST_F(ImportWindows, WarningsThatAreNotListedStillLeaveTheDecision) {
    g_setDiagImportWarnings->WriteNumber(0);
    ImportThroughCommand(File("warn.txt", kWithWarning));
    for (const ImportLogLine& line : Log().Lines())
        EXPECT_NE(line.type, kLogWarning) << line.text;
    for (long i = 0; i < Lines()->GetItemCount(); ++i)
        EXPECT_EQ(Lines()->GetItemData(i), 0u);
    EXPECT_EQ(Buttons(), kKeepOrDiscard);
    Press(IDC_IMPORT_DISCARD);
    EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
}

TEST_F(ImportWindows, ACleanImportShowsThePhonebookAtOnceAndClosesTheLog) {
    ImportThroughCommand(File("clean.txt", "Anna,0301,x,y,z\nBert,0402,,,\n"));
    EXPECT_FALSE(ImportRunning());
    EXPECT_FALSE(LogShown());
    ASSERT_EQ(Brisca()->GetDocumentCount(), 1u);
    auto* doc = dynamic_cast<CZorvikDoc*>(Brisca()->GetDocument(0));
    EXPECT_EQ(PhonebookFrames(doc).size(), 1u);
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Anna", "Bert"}));
}

TEST_F(ImportWindows, ACancelledImportOffersOnlyCloseWhichDiscardsThePhonebook) {
    const std::string path = File("book.txt", "Anna,0301,,,\nBert,0402,,,\n");
    // The run waits for the user's cancel before it reads, so that the cancel comes in time.
    ASSERT_TRUE(imports->Start(Brisca(), path, [path](CZorvikDoc& doc, CImportLog& log) {
        for (int i = 0; i < 2000 && !log.Cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ImportText(doc, path, log);
    }));
    EXPECT_EQ(Buttons(), kRunning);
    // A second import does nothing meanwhile.
    EXPECT_FALSE(
        imports->Start(Brisca(), path, [](CZorvikDoc&, CImportLog&) { return kImportClean; }));
    PressButton(*Log().Window(), IDC_IMPORT_CANCEL);
    EXPECT_TRUE(PumpEventsUntil([this] { return Enabled(IDC_IMPORT_CLOSE); }, 20000));
    EXPECT_EQ(Buttons(), kCloseOnly);
    EXPECT_EQ(Log().Lines().back().id, kMsgCancelled);
    Press(IDC_IMPORT_CLOSE);
    EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
    EXPECT_FALSE(LogShown());
}

TEST_F(ImportWindows, TheRunReadsTheConfigurationAsItWasWhenItWasStarted) {
    // While the run reads, the main thread changes the configuration set, as a text export's
    // dialog does: another family's record selected, and a first line that is a title line. The
    // run goes on with the record it was started with and leaves the set as the main thread has
    // it.
    ImportThroughCommandThen(File("book.txt", "Anna,0301,,,\nBert,0402,,,\n"), [] {
        IEConfigSet().SetHeader(1, 0);
        IEConfigSet().Select(kConfigLumetra);
    });
    EXPECT_EQ(IEConfigSet().CurrentKey(), kConfigLumetra);
    ASSERT_EQ(Brisca()->GetDocumentCount(), 1u);
    auto* doc = dynamic_cast<CZorvikDoc*>(Brisca()->GetDocument(0));
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Anna", "Bert"}));
}

TEST_F(ImportWindows, ADoubleClickOnALineWithALineNumberOpensTheSourceThere) {
    textPad = CreateTextPadTemplate();
    InstallTextPadFrames(*textPad);
    Log().SetSourceOpener([this](const std::string& path, unsigned line, unsigned position) {
        ShowSourcePosition(*textPad, path, line, position);
    });
    const std::string path = File("warn.txt", kWithWarning);
    ImportThroughCommand(path);
    wxListCtrl* lines = Lines();
    auto doubleClick = [lines](long index) {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, lines->GetId());
        event.SetEventObject(lines);
        event.m_itemIndex = index;
        lines->ProcessWindowEvent(event);
    };
    long withLine = -1;
    for (long i = 0; i < lines->GetItemCount(); ++i) {
        if (lines->GetItemData(i) == (1u << 16))
            withLine = i;
    }
    ASSERT_GE(withLine, 0);
    // The first line ("Import started") has no line number: nothing opens.
    doubleClick(0);
    EXPECT_EQ(textPad->GetDocumentCount(), 0u);
    doubleClick(withLine);
    ASSERT_EQ(textPad->GetDocumentCount(), 1u);
    CTextPadFrame* frame = TextPadFrameOf(textPad->GetDocument(0));
    ASSERT_NE(frame, nullptr);
    long from = 0, to = 0;
    frame->View()->GetSelection(&from, &to);
    EXPECT_EQ(ToCp1252(frame->View()->GetRange(from, to)), "Anna,0301\n");
    Press(IDC_IMPORT_DISCARD);
    frame->Destroy();
}

} // namespace
} // namespace zorvik::test
