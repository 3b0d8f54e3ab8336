// Compare and merge through the real dialogs: the choice of the other phonebook (116), the
// family compare dialogs (117, 1543) with their difference column, the final question, and
// which phonebooks the command counts and offers.
#include "DocVwIF/doccmds_wx.h"
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/mergedlg_wx.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <wx/listbox.h>

namespace zorvik::test {
namespace {

constexpr uint32_t kApplyChanges = 61279, kMerged = 61281;

class CompareAndMerge : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        BindDocumentCommands(main, nullptr);
    }
    // Every entry as its fields, one line per entry.
    static std::vector<std::string> Lines(const CZorvikDoc& doc) {
        std::vector<std::string> out;
        for (int i = 0; i < doc.GetEntryCount(); ++i)
            out.push_back(doc.GetEntry(i)->FormatLine(';'));
        return out;
    }
    // The step for the choice dialog: expects the lines NAMES, chooses line CHOOSE with OK, or
    // cancels when CHOOSE is negative.
    void ExpectChoice(std::vector<std::string> names, int choose) {
        script.On<CMergeChoiceDlg>([this, names, choose](CMergeChoiceDlg& dlg) {
            auto* list = dynamic_cast<wxListBox*>(dlg.FindWindow(IDC_MERGE_LIST));
            ASSERT_NE(list, nullptr);
            std::vector<std::string> shown;
            for (unsigned i = 0; i < list->GetCount(); ++i)
                shown.push_back(ToCp1252(list->GetString(i)));
            EXPECT_EQ(shown, names);
            EXPECT_EQ(list->GetSelection(), 0);
            if (choose < 0) {
                script.Click(dlg, wxID_CANCEL);
                return;
            }
            list->SetSelection(choose);
            script.Click(dlg, wxID_OK);
        });
    }
    // The step for a compare dialog: expects the texts of the target, the source and the
    // difference column, and presses BUTTON.
    void ExpectCompare(std::string target, std::string source, std::string difference, int button) {
        script.On<CCompareDlg>([=, this](CCompareDlg& dlg) {
            EXPECT_EQ(ModalScript::Text(dlg, IDC_COMPARE_TARGET), target);
            EXPECT_EQ(ModalScript::Text(dlg, IDC_COMPARE_SOURCE), source);
            EXPECT_EQ(ModalScript::Text(dlg, IDC_COMPARE_DIFFERENCE), difference);
            EXPECT_EQ(dlg.FindWindow(IDC_COMPARE_TAKE_OVER)->IsEnabled(), !source.empty());
            EXPECT_EQ(dlg.FindWindow(IDC_COMPARE_DELETE)->IsEnabled(), source.empty());
            script.Click(dlg, button);
        });
    }
};

constexpr const char* kBriscaSame = "-------\n-------\n-------\n-------\n-------";

// Target Anna 200 and Bert; source Anna 100 and Carl. Anna differs in the number, Carl is new,
// Bert is only in the target: take over, take over, delete; then the final question.
TEST_F(CompareAndMerge, ChangesTheTargetOnlyAfterTheFinalYes) {
    CZorvikDoc* source = ShowRows(Brisca(), {{"Carl", "300"}, {"Anna", "100"}});
    CZorvikDoc* target = ShowRows(Brisca(), {{"Anna", "200"}, {"Bert", "150"}});
    ASSERT_TRUE(source && target);
    ASSERT_EQ(ActivePhonebookDocument(), target);
    EXPECT_TRUE(UpdateState(ID_COMPARE_MERGE).first);
    const std::vector<std::string> targetBefore = Lines(*target), sourceBefore = Lines(*source);

    auto run = [&](int finalAnswer) {
        ExpectChoice({source->GetDisplayName()}, 0);
        ExpectCompare("Anna\n200\n\n\n", "Anna\n100\n\n\n",
                      "-------\nx------\n-------\n-------\n-------", IDC_COMPARE_TAKE_OVER);
        ExpectCompare("", "Carl\n300\n\n\n", kBriscaSame, IDC_COMPARE_TAKE_OVER);
        ExpectCompare("Bert\n150\n\n\n", "", kBriscaSame, IDC_COMPARE_DELETE);
        // At the final question nothing has changed yet.
        script.On<wxGenericMessageDialog>([&, finalAnswer](wxGenericMessageDialog& box) {
            EXPECT_EQ(box.GetMessage(), ResString(kApplyChanges));
            EXPECT_EQ(Lines(*target), targetBefore);
            script.End(box, finalAnswer);
        });
        if (finalAnswer == wxID_YES)
            script.Message(kMerged);
        Command(ID_COMPARE_MERGE);
        EXPECT_TRUE(script.Done());
    };

    run(wxID_NO);
    EXPECT_EQ(Lines(*target), targetBefore);
    EXPECT_EQ(Lines(*source), sourceBefore);
    EXPECT_FALSE(target->IsModified());

    run(wxID_YES);
    EXPECT_EQ(Lines(*target), (std::vector<std::string>{"Anna;100;;;", "Carl;300;;;"}));
    EXPECT_TRUE(target->IsModified());
    EXPECT_EQ(Lines(*source), sourceBefore);
    EXPECT_FALSE(source->IsModified());
    CListViewEx* list = ViewOf(target)->GetReport();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 1), "100");
    EXPECT_EQ(list->GetItemText(1, 0), "Carl");
}

// Cancel at the choice, Cancel before any change, and Cancel after a change answered with No:
// neither phonebook changes.
TEST_F(CompareAndMerge, EveryCancelLeavesBothPhonebooksAsTheyWere) {
    CZorvikDoc* source = ShowRows(Brisca(), {{"Anna", "1"}, {"Bert", "2"}});
    CZorvikDoc* target = ShowRows(Brisca(), {{"Anna", "9"}});
    ASSERT_TRUE(source && target);
    const std::vector<std::string> targetBefore = Lines(*target), sourceBefore = Lines(*source);
    const std::string anna9 = "Anna\n9\n\n\n", anna1 = "Anna\n1\n\n\n";
    const std::string numberDiffers = "-------\nx------\n-------\n-------\n-------";

    ExpectChoice({source->GetDisplayName()}, -1);
    Command(ID_COMPARE_MERGE);

    ExpectChoice({source->GetDisplayName()}, 0);
    ExpectCompare(anna9, anna1, numberDiffers, wxID_CANCEL);
    Command(ID_COMPARE_MERGE);

    ExpectChoice({source->GetDisplayName()}, 0);
    ExpectCompare(anna9, anna1, numberDiffers, IDC_COMPARE_TAKE_OVER);
    ExpectCompare("", "Bert\n2\n\n\n", kBriscaSame, wxID_CANCEL);
    script.Message(kApplyChanges, wxID_NO);
    Command(ID_COMPARE_MERGE);

    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Lines(*target), targetBefore);
    EXPECT_EQ(Lines(*source), sourceBefore);
    EXPECT_FALSE(target->IsModified());
    EXPECT_FALSE(source->IsModified());
    EXPECT_EQ(ui.messages.size(), 1u); // only the question after the change
}

// The Lumetra dialog's eight lines: number 3, text 2 and text 4 differ; a difference in the
// preferred number alone marks nothing.
TEST_F(CompareAndMerge, LumetraDifferenceColumnMarksTheFieldsThatDiffer) {
    CZorvikDoc* source =
        ShowRows(Lumetra(), {{"Anna", "100", "", "555", "", "Support", "", "VIP"}, {"Bert", "1"}});
    CZorvikDoc* target =
        ShowRows(Lumetra(), {{"Anna", "100", "", "", "", "Sales"}, {"Bert", "", "1"}});
    ASSERT_TRUE(source && target);
    ExpectChoice({source->GetDisplayName()}, 0);
    ExpectCompare("Anna\n100\n\n\n\nSales\n\n", "Anna\n100\n\n555\n\nSupport\n\nVIP",
                  "-------\n-------\n-------\nx------\n-------\nx------\n-------\nx------",
                  IDC_COMPARE_SKIP);
    ExpectCompare("Bert\n\n1\n\n\n\n\n", "Bert\n1\n\n\n\n\n\n",
                  "-------\nx------\nx------\n-------\n-------\n-------\n-------\n-------",
                  wxID_CANCEL);
    Command(ID_COMPARE_MERGE);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.shown, (std::vector<wxString>{"116", "1543", "1543"}));
}

// A phonebook that an import is still filling (made by CreateFamilyDocument, not yet shown)
// neither enables the command nor is offered; a phonebook of the other family is not either.
TEST_F(CompareAndMerge, AHiddenDocumentIsNeverOffered) {
    CZorvikDoc* other = ShowRows(Lumetra(), {{"Lena", "5"}});
    CZorvikDoc* target = ShowRows(Brisca(), {{"Anna", "1"}});
    auto* importing = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(Brisca()));
    ASSERT_TRUE(other && target && importing);
    std::unique_ptr<CPBEntry> imported = importing->CreateEntry();
    imported->ToPc();
    imported->SetField(0, "Imported");
    importing->AddEntry(std::move(imported), 1, false);
    ASSERT_EQ(ActivePhonebookDocument(), target);
    EXPECT_FALSE(UpdateState(ID_COMPARE_MERGE).first);
    Command(ID_COMPARE_MERGE); // no dialog: the script would fail on one

    CZorvikDoc* second = ShowRows(Brisca(), {{"Bert", "2"}});
    ASSERT_TRUE(ActivateDocument(target));
    ASSERT_TRUE(PumpEventsUntil([&] { return ActivePhonebookDocument() == target; }));
    EXPECT_TRUE(UpdateState(ID_COMPARE_MERGE).first);
    ExpectChoice({second->GetDisplayName()}, -1);
    Command(ID_COMPARE_MERGE);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(importing->GetEntryCount(), 1);
    EXPECT_EQ(importing->GetViewCount(), 0u);
    DiscardFamilyDocument(Brisca(), importing);
}

} // namespace
} // namespace zorvik::test
