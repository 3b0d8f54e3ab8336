// The column sort of the lists and the document's update notices to its views.
#include "DocVwIF/entryfilter.h"
#include "DocVwIF/pbsort.h"
#include "tests/DocVwIF/docfixture.h"

namespace zorvik::test {
namespace {

// A view that records the notices it gets.
class RecordingView : public CView {
public:
    std::vector<std::pair<uint32_t, int>> updates; // hint, index (-1: none)
    // The document passes an index by address, or null when the notice is about no single entry;
    // null is recorded as -1.
    void OnUpdate(CView*, uint32_t hint, void* object) override {
        updates.emplace_back(hint, object ? *static_cast<int*>(object) : -1);
    }
};

using ColumnSort = DocTest;

TEST_F(ColumnSort, ClicksFlipTheSortColumnAndStartOthersInTheirStoredDirection) {
    auto doc = NewDoc<CBriscaDoc>();
    // The numbers run against the names, so ascending names and descending numbers give the same
    // rows, and the direction flags are needed to tell the two apart.
    AddBrisca(*doc, "Bravo", "2");
    AddBrisca(*doc, "Alpha", "3");
    AddBrisca(*doc, "Charlie", "1");
    doc->SetModifiedFlag(false);
    CPBSortState sort(5);
    struct Step {
        int column;
        bool ascending;
        std::vector<std::string> names;
    };
    const Step steps[] = {
        {0, false, {"Charlie", "Bravo", "Alpha"}}, // the name column: descending first
        {0, true, {"Alpha", "Bravo", "Charlie"}},  // then ascending
        {1, false, {"Alpha", "Bravo", "Charlie"}}, // a number column: descending first
        {1, true, {"Charlie", "Bravo", "Alpha"}},
        {0, true, {"Alpha", "Bravo", "Charlie"}}, // the name column kept its direction
    };
    // A click on the current column flips its direction; a click on another column takes that
    // column's stored direction unflipped. That is why the last click on column 0 sorts ascending:
    // the second click left it so.
    for (const Step& s : steps) {
        sort.OnColumnClick(*doc, s.column);
        EXPECT_EQ(sort.GetSortColumn(), s.column);
        EXPECT_EQ(sort.IsAscending(s.column), s.ascending) << s.column;
        EXPECT_EQ(Names(*doc), s.names) << s.column;
    }
    EXPECT_FALSE(doc->IsModified());
    sort.OnColumnClick(*doc, 5); // no such column
    EXPECT_EQ(sort.GetSortColumn(), 0);
    // Column 1 was left ascending by the fourth click, so the loop below shows that Reset restores
    // the stored directions too.
    sort.Reset();
    EXPECT_TRUE(sort.IsAscending(0));
    for (int c = 1; c < 5; ++c)
        EXPECT_FALSE(sort.IsAscending(c)) << c;
}

TEST_F(ColumnSort, EntryChangesAreAnnouncedToEveryView) {
    auto doc = NewDoc<CLumetraDoc>();
    RecordingView a, b;
    doc->AddView(&a);
    doc->AddView(&b);
    AddLumetra(*doc, "Berta", "", true);
    // Anna sorts before Berta, so she too is inserted at index 0. Descending order then puts her
    // at index 1, the entry removed next.
    AddLumetra(*doc, "Anna", "", true);
    doc->SortEntries(0, false);
    doc->RemoveEntry(1);
    doc->RemoveAllEntries();
    using U = std::vector<std::pair<uint32_t, int>>;
    const U expected = {{kHintEntryAdded, 0},
                        {kHintEntryAdded, 0},
                        {kHintEntriesReordered, -1},
                        {kHintEntryRemoved, 1},
                        {kHintAllEntriesRemoved, -1}};
    EXPECT_EQ(a.updates, expected);
    EXPECT_EQ(b.updates, expected);
    // The views are destroyed before the document, so they are detached first and it keeps no
    // pointer to them.
    doc->RemoveView(&a);
    doc->RemoveView(&b);
}

TEST_F(ColumnSort, AnAppliedMergeEndsWithTheNoticeToStartTheSortsAfresh) {
    auto target = NewDoc<CBriscaDoc>();
    auto source = NewDoc<CBriscaDoc>();
    AddBrisca(*target, "Anna", "1");
    AddBrisca(*source, "Eva", "5");
    RecordingView view;
    target->AddView(&view);
    ui.mergeAnswers = {kMergeTakeOver, kMergeSkip};
    ui.messageAnswers = {IDYES};
    target->Merge(*source);
    ASSERT_EQ(Names(*target), (std::vector<std::string>{"Anna", "Eva"}));
    ASSERT_FALSE(view.updates.empty());
    EXPECT_EQ(view.updates.back().first, kHintSortReset);
    target->RemoveView(&view);
}

TEST_F(ColumnSort, SearchMatchesNameOrNumbersWithoutRegardToCase) {
    auto doc = NewDoc<CLumetraDoc>();
    AddLumetra(*doc, "M\xfcller", "089 1", true);
    AddLumetra(*doc, "Smith", "030 2", true);
    std::unique_ptr<CPBEntry> third = doc->CreateEntry();
    third->ToPc();
    third->SetField(0, "Jones");
    third->SetField(3, "0171 3");     // number 3
    third->SetField(4, "Miller Ltd"); // text 1 is not searched
    doc->AddEntry(std::move(third), 1, true);
    // Name order: Jones, Müller, Smith.
    struct Case {
        const char* text;
        std::vector<int> shown;
    };
    // The text 0 is found in 089 1, 030 2 and 0171 3. The word miller stands only in the third
    // entry's unsearched text.
    for (const Case& c : {Case{"", {0, 1, 2}}, Case{"M\xdcLL", {1}}, Case{"smi", {2}},
                          Case{"0171", {0}}, Case{"0", {0, 1, 2}}, Case{"miller", {}}})
        EXPECT_EQ(SearchEntries(*doc, c.text), c.shown) << c.text;
    // Most accented capitals lie 0x20 below their small letters, as C0 and E0 do, but 8A maps to
    // 9A and 9F to FF. D7 is the multiplication sign and stays.
    EXPECT_EQ(FoldCase("AZ\xc0\xde\xd7\x8a\x9f"), "az\xe0\xfe\xd7\x9a\xff");
}

} // namespace
} // namespace zorvik::test
