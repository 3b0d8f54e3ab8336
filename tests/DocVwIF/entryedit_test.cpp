// The decisions of the entry edit dialogs without their windows: the input filter's rule, the
// previous / next buttons and the store of an edited or new entry.
#include "DocVwIF/entryedit.h"
#include "tests/DocVwIF/docfixture.h"

namespace zorvik::test {
namespace {

using EntryEdit = DocTest;

TEST_F(EntryEdit, FilterAllowsEmptyTextsAndRefusesLongOrForeignOnes) {
    auto doc = NewDoc<CLumetraDoc>();
    const CDeviceCharset& cs = doc->GetCharset();
    struct Case {
        bool name;
        std::string text;
        bool allowed;
    };
    const Case cases[] = {
        {true, "", true},
        {false, "", true},
        {true, std::string(24, 'a'), true},
        {true, std::string(25, 'a'), false},
        {false, std::string(24, '7'), true},
        {false, std::string(25, '7'), false},
        {true, "Anna", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedFieldText(cs, c.name, c.text, 24), c.allowed) << c.text;
    // Within the length, the character set decides: a byte it refuses is refused.
    auto brisca = NewDoc<CBriscaDoc>();
    const CDeviceCharset& d = brisca->GetCharset();
    int refused = 0;
    for (int b = 1; b < 256; ++b) {
        const std::string text = "ab" + std::string(1, static_cast<char>(b));
        EXPECT_EQ(IsAllowedFieldText(d, false, text, 22), d.IsValidFieldText(text)) << b;
        EXPECT_EQ(IsAllowedFieldText(d, true, text, 22), d.IsValidName(text)) << b;
        refused += !d.IsValidFieldText(text);
    }
    EXPECT_GT(refused, 0);
}

TEST(EntryNavigation, PreviousAndNextFollowTheIndex) {
    struct Case {
        int index, count;
        bool previous, next;
    };
    for (Case c : {Case{-1, 3, false, false}, Case{0, 3, false, true}, Case{1, 3, true, true},
                   Case{2, 3, true, false}, Case{0, 1, false, false}}) {
        const EntryNavigation nav = NavigationFor(c.index, c.count);
        EXPECT_EQ(nav.previous, c.previous) << c.index << "/" << c.count;
        EXPECT_EQ(nav.next, c.next) << c.index << "/" << c.count;
    }
}

// A working entry as the dialog makes it: empty, PC form, bound to DOC's character set.
std::unique_ptr<CPBEntry> Working(CZorvikDoc& doc, const std::string& name,
                                  const std::string& number) {
    std::unique_ptr<CPBEntry> w = doc.CreateEntry();
    w->ToPc();
    w->SetField(0, name);
    w->SetField(1, number);
    return w;
}

TEST_F(EntryEdit, ApplyStoresMovesOrRefusesAsTheFieldsSay) {
    auto doc = NewDoc<CBriscaDoc>();
    for (const char* n : {"Anton", "Berta", "Caesar"})
        AddBrisca(*doc, n, "1", true);
    doc->SetModifiedFlag(false);
    std::unique_ptr<CPBEntry> reference = doc->CreateEntry();

    // Unchanged: nothing happens, the document stays unmodified.
    reference->Assign(*doc->GetEntry(1));
    int index = 1;
    auto same = Working(*doc, "Berta", "1");
    EXPECT_EQ(ApplyEntryEdit(*doc, reference.get(), *same, index), 0u);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(same->IsConverted());

    // Another entry's name: refused, nothing changes.
    auto taken = Working(*doc, "Caesar", "1");
    EXPECT_EQ(ApplyEntryEdit(*doc, reference.get(), *taken, index), kMsgEntryDuplicate);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(doc->IsModified());

    // An entry that does not validate: refused before the duplicate check.
    auto bad = Working(*doc, "", "1");
    EXPECT_EQ(ApplyEntryEdit(*doc, reference.get(), *bad, index), kMsgEntryInvalid);
    EXPECT_FALSE(doc->IsModified());

    // A new name moves the entry to its place in name order.
    auto renamed = Working(*doc, "Dora", "22");
    EXPECT_EQ(ApplyEntryEdit(*doc, reference.get(), *renamed, index), 0u);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Anton", "Caesar", "Dora"}));
    EXPECT_EQ(doc->GetEntry(2)->GetField(1), "22");
    EXPECT_TRUE(doc->IsModified());

    // A new entry: refused under a name that exists, else stored in name order.
    int fresh = -1;
    auto twin = Working(*doc, "Anton", "3");
    EXPECT_EQ(ApplyEntryEdit(*doc, nullptr, *twin, fresh), kMsgEntryDuplicate);
    EXPECT_EQ(fresh, -1);
    auto bert = Working(*doc, "Bert", "3");
    EXPECT_EQ(ApplyEntryEdit(*doc, nullptr, *bert, fresh), 0u);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Anton", "Bert", "Caesar", "Dora"}));
}

TEST_F(EntryEdit, ChangingOnlyALumetraPreferredNumberIsAChange) {
    auto doc = NewDoc<CLumetraDoc>();
    AddLumetra(*doc, "Anna", "030", true);
    doc->SetModifiedFlag(false);
    std::unique_ptr<CPBEntry> reference = doc->CreateEntry();
    reference->Assign(*doc->GetEntry(0));
    auto w = Working(*doc, "Anna", "030");
    static_cast<CLumetraEntry&>(*w).SetPreferredNumber(
        static_cast<const CLumetraEntry&>(*reference).GetPreferredNumber() == 0 ? 1 : 0);
    int index = 0;
    EXPECT_EQ(ApplyEntryEdit(*doc, reference.get(), *w, index), 0u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetEntryCount(), 1);
}

} // namespace
} // namespace zorvik::test
