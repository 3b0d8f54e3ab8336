// The entry edit dialogs through their real windows, opened by the list view's commands.
#include "DocVwIF/entrydlg_wx.h"
#include "DocVwIF/entryedit.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <wx/textctrl.h>

namespace zorvik::test {
namespace {

using EntryDialog = ViewTest;

// A dialog of another type fails the test and gives null.
CEntryEditDlg* AsEntryDialog(wxDialog& dlg) {
    auto* entry = dynamic_cast<CEntryEditDlg*>(&dlg);
    EXPECT_NE(entry, nullptr);
    return entry;
}

TEST_F(EntryDialog, OkWithoutAChangeLeavesTheDocumentUnmodified) {
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Anton", "Berta", "Caesar"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    // The middle row has a neighbour on both sides, so both buttons must be enabled.
    SelectRows(view, {1});
    wxString shownName;
    bool previous = false, next = false;
    // Handlers are set before the command, because the command runs the dialog modally and returns
    // only after it has closed. The captured locals are therefore still alive when the handler
    // runs.
    script.OnAny([&](wxDialog& dlg) {
        CEntryEditDlg* entry = AsEntryDialog(dlg);
        shownName = entry->FieldControl(0)->GetValue();
        previous = dlg.FindWindow(IDC_ENTRY_PREVIOUS)->IsEnabled();
        next = dlg.FindWindow(IDC_ENTRY_NEXT)->IsEnabled();
        PressButton(dlg, wxID_OK);
        // OK has already closed the dialog, so the handler gives no result of its own; handlers
        // that leave it open return wxID_CANCEL.
        return -1;
    });
    Command(ID_EDIT_ENTRY);
    EXPECT_EQ(script.shown, std::vector<wxString>{"1542"});
    EXPECT_EQ(shownName, "Berta");
    EXPECT_TRUE(previous);
    EXPECT_TRUE(next);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1});
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EntryDialog, RenamingToAnExistingNameIsRefusedWith61282) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Anton", "Berta", "Caesar"});
    ASSERT_NE(doc, nullptr);
    SelectRows(ViewOf(doc), {2});
    script.OnAny([&](wxDialog& dlg) {
        AsEntryDialog(dlg)->FieldControl(0)->SetValue("Anton");
        PressButton(dlg, wxID_OK); // the message comes; the dialog stays open
        // Still modal after OK means that the refusal did not close the dialog, so the handler has
        // to cancel it.
        EXPECT_TRUE(dlg.IsModal());
        return wxID_CANCEL;
    });
    // Answers the message that comes up while the first handler is still running, so it too must
    // be queued before the command.
    script.Message(kMsgEntryDuplicate, wxID_OK);
    Command(ID_EDIT_ENTRY);
    // The entry dialog comes first, then the message raised from inside it.
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0], "106");
    EXPECT_EQ(ui.messages,
              (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgEntryCaption, kMsgEntryDuplicate}}));
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Anton", "Berta", "Caesar"}));
    EXPECT_FALSE(doc->IsModified());
}

// Fills each of the eight fields to its limit of 24 characters, types one more and expects the
// text, the cursor and the count of undone keystrokes to show that just this one was taken back.
TEST_F(EntryDialog, A25thCharacterInAnyLumetraFieldIsUndone) {
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Anton"});
    ASSERT_NE(doc, nullptr);
    script.OnAny([&](wxDialog& dlg) {
        CEntryEditDlg* entry = AsEntryDialog(dlg);
        for (int field = 0; field < 8; ++field) {
            wxTextCtrl* text = entry->FieldControl(field);
            // Numbers take digits, the other fields letters.
            const wxString full(field >= 1 && field <= 3 ? '5' : 'k', 24);
            text->SetValue(full);
            EXPECT_EQ(text->GetValue(), full) << field;
            // Read after the full text was set, so that only the following keystroke can raise the
            // count.
            const int undone = entry->GetUndoneKeystrokes();
            // SetValue leaves the cursor at the start; without this the extra character would be
            // typed in front of the text.
            text->SetInsertionPointEnd();
            text->WriteText(field >= 1 && field <= 3 ? "6" : "m"); // the 25th keystroke
            EXPECT_EQ(text->GetValue(), full) << field;
            EXPECT_EQ(entry->GetUndoneKeystrokes(), undone + 1) << field;
            // Putting the old text back must not send the cursor to the start, or the user's next
            // character would land in the wrong place.
            EXPECT_EQ(text->GetInsertionPoint(), 24) << field;
        }
        // A character the telephone has no code for is undone too; a good one stays.
        wxTextCtrl* name = entry->FieldControl(0);
        name->SetValue("Ab");
        name->SetInsertionPointEnd();
        // One character in three bytes. With "Ab" the field is far below 24, so only the character
        // set can refuse it.
        name->WriteText(wxString::FromUTF8("\xe4\xb8\xad"));
        EXPECT_EQ(name->GetValue(), "Ab");
        // Lands behind "Ab", which shows that the cursor also survived this undo.
        name->WriteText("c");
        EXPECT_EQ(name->GetValue(), "Abc");
        return wxID_CANCEL;
    });
    Command(ID_NEW_ENTRY);
    EXPECT_EQ(script.shown, std::vector<wxString>{"1542"});
    // The dialog was cancelled, so only Anton remains.
    EXPECT_EQ(doc->GetEntryCount(), 1);
}

TEST_F(EntryDialog, NewEntryIsStoredInNameOrderAndSelected) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Anton", "Caesar"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    script.OnAny([&](wxDialog& dlg) {
        CEntryEditDlg* entry = AsEntryDialog(dlg);
        // A new entry has no place in the list yet, so there is nothing to step to in either
        // direction.
        EXPECT_FALSE(dlg.FindWindow(IDC_ENTRY_PREVIOUS)->IsEnabled());
        EXPECT_FALSE(dlg.FindWindow(IDC_ENTRY_NEXT)->IsEnabled());
        entry->FieldControl(0)->SetValue("Berta");
        entry->FieldControl(1)->SetValue("0301");
        PressButton(dlg, wxID_OK);
        return -1;
    });
    Command(ID_NEW_ENTRY);
    // Berta was added last but sorts between the two others, so she gets index 1; the checks below
    // look for her number and the selection there.
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Anton", "Berta", "Caesar"}));
    EXPECT_EQ(doc->GetEntry(1)->GetField(1), "0301");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1});
    // The list window shows the new number as well, so the view was refreshed along with the
    // document.
    EXPECT_EQ(view->GetReport()->GetItemText(1, 1), "0301");
}

TEST_F(EntryDialog, ACancelledNewEntrySelectsEveryRow) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Anton", "Berta"});
    ASSERT_NE(doc, nullptr);
    script.OnAny([](wxDialog&) { return wxID_CANCEL; });
    Command(ID_NEW_ENTRY);
    EXPECT_EQ(doc->GetEntryCount(), 2);
    EXPECT_EQ(ViewOf(doc)->GetSelectedIndexes(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(doc->IsModified());
}

// Steps through all three entries in one dialog. The first step carries a change, the second none.
TEST_F(EntryDialog, NextStoresTheChangeAndLoadsTheFollowingEntry) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Anton", "Berta", "Caesar"});
    ASSERT_NE(doc, nullptr);
    SelectRows(ViewOf(doc), {0});
    std::vector<wxString> names;
    script.OnAny([&](wxDialog& dlg) {
        CEntryEditDlg* entry = AsEntryDialog(dlg);
        entry->FieldControl(2)->SetValue("room 4");
        PressButton(dlg, IDC_ENTRY_NEXT);
        // Read after the button was pressed, so the name is that of the entry just loaded: Berta,
        // then Caesar.
        names.push_back(entry->FieldControl(0)->GetValue());
        PressButton(dlg, IDC_ENTRY_NEXT);
        names.push_back(entry->FieldControl(0)->GetValue());
        // Caesar is the last of three entries, so only the way back is left.
        EXPECT_FALSE(dlg.FindWindow(IDC_ENTRY_NEXT)->IsEnabled());
        EXPECT_TRUE(dlg.FindWindow(IDC_ENTRY_PREVIOUS)->IsEnabled());
        return wxID_CANCEL;
    });
    Command(ID_EDIT_ENTRY);
    EXPECT_EQ(names, (std::vector<wxString>{"Berta", "Caesar"}));
    // Next had already stored the change, so the later Cancel does not take it back and the
    // document stays modified.
    EXPECT_EQ(doc->GetEntry(0)->GetField(2), "room 4");
    // The text typed for Anton was not carried over: the field was loaded afresh for Berta and
    // stored without it.
    EXPECT_EQ(doc->GetEntry(1)->GetField(2), "");
    EXPECT_TRUE(doc->IsModified());
    // Cancel on the third entry leaves it selected.
    EXPECT_EQ(ViewOf(doc)->GetSelectedIndexes(), std::vector<int>{2});
}

} // namespace
} // namespace zorvik::test
