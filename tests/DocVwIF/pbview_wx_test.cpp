// The phonebook windows through their real controls: the frame and its view, column sorting,
// the view modes, deleting selected rows, the search box, and the report list's own rules
// (shortening a cell's text, the margins and alignment, selection by mouse and keys).
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/lumetradoc.h"
#include "Entries/lumetraentry.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <wx/checkbox.h>
#include <wx/headerctrl.h>
#include <wx/settings.h>
#include <wx/srchctrl.h>

#include <wx/image.h>

#include <cstring>

namespace zorvik::test {
namespace {

using PhonebookWindow = ViewTest;

// The fixture numbers the names downward in hundreds: of four names the first gets 400 and the
// last 100. Delta, given first, must therefore carry 400 with it to the bottom row once the names
// are sorted.
TEST_F(PhonebookWindow, ShowsTheEntriesAndClosingTheLastWindowClosesTheDocument) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Delta", "Alpha", "Charlie", "Bravo"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CListViewEx* list = view->GetReport();
    ASSERT_EQ(list->GetItemCount(), 4);
    ASSERT_EQ(list->GetColumnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list->GetColumn(c, column));
        // The headings are consecutive string resources, so column c reads string 61243 + c,
        // ending at 61247 for column 4.
        EXPECT_EQ(column.GetText(), ResString(61243 + static_cast<uint32_t>(c)));
        EXPECT_EQ(list->GetColumnWidth(c), 110);
    }
    // The first showing sorts by name.
    EXPECT_EQ(list->GetItemText(0, 0), "Alpha");
    EXPECT_EQ(list->GetItemText(3, 0), "Delta");
    EXPECT_EQ(list->GetItemText(3, 1), "400");
    // Sorting for the first showing reorders the entries, yet it must not count as a change by the
    // user.
    EXPECT_FALSE(doc->IsModified());

    // The view's commands without a selection.
    EXPECT_FALSE(UpdateState(ID_EDIT_ENTRY).first);
    // Editing and deleting need a selection, so both are disabled here, while adding an entry is
    // possible without one.
    EXPECT_FALSE(UpdateState(ID_DELETE_ENTRIES).first);
    EXPECT_TRUE(UpdateState(ID_NEW_ENTRY).first);

    EXPECT_EQ(ActivePhonebookDocument(), doc);
    PhonebookFrames(doc).front()->Close();
    // The document is gone as soon as Close returns, but the frame itself is destroyed later, from
    // the event loop. That is why the frame list is polled on the next line instead of being
    // checked at once.
    EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
    EXPECT_TRUE(PumpEventsUntil([] { return PhonebookFrames().empty(); }));
}

TEST_F(PhonebookWindow, ColumnClicksSortInTheirDirectionsWithoutMarkingTheDocument) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Bravo", "Alpha", "Charlie"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    // Sends the list the event of a click on a column heading and returns that column's texts from
    // top to bottom. ProcessEvent runs the handlers before it returns, so the rows read afterwards
    // already have the new order.
    auto click = [&](int column) {
        wxListEvent e(wxEVT_LIST_COL_CLICK, list->GetId());
        e.SetEventObject(list);
        e.m_col = column;
        list->GetEventHandler()->ProcessEvent(e);
        std::vector<std::string> shown;
        for (long r = 0; r < list->GetItemCount(); ++r)
            shown.push_back(ToCp1252(list->GetItemText(r, column)));
        return shown;
    };
    using Rows = std::vector<std::string>;
    EXPECT_EQ(click(0), (Rows{"Charlie", "Bravo", "Alpha"})); // name: descending first
    EXPECT_EQ(click(0), (Rows{"Alpha", "Bravo", "Charlie"})); // then ascending
    // Moving to another column starts again with descending, whatever direction the previous
    // column ended in. Bravo has 300, Alpha 200 and Charlie 100.
    EXPECT_EQ(click(1), (Rows{"300", "200", "100"}));         // a number: descending first
    EXPECT_EQ(click(1), (Rows{"100", "200", "300"}));
    EXPECT_EQ(view->SortState().GetSortColumn(), 1);
    EXPECT_FALSE(doc->IsModified());

    // The file keeps the order of the last sort.
    click(1);
    // The click before this was the third on the number column, so after descending and ascending
    // the order is descending again: 300, 200, 100. Saving under a new path must write the entries
    // in just that order.
    ASSERT_TRUE(doc->DoSave(dir + "/sorted.pb"));
    const std::string bytes = ReadFile(dir + "/sorted.pb");
    const size_t block = doc->GetEntry(0)->GetDataSize();
    // The file is a header followed by one block of equal size per entry, with nothing after them.
    // This has to be a fatal check, because the loop below computes addresses in the buffer from
    // these sizes.
    ASSERT_EQ(bytes.size(), kHeaderSize + 3 * block);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CPBEntry> stored = doc->CreateEntry();
        // Block i is read back into a fresh entry and compared with entry i in memory, so a wrong
        // order in the file shows up as well as damaged data.
        ASSERT_TRUE(stored->LoadData(
            reinterpret_cast<const uint8_t*>(bytes.data()) + kHeaderSize + i * block, block));
        EXPECT_EQ(std::memcmp(stored->GetData(), doc->GetEntry(i)->GetData(), block), 0) << i;
    }
    EXPECT_EQ(Names(*doc), (Rows{"Bravo", "Alpha", "Charlie"}));

    // After a merge the entries are in name order and the sorts start afresh: the name column's
    // next click sorts descending again.
    doc->UpdateAllViews(nullptr, kHintSortReset);
    // The hint puts the sort state back to the name column, although the number column was the
    // last one clicked.
    EXPECT_EQ(view->SortState().GetSortColumn(), 0);
    EXPECT_EQ(click(0), (Rows{"Charlie", "Bravo", "Alpha"}));
}

TEST_F(PhonebookWindow, ModesSwitchWithTheirCheckMarksAndKeepTheSelection) {
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Anton", "Berta", "Caesar"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    // Row 1 is Berta. The selection is made once, before the loop, and has to survive each of the
    // three switches.
    SelectRows(view, {1});
    struct Case {
        uint32_t command;
        CPBView::Mode mode;
    };
    // The report comes last so that the way back from the other two modes is covered too.
    for (Case c :
         {Case{ID_VIEW_LIST, CPBView::kModeList}, Case{ID_VIEW_LARGEICON, CPBView::kModeLargeIcon},
          Case{ID_VIEW_DETAILS, CPBView::kModeReport}}) {
        Command(c.command);
        EXPECT_EQ(view->GetMode(), c.mode);
        // The three commands behave like radio buttons: the one just chosen has the check mark and
        // the other two have lost theirs. UpdateState gives the enabled state first and the check
        // mark second.
        for (uint32_t other : {ID_VIEW_LIST, ID_VIEW_LARGEICON, ID_VIEW_DETAILS})
            EXPECT_EQ(UpdateState(other).second, other == c.command) << other;
        // The mode's control: the report list (also in its large-icon layout), or the list of
        // names.
        auto shows = [](auto* list) {
            // The parameter is generic because the two controls have different types. Both have to
            // offer the same rows in the same order, whichever one is visible.
            EXPECT_TRUE(list->IsShown());
            EXPECT_EQ(list->GetItemCount(), 3);
            EXPECT_EQ(list->GetItemText(1), "Berta");
        };
        if (c.mode == CPBView::kModeList)
            shows(view->GetNameList());
        else
            shows(view->GetReport());
        // The casts give both branches the common type wxWindow*, without which the conditional
        // expression would not compile.
        EXPECT_EQ(view->GetList(), c.mode == CPBView::kModeList
                                       ? static_cast<wxWindow*>(view->GetNameList())
                                       : static_cast<wxWindow*>(view->GetReport()));
        EXPECT_EQ(view->GetReport()->IsIconLayout(), c.mode == CPBView::kModeLargeIcon);
        // The selection is kept as entry indexes, so it carries over although the list of names is
        // a different control from the report.
        EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1});
        EXPECT_TRUE(UpdateState(ID_EDIT_ENTRY).first);
    }
}

TEST_F(PhonebookWindow, DeletesThreeSelectedRowsAfterOneQuestion) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"A1", "A2", "A3", "A4", "A5"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    // Rows 0, 2 and 3 are A1, A3 and A4. With gaps between them, a deletion that did not allow for
    // indexes moving up would remove the wrong entries: once A1 is gone, A3 is at 1 and no longer
    // at 2.
    SelectRows(view, {0, 2, 3});
    // The answer has to be set up before the command, since the dialog opens and is answered while
    // the command runs. The handler looks at the controls first and then closes the dialog with
    // OK.
    script.OnAny([](wxDialog& dlg) {
        auto* box = dynamic_cast<wxCheckBox*>(dlg.FindWindow(1102));
        EXPECT_NE(box, nullptr);
        EXPECT_NE(dlg.FindWindow(1018), nullptr);
        EXPECT_EQ(dlg.GetTitle(), ResString(61396));
        return wxID_OK;
    });
    Command(ID_DELETE_ENTRIES);
    EXPECT_EQ(script.shown, std::vector<wxString>{"156"});
    EXPECT_EQ(ui.confirmations, 1);
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"A2", "A5"}));
    EXPECT_EQ(view->GetReport()->GetItemCount(), 2);
    EXPECT_EQ(view->GetReport()->GetItemText(1), "A5");
    EXPECT_TRUE(doc->IsModified());
    // The handler said OK without ticking the check box, so the setting that suppresses the
    // question stays 0 and the next deletion asks again.
    EXPECT_EQ(g_setEntryDeleteWithoutQuery->ReadNumber(), 0);

    // Cancel keeps the entries.
    SelectRows(view, {0});
    script.OnAny([](wxDialog&) { return wxID_CANCEL; });
    Command(ID_DELETE_ENTRIES);
    // The record of shown dialogs is not cleared between the two commands, so it holds the first
    // question as well as the cancelled one.
    EXPECT_EQ(script.shown, (std::vector<wxString>{"156", "156"}));
    EXPECT_EQ(doc->GetEntryCount(), 2);
}

TEST_F(PhonebookWindow, SearchBoxFiltersByNameOrNumberAndClearingShowsAll) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"Miller", "Smith", "Millbrook", "Jones"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    wxSearchCtrl* search = view->GetSearchBox();
    CListViewEx* list = view->GetReport();
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    // Numbers: Miller 400, Smith 300, Millbrook 200, Jones 100.
    for (const Case& c :
         {Case{"mill", {"Millbrook", "Miller"}}, Case{"MILLE", {"Miller"}}, Case{"300", {"Smith"}},
          Case{"00", {"Jones", "Millbrook", "Miller", "Smith"}}, Case{"zz", {}}}) {
        // SetValue sends a text event just as typing does, which is what sets off the filter.
        // ChangeValue would alter the text silently.
        search->SetValue(c.text);
        std::vector<std::string> rows;
        for (long r = 0; r < list->GetItemCount(); ++r)
            rows.push_back(ToCp1252(list->GetItemText(r)));
        EXPECT_EQ(rows, c.rows) << c.text;
    }
    // The filter affects what the list shows; the document keeps its four entries and stays
    // unmodified.
    EXPECT_EQ(doc->GetEntryCount(), 4);
    EXPECT_FALSE(doc->IsModified());

    // A row of the search maps to its entry: deleting it removes that entry only.
    search->SetValue("smith");
    ASSERT_EQ(list->GetItemCount(), 1);
    // A fatal failure inside a helper ends only the helper, so the macro is needed to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(SelectRows(view, {0}));
    // Smith is row 0 of the filtered list but entry 3 of the document, after Jones, Millbrook and
    // Miller. Code that took the row for the index would act on Jones.
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{3});
    search->SetValue(wxString());
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemText(0), "Jones");
}

TEST_F(PhonebookWindow, LumetraHeadingsComeFromTheTitleEntryWithDefaultsForEmptyTitles) {
    // The document is created without a window here, so that its titles are in place before the
    // view builds its columns.
    CZorvikDoc* created = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(Lumetra()));
    auto* doc = dynamic_cast<CLumetraDoc*>(created);
    ASSERT_NE(doc, nullptr);
    CLumetraEntry titles;
    // The titles are stored as an ordinary entry in which each field holds the heading of its own
    // column: the name goes to column 0, number 0 to column 1 and text 2 to column 6.
    titles.SetName("Who");
    titles.SetNumber(0, "Office");
    titles.SetText(2, "Room");
    // Text 4 (and the other fields) left empty.
    titles.ToDevice(&doc->GetCharset());
    // The titles are handed over after their conversion with the document's own character set.
    doc->SetTitles(titles);
    ASSERT_TRUE(ShowFamilyDocument(doc, Lumetra()));
    CListViewEx* list = ViewOf(doc)->GetReport();
    ASSERT_EQ(list->GetColumnCount(), 8);
    auto heading = [&](int c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, column);
        return column.GetText();
    };
    EXPECT_EQ(heading(0), "Who");
    EXPECT_EQ(heading(1), "Office");
    // An empty title falls back to the default string in parentheses, which tells it apart from a
    // title that was set to the same word.
    EXPECT_EQ(heading(2), "(" + ResString(61385) + ")");
    EXPECT_EQ(heading(6), "Room");
    EXPECT_EQ(heading(7), "(" + ResString(61383) + ")");
    EXPECT_EQ(list->GetColumnWidth(7), 120);
}

TEST_F(PhonebookWindow, KeysMoveTheSelectionAndDeleteAsksFirst) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"K1", "K2", "K3"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    view->SelectIndex(0);
    // The rows of the list are its child window that takes the keyboard (not the header).
    wxWindow* focus = nullptr;
    // If several children accepted the focus, the last one would be taken; the check after the
    // loop stops the test if there is none.
    for (wxWindow* child : list->GetChildren())
        if (child->AcceptsFocus())
            focus = child;
    ASSERT_NE(focus, nullptr);
    focus->SetFocus();
    // A key as the toolkit delivers it: key down, and the character when that was not handled.
    auto press = [focus](int code) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.SetEventObject(focus);
        // The character event is left out when the key down was handled, as otherwise one key
        // press could move the selection twice.
        if (focus->GetEventHandler()->ProcessEvent(down))
            return;
        wxKeyEvent ch(wxEVT_CHAR);
        ch.m_keyCode = code;
        ch.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(ch);
    };
    // From K1 at index 0, Down gives 1, End gives the last index 2, and Up goes back to 1. The
    // Delete key further down therefore removes K2.
    press(WXK_DOWN);
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1});
    press(WXK_END);
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{2});
    press(WXK_UP);
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1});

    script.OnAny([](wxDialog&) { return wxID_OK; });
    press(WXK_DELETE);
    // The events are pumped until the entry is gone, so the check does not depend on the deletion
    // being finished when the key handler returns.
    EXPECT_TRUE(PumpEventsUntil([&] { return doc->GetEntryCount() == 2; }));
    EXPECT_EQ(script.shown, std::vector<wxString>{"156"});
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"K1", "K3"}));
}

TEST_F(PhonebookWindow, TwoWindowsOfOneDocumentShowTheSameStateAndTheLastCloseEndsIt) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"W1", "W2", "W3", "W4"});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(CreatePhonebookFrame(doc));
    std::vector<CPBFrame*> frames = PhonebookFrames(doc);
    ASSERT_EQ(frames.size(), 2u);
    CPBView* first = frames[0]->GetView();
    CPBView* second = frames[1]->GetView();
    // The two windows select different rows, since the selection belongs to the view and not to
    // the document.
    SelectRows(second, {3});
    SelectRows(first, {1});
    first->DeleteAll(); // no question
    // The change made through the first window must reach the second one, whose selected index 3
    // no longer exists in the empty document.
    EXPECT_EQ(second->GetReport()->GetItemCount(), 0);
    EXPECT_TRUE(second->GetSelectedIndexes().empty());

    // A window closed while another shows the document leaves the document open. (The question
    // whether to save a changed phonebook on its last close is tested with the file commands.)
    doc->SetModifiedFlag(false);
    frames[0]->Close();
    EXPECT_EQ(Brisca()->GetDocumentCount(), 1u);
    EXPECT_EQ(PhonebookFrames(doc).size(), 1u);
    frames[1]->Close();
    EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
}

TEST_F(PhonebookWindow, ASecondViewFollowsAddedAndRemovedEntriesWithItsSelection) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"B", "D", "F"});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(CreatePhonebookFrame(doc));
    CPBView* other = PhonebookFrames(doc)[1]->GetView();
    // Nothing is done through this view after this line; its selection has to follow changes made
    // to the document directly.
    SelectRows(other, {1}); // "D"
    std::unique_ptr<CPBEntry> a = doc->CreateEntry();
    a->ToPc();
    a->SetField(0, "A");
    doc->AddEntry(std::move(a), 1, true);
    EXPECT_EQ(other->GetReport()->GetItemCount(), 4);
    // The selection stays with the entry and not with its position: the new entry moves D from 1
    // to 2.
    EXPECT_EQ(other->GetSelectedIndexes(), std::vector<int>{2});
    EXPECT_EQ(ToCp1252(other->GetReport()->GetItemText(2)), "D");
    doc->RemoveEntry(0);
    // Removing entry 0 moves D back to 1. The next call removes D itself, after which the
    // selection is empty and does not pass to a neighbour.
    EXPECT_EQ(other->GetSelectedIndexes(), std::vector<int>{1});
    doc->RemoveEntry(1);
    EXPECT_TRUE(other->GetSelectedIndexes().empty());
    EXPECT_EQ(other->GetReport()->GetItemCount(), 2);
}

TEST_F(PhonebookWindow, TheSelectionOfTheLastRowMovesUpWhenAnEarlierEntryGoes) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"L1", "L2", "L3", "L4"});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(CreatePhonebookFrame(doc));
    CPBView* other = PhonebookFrames(doc)[1]->GetView();
    SelectRows(other, {3});
    doc->RemoveEntry(0);
    // Three rows are left, so the old index 3 would point past the end; L4 is now at 2.
    EXPECT_EQ(other->GetSelectedIndexes(), std::vector<int>{2});
    EXPECT_EQ(ToCp1252(other->GetReport()->GetItemText(2)), "L4");
}

TEST_F(PhonebookWindow, TheViewThatTakesTheFocusOrIsActivatedBecomesTheActiveView) {
    CZorvikDoc* first = ShowNew(Brisca(), {"A1"});
    CZorvikDoc* second = ShowNew(Lumetra(), {"B1"});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ActivePhonebookView(), ViewOf(second)); // the window shown last
    ViewOf(first)->GetReport()->SetFocus();
    // The toolkit may deliver the change of focus later, so the active view is awaited here,
    // whereas ActivateDocument below takes effect before it returns.
    EXPECT_TRUE(PumpEventsUntil([&] { return ActivePhonebookView() == ViewOf(first); }));
    EXPECT_EQ(ActivePhonebookDocument(), first);
    ASSERT_TRUE(ActivateDocument(second));
    EXPECT_EQ(ActivePhonebookDocument(), second);

    // When its window closes, the window that comes forward has the active view.
    PhonebookFrames(second).front()->Close();
    EXPECT_TRUE(PumpEventsUntil([&] { return ActivePhonebookDocument() == first; }));
    PhonebookFrames(first).front()->Close();
    EXPECT_TRUE(PumpEventsUntil([] { return PhonebookFrames().empty(); }));
    // With the last frame gone the active view must be null, as a pointer left over would refer to
    // a destroyed window.
    EXPECT_EQ(ActivePhonebookView(), nullptr);
    EXPECT_EQ(ActivePhonebookDocument(), nullptr);
}

// A text is measured as 5 pixels a character.
int FiveEach(const wxString& s) {
    return 5 * static_cast<int>(s.length());
}

TEST(ListRows, ATextWiderThanItsRoomEndsWithThreeDotsAndFits) {
    struct Case {
        const char* text;
        int room;
        const char* shown;
    };
    // The dots take 15 pixels. "Alpha" is 25 wide and fits a room of 25 whole; in 24 there are 9
    // left beside the dots, enough for one letter. "Alphabet" in 39 has 24 left, which gives four
    // letters and a width of 35.
    for (const Case& c :
         {Case{"Alpha", 25, "Alpha"}, Case{"Alpha", 24, "A..."}, Case{"Alphabet", 30, "Alp..."},
          Case{"Alphabet", 39, "Alph..."}, Case{"Alphabet", 15, "..."}, Case{"Alphabet", 4, "..."},
          Case{"", 0, ""}}) {
        const wxString shown = ShortenToFit(c.text, c.room, FiveEach);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.room;
        if (shown != "...") { // only the dots alone may stick out
            EXPECT_LE(FiveEach(shown), c.room);
        }
    }
}

TEST(ListRows, AGuessedLengthGivesTheSameShortening) {
    // Any guess, right or wrong, ends at the longest beginning that fits; a right one takes two
    // measurements.
    const wxString text = "Alphabetical";
    int measured = 0;
    auto width = [&](const wxString& s) {
        ++measured;
        return FiveEach(s);
    };
    // The text is 60 wide, so each of these rooms forces a shortening. The values lie on and
    // beside the limits: 44 leaves 29 for five letters, while 45 leaves 30 for six.
    for (int room : {0, 14, 15, 16, 30, 44, 45, 59}) {
        const size_t plain = FittingLength(text, room, FiveEach);
        EXPECT_EQ(text.Left(plain) + "...", ShortenToFit(text, room, FiveEach)) << room;
        // The guesses run up to 20, past the 12 characters of the text, so a guess that is too
        // long for the text must be handled as well.
        for (long guess = 0; guess <= 20; ++guess)
            EXPECT_EQ(FittingLength(text, room, FiveEach, guess), plain) << room << " " << guess;
        measured = 0;
        FittingLength(text, room, width, static_cast<long>(plain));
        // Two measurements are enough to confirm a right guess: the beginning of that length fits,
        // and the one a character longer does not.
        EXPECT_LE(measured, 2) << room;
    }
}

TEST(ListRows, AnEstimateAddsTheCharactersWidthsMeasuringEachCharacterOnce) {
    CharWidthTable table;
    // A width of -1 marks a character that has not been measured yet, so the table must be filled
    // with it before the first use.
    table.fill(-1);
    int measured = 0;
    auto width = [&](const wxString& s) {
        ++measured;
        return s == "W" ? 9 : 5;
    };
    // The sum is 9 + 5 + 9 = 23. The second "W" comes from the table, and so do all three
    // characters of "aWa" below, which is why the count stays at 2.
    EXPECT_EQ(EstimatedWidth("WaW", table, width), 23);
    EXPECT_EQ(measured, 2); // "W" and "a"
    EXPECT_EQ(EstimatedWidth("aWa", table, width), 19);
    EXPECT_EQ(measured, 2);
    // One character for which the table has no place makes the whole result -1, even though the
    // width of "a" is known.
    EXPECT_EQ(EstimatedWidth(wxString::FromUTF8("a\u20ac"), table, width), -1); // the euro sign
}

TEST(ListRows, CellTextsKeepTheirMarginsAndAlignment) {
    struct Case {
        int margin;
        CellAlign align;
        int x;
    };
    // A cell from 100, 110 wide, a text 40 wide.
    for (const Case& c :
         {Case{kLabelMargin, CellAlign::kLeft, 102}, Case{kSubitemMargin, CellAlign::kLeft, 106},
          Case{kSubitemMargin, CellAlign::kRight, 164}, Case{kLabelMargin, CellAlign::kRight, 168},
          Case{kSubitemMargin, CellAlign::kCentre, 135}})
        EXPECT_EQ(AlignedTextX(100, 110, c.margin, 40, c.align), c.x) << c.margin;
    EXPECT_EQ(kLabelMargin, 2);
    EXPECT_EQ(kSubitemMargin, 6);
    EXPECT_EQ(AlignOfFormat(wxLIST_FORMAT_LEFT), CellAlign::kLeft);
    EXPECT_EQ(AlignOfFormat(wxLIST_FORMAT_RIGHT), CellAlign::kRight);
    EXPECT_EQ(AlignOfFormat(wxLIST_FORMAT_CENTRE), CellAlign::kCentre);
}

TEST_F(PhonebookWindow, ShiftAndCtrlWithKeysAndClicksSelectSeveralRows) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"S1", "S2", "S3", "S4", "S5"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    wxWindow* rows = list->GetRowsWindow();
    rows->SetFocus();
    view->SelectIndex(1);
    // Just the key down is sent here, so these keys have to be handled there and not in the
    // character event.
    auto press = [rows](int code, bool shift, bool ctrl) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.SetShiftDown(shift);
        down.SetControlDown(ctrl);
        down.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(down);
    };
    auto click = [&](int row, bool shift, bool ctrl) {
        wxMouseEvent e(wxEVT_LEFT_DOWN);
        e.m_x = 20;
        // Aims at the middle of the row in the coordinates of the rows window, where row 0 starts
        // at the top. The formula also works for a row that does not exist, which the click on row
        // 7 below relies on.
        e.m_y = row * list->GetRowHeight() + list->GetRowHeight() / 2;
        e.SetShiftDown(shift);
        e.SetControlDown(ctrl);
        e.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(e);
    };
    using Rows = std::vector<int>;
    press(WXK_DOWN, true, false); // shift: from the anchor 1 to 2
    press(WXK_DOWN, true, false);
    // Shift keeps the anchor at 1 while the focus goes on to 3, so the selection is the whole
    // range between them.
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{1, 2, 3}));
    EXPECT_EQ(list->GetFocusedItem(), 3);
    press(WXK_UP, false, true); // ctrl: the focus moves alone
    EXPECT_EQ(list->GetFocusedItem(), 2);
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{1, 2, 3}));
    // The focus is on 2 after the move with Ctrl, so row 2 drops out of the range and its
    // neighbours stay selected.
    press(WXK_SPACE, false, true); // ctrl+space toggles the focused row
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{1, 3}));
    press(WXK_HOME, false, false); // a plain key selects one row
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{0}));

    click(2, false, false);
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{2}));
    click(4, false, true); // ctrl adds
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{2, 4}));
    click(2, false, true); // and takes away
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{4}));
    // The anchor is the row clicked last even though that click deselected it. The range 0 to 2
    // replaces the selection, so row 4 is dropped.
    click(0, true, false); // shift: from the last clicked row (2) to this one, alone
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{0, 1, 2}));
    // The anchor is still 2, because a click with Shift does not move it. The range 2 to 4 is
    // added to the rows 0 to 2 that were already selected.
    click(4, true, true); // ctrl+shift adds the range from there
    EXPECT_EQ(view->GetSelectedIndexes(), (Rows{0, 1, 2, 3, 4}));
    click(7, false, false); // below the last row: nothing selected
    EXPECT_TRUE(view->GetSelectedIndexes().empty());

    // Enter edits the focused row's entry (the dialog is cancelled), a double click too.
    view->SelectIndex(3);
    // Two answers are queued, one for the dialog opened by Enter and one for the double click.
    script.OnAny([](wxDialog&) { return wxID_CANCEL; });
    script.OnAny([](wxDialog&) { return wxID_CANCEL; });
    press(WXK_RETURN, false, false);
    wxMouseEvent twice(wxEVT_LEFT_DCLICK);
    // Half a row height from the top is the first row, so the double click edits another entry
    // than Enter did.
    twice.m_y = list->GetRowHeight() / 2;
    twice.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(twice);
    EXPECT_EQ(script.shown, (std::vector<wxString>{"106", "106"}));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(PhonebookWindow, TheHeaderSortsByAClickAndSetsTheColumnWidths) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"H1", "H2", "H3"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    wxHeaderCtrl* header = nullptr;
    // The header is found by its type among the child windows of the list.
    for (wxWindow* child : list->GetChildren())
        if (auto* h = dynamic_cast<wxHeaderCtrl*>(child))
            header = h;
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetColumnCount(), 5u);
    EXPECT_EQ(list->GetColumnWidth(2), 110);

    wxHeaderCtrlEvent click(wxEVT_HEADER_CLICK, header->GetId());
    click.SetEventObject(header);
    click.SetColumn(1);
    // The event goes to the header and not to the list, so this also covers the path from the
    // header to the view's sorting.
    header->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(view->SortState().GetSortColumn(), 1);
    EXPECT_EQ(list->GetItemText(0, 1), "300"); // descending first

    wxHeaderCtrlEvent resize(wxEVT_HEADER_END_RESIZE, header->GetId());
    resize.SetEventObject(header);
    resize.SetColumn(2);
    resize.SetWidth(64);
    header->GetEventHandler()->ProcessEvent(resize);
    // Ending the drag changes the width of the dragged column alone; its neighbour keeps 110.
    EXPECT_EQ(list->GetColumnWidth(2), 64);
    EXPECT_EQ(list->GetColumnWidth(1), 110);
}

// The colour of IMAGE at X, Y, as wxColour::GetRGB gives it.
wxUint32 PixelOf(const wxImage& image, int x, int y) {
    // Going through wxColour gives the same packed form as the system colours and wxRED, so the
    // values can be compared directly.
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetRGB();
}
// The colour of the picture of LIST's rows at X, Y.
wxUint32 PixelAt(CListViewEx* list, int x, int y) {
    // The rows are drawn anew for this call, so the pixel reflects the focus and selection of the
    // moment.
    return PixelOf(list->DrawPicture().ConvertToImage(), x, y);
}
// Whether the rows of LIST got their size in the window (the first layout is asynchronous).
bool LaidOut(CListViewEx* list) {
    return PumpEventsUntil([list] { return list->GetRowsWindow()->GetClientSize().x > 400; });
}

TEST_F(PhonebookWindow, ASelectedRowIsHighlightedOnlyWhileTheListHasTheFocus) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"F1", "F2", "F3"});
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    SelectRows(view, {1});
    // A point of the second row right of its texts.
    const wxPoint p(list->GetColumnWidth(0) - 4, list->GetRowHeight() * 3 / 2);
    const wxUint32 highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT).GetRGB();
    const wxUint32 window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).GetRGB();
    // With a theme that uses one colour for both, the checks below could not tell a highlighted
    // row from a plain one.
    ASSERT_NE(highlight, window);
    ASSERT_TRUE(LaidOut(list));
    view->GetSearchBox()->SetFocus();
    ASSERT_TRUE(PumpEventsUntil([&] { return wxWindow::FindFocus() != list->GetRowsWindow(); }));
    EXPECT_EQ(PixelAt(list, p.x, p.y), window);
    list->SetFocus();
    // Focus given to the list has to end up at its rows window, and the highlight depends on that
    // window having it.
    ASSERT_TRUE(PumpEventsUntil([&] { return wxWindow::FindFocus() == list->GetRowsWindow(); }));
    EXPECT_EQ(PixelAt(list, p.x, p.y), highlight);
    EXPECT_EQ(PixelAt(list, p.x, p.y - list->GetRowHeight()), window); // the unselected first
}

TEST_F(PhonebookWindow, TheStateImageIsDrawnAtTheRowsLeftBeforeTheSmallImage) {
    CZorvikDoc* doc = ShowNew(Brisca(), {"S1", "S2"});
    ASSERT_NE(doc, nullptr);
    CListViewEx* list = ViewOf(doc)->GetReport();
    const int y = (list->GetRowHeight() - 16) / 2; // the images' top in the first row
    ASSERT_TRUE(LaidOut(list));
    // This picture, taken before the state images are set, serves as the reference for the small
    // image's look.
    const wxImage without = list->DrawPicture().ConvertToImage();
    // State image 1 of the rows is the first picture of the list: a red square.
    wxImageList states(16, 16, false, 1);
    wxImage red(16, 16);
    red.SetRGB(wxRect(0, 0, 16, 16), 255, 0, 0);
    states.Add(wxBitmap(red));
    list->SetImageList(&states, wxIMAGE_LIST_STATE);
    const wxImage with = list->DrawPicture().ConvertToImage();
    // The image list is a local variable, so it is detached from the control before it goes out of
    // scope.
    list->SetImageList(nullptr, wxIMAGE_LIST_STATE);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(PixelOf(with, x, y + 8), wxRED->GetRGB()) << x;
    // The small image follows 16 pixels to the right.
    const wxImage smallBefore = without.GetSubImage(wxRect(0, y, 16, 16));
    const wxImage smallAfter = with.GetSubImage(wxRect(16, y, 16, 16));
    // Both cuts are 16 by 16 pixels with 3 bytes each. Equal bytes show that the small image was
    // moved to the right without being covered or changed.
    EXPECT_EQ(std::memcmp(smallBefore.GetData(), smallAfter.GetData(), 16 * 16 * 3), 0);
}

TEST_F(PhonebookWindow, LargeIconsAreLaidOutInRowsAcrossTheWindow) {
    std::vector<std::string> names;
    // Numbers from 10 to 39 have two digits throughout, so sorting by name keeps the items in the
    // order of i.
    for (int i = 0; i < 30; ++i)
        names.push_back("N" + std::to_string(10 + i));
    CZorvikDoc* doc = ShowNew(Brisca(), names);
    ASSERT_NE(doc, nullptr);
    CPBView* view = ViewOf(doc);
    CListViewEx* list = view->GetReport();
    Command(ID_VIEW_LARGEICON);
    ASSERT_TRUE(list->IsIconLayout());
    ASSERT_TRUE(LaidOut(list));
    const int perLine = list->GetItemsPerLine();
    // At least three items per line are needed, because the keys below end at the third item of
    // the second line.
    ASSERT_GT(perLine, 2);
    // The division rounds down, so an item that would fit only partly goes to the next line.
    EXPECT_EQ(perLine, list->GetRowsWindow()->GetClientSize().x / list->GetItemRect(0).width);
    const wxRect first = list->GetItemRect(0);
    for (int i = 1; i < perLine; ++i) { // the first row of items, left to right
        EXPECT_EQ(list->GetItemRect(i).GetTopLeft(), wxPoint(first.x + i * first.width, first.y))
            << i;
    }
    // The first item past the end of the line starts the second line, directly below item 0.
    EXPECT_EQ(list->GetItemRect(perLine).GetTopLeft(), wxPoint(first.x, first.y + first.height));

    // A click on an item selects it; Down goes to the item below, Right to the next one.
    wxWindow* rows = list->GetRowsWindow();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    const wxPoint centre = list->GetItemRect(1).GetPosition() + wxPoint(first.width / 2, 10);
    click.m_x = centre.x;
    click.m_y = centre.y;
    click.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1});
    auto press = [rows](int code) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(down);
    };
    press(WXK_DOWN);
    // Down adds one line's worth of items to the index, which keeps the column: from 1 to 1 +
    // perLine.
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{1 + perLine});
    press(WXK_RIGHT);
    EXPECT_EQ(view->GetSelectedIndexes(), std::vector<int>{2 + perLine});
}

} // namespace
} // namespace zorvik::test
