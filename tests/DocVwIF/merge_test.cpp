#include "tests/DocVwIF/docfixture.h"

namespace zorvik::test {
namespace {

// Message ids looked for in ui.messages: kApply is the question before the changes take effect,
// kLimit a refused take-over, and kDone follows changes applied by a merge that ran to its end.
constexpr uint32_t kLimit = 61256, kApply = 61279, kEqual = 61280, kDone = 61281;

class Merge : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        target = NewDoc<CBriscaDoc>();
        source = NewDoc<CBriscaDoc>();
    }
    // No merge mark is left on any entry of either document.
    void ExpectNoMarks() {
        for (CZorvikDoc* d :
             {static_cast<CZorvikDoc*>(target.get()), static_cast<CZorvikDoc*>(source.get())})
            for (int i = 0; i < d->GetEntryCount(); ++i) {
                const CPBEntry* e = d->GetEntry(i);
                EXPECT_FALSE(e->GetMarkTake() || e->GetMarkReplace() || e->GetMarkMatched()) << i;
            }
    }
    std::unique_ptr<CBriscaDoc> target, source;
};

TEST_F(Merge, EqualPhonebooksShowEqualAndLeaveNoMarks) {
    for (auto* d : {target.get(), source.get()}) {
        AddBrisca(*d, "Anna", "1");
        AddBrisca(*d, "Bert", "2");
    }
    target->SetModifiedFlag(false);
    target->Merge(*source);
    EXPECT_TRUE(ui.steps.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], std::make_pair(61255u, kEqual));
    EXPECT_FALSE(target->IsModified());
    ExpectNoMarks();
}

TEST_F(Merge, TakeOverReplacesNewEntriesAreAddedAndDeletionsRemoveAdjacentTargets) {
    AddBrisca(*target, "Anna", "1");
    AddBrisca(*target, "Bert", "2");
    AddBrisca(*target, "Carl", "3");
    AddBrisca(*target, "Dora", "4");
    AddBrisca(*source, "Anna", "9");
    AddBrisca(*source, "Eva", "5");
    // Anna differs: take over; Eva is new: take over; Bert, Carl, Dora unmatched: delete,
    // delete, skip.
    ui.mergeAnswers = {kMergeTakeOver, kMergeTakeOver, kMergeDelete, kMergeDelete, kMergeSkip};
    ui.messageAnswers = {IDYES};
    target->Merge(*source);
    ASSERT_EQ(ui.steps.size(), 5u);
    EXPECT_TRUE(ui.steps[0].target && ui.steps[0].source);
    // Bit 0x100 stands for field 1, the number, which is 1 in the target and 9 in the source; the
    // equal names set no bit.
    EXPECT_EQ(ui.steps[0].mask, 0x100u);
    EXPECT_FALSE(ui.steps[1].target);
    EXPECT_FALSE(ui.steps[2].source);
    // Bert and Carl lie side by side: when Bert is removed, Carl slides into index 1, and a loop
    // that stepped on to index 2 would miss him.
    ASSERT_EQ(Names(*target), (std::vector<std::string>{"Anna", "Dora", "Eva"}));
    EXPECT_EQ(target->GetEntry(0)->GetField(1), "9");
    EXPECT_TRUE(ui.Shown(kApply));
    EXPECT_TRUE(ui.Shown(kDone));
    ExpectNoMarks();
}

TEST_F(Merge, AnsweringNoDropsEveryChange) {
    AddBrisca(*target, "Anna", "1");
    AddBrisca(*source, "Bert", "2");
    ui.mergeAnswers = {kMergeTakeOver, kMergeDelete};
    ui.messageAnswers = {IDNO};
    target->Merge(*source);
    EXPECT_EQ(Names(*target), std::vector<std::string>{"Anna"});
    EXPECT_FALSE(ui.Shown(kDone));
    ExpectNoMarks();
}

TEST_F(Merge, TheLimitRefusesTakeOversOneByOne) {
    // Five-digit numbers keep text order equal to number order, so T10000 to T11998 stay in
    // sequence and sort behind New1.
    for (int i = 0; i < 1999; ++i)
        AddBrisca(*target, "T" + std::to_string(10000 + i));
    for (const char* n : {"New1", "New2", "New3"})
        AddBrisca(*source, n);
    ui.mergeAnswers = {kMergeTakeOver, kMergeTakeOver, kMergeTakeOver};
    ui.messageAnswers = {IDYES};
    target->Merge(*source);
    int refused = 0;
    for (auto& m : ui.messages)
        refused += m.second == kLimit;
    // 1999 entries plus New1 make the 2000 that fit; New2 and New3 are refused with one message
    // each, and New1 is still applied.
    EXPECT_EQ(refused, 2);
    ASSERT_EQ(target->GetEntryCount(), 2000);
    EXPECT_EQ(target->GetEntry(1999)->GetField(0), "T11998");
    EXPECT_EQ(target->GetEntry(0)->GetField(0), "New1");
    ExpectNoMarks();
}

TEST_F(Merge, SecondSourceEntryOfOneNameIsOfferedAsNew) {
    AddBrisca(*target, "Anna", "1");
    AddBrisca(*source, "Anna", "2");
    AddBrisca(*source, "Anna", "3");
    ui.mergeAnswers = {kMergeTakeOver, kMergeTakeOver};
    ui.messageAnswers = {IDYES};
    target->Merge(*source);
    ASSERT_EQ(ui.steps.size(), 2u);
    // The first source Anna pairs with the target's. That target entry is then used up, so the
    // second has no partner and is added beside it.
    EXPECT_TRUE(ui.steps[0].target);
    EXPECT_FALSE(ui.steps[1].target);
    ASSERT_EQ(target->GetEntryCount(), 2);
    std::vector<std::string> numbers{target->GetEntry(0)->GetField(1),
                                     target->GetEntry(1)->GetField(1)};
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "3"}));
}

TEST_F(Merge, TakenOverEntryOutlivesTheClosedSource) {
    AddBrisca(*source, "Gina", "42");
    ui.mergeAnswers = {kMergeTakeOver};
    ui.messageAnswers = {IDYES};
    target->Merge(*source);
    source.reset();
    ASSERT_EQ(target->GetEntryCount(), 1);
    // The addresses are compared: an entry still pointing at the source's character set would
    // refer to a destroyed object here.
    EXPECT_EQ(target->GetEntry(0)->GetCharset(), &target->GetCharset());
    EXPECT_EQ(target->GetEntry(0)->GetField(1), "42");
}

TEST_F(Merge, CancelHandling) {
    // Cancel before any change: ends without a question.
    AddBrisca(*target, "Anna", "1");
    AddBrisca(*target, "Dora", "5");
    AddBrisca(*source, "Anna", "2");
    AddBrisca(*source, "Bert", "3");
    AddBrisca(*source, "Carl", "4");
    ui.mergeAnswers = {kMergeCancel};
    target->Merge(*source);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.steps.size(), 1u);
    ExpectNoMarks();

    // Cancel after a change: Cancel at the question goes on; at the target-only Dora, cancel
    // and Yes apply the changes and end the merge.
    ui.steps.clear();
    // Anna is taken over. Bert meets Cancel, and Cancel at the question passes him over without
    // offering him again. Carl is taken over and Dora ends it: four steps, and no Bert in the
    // result.
    ui.mergeAnswers = {kMergeTakeOver, kMergeCancel, kMergeTakeOver, kMergeCancel};
    ui.messageAnswers = {IDCANCEL, IDYES};
    target->Merge(*source);
    EXPECT_EQ(ui.steps.size(), 4u);
    ASSERT_EQ(Names(*target), (std::vector<std::string>{"Anna", "Carl", "Dora"}));
    EXPECT_EQ(target->GetEntry(0)->GetField(1), "2");
    EXPECT_FALSE(ui.Shown(kDone));
    ExpectNoMarks();
}

// A request to end the program during a merge with changes ends it at once: no further step, no
// question, nothing applied.
TEST_F(Merge, AnEndRequestStopsTheMergeWithoutApplying) {
    for (const char* name : {"Anna", "Bert", "Carl", "Dora"}) {
        AddBrisca(*target, name, "1");
        AddBrisca(*source, name, "2");
    }
    target->SetModifiedFlag(false);
    ui.mergeAnswers = {kMergeTakeOver};
    ui.endAtStep = 2;
    target->Merge(*source);
    EXPECT_EQ(ui.steps.size(), 2u);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(target->GetEntry(0)->GetField(1), "1");
    EXPECT_FALSE(target->IsModified());
    ExpectNoMarks();
}

// An entry taken over from a phonebook of another character set is recoded into the target's:
// the a umlaut is device code 123 on the type 'C' source and code 5 on the type 'D' target.
TEST_F(Merge, TakenOverEntriesAreRecodedIntoTheTargetsCharacterSet) {
    const DeviceInfo c2{'C', 2, 0, 0, 0, 0, 0, 0}, d2{'D', 2, 0, 0, 0, 0, 0, 0};
    source->SetDeviceInfo(c2);
    // Both character sets have to be ready before the entry is added, because its text is stored
    // in the source's device codes.
    ASSERT_TRUE(source->GetCharset().Init(c2));
    target->SetDeviceInfo(d2);
    ASSERT_TRUE(target->GetCharset().Init(d2));
    AddBrisca(*source, "Kr\xE4mer", "1");
    ASSERT_EQ(static_cast<const CBriscaEntry*>(source->GetEntry(0))->GetStored(0), "Kr{mer");
    ui.mergeAnswers = {kMergeTakeOver};
    ui.messageAnswers = {IDYES};
    target->Merge(*source);
    ASSERT_EQ(target->GetEntryCount(), 1);
    const auto* taken = static_cast<const CBriscaEntry*>(target->GetEntry(0));
    EXPECT_EQ(taken->GetStored(0), "Kr\x05mer");
    EXPECT_EQ(taken->GetField(0), "Kr\xE4mer");
    EXPECT_EQ(taken->GetCharset(), &target->GetCharset());
}

// Each row stands for one field, and a set bit puts an x in its row. The bits are not consecutive:
// on the Lumetra 0x1 is row 0, 0x400 row 3 and 0x80000 row 7. On the Brisca 0x40000 is row 4. Bit
// 0x80000000 marks no row.
TEST_F(Merge, DifferenceColumnMarksTheChangedFields) {
    CLumetraDoc lum;
    EXPECT_EQ(lum.DifferenceColumn(0x1 | 0x400 | 0x80000 | 0x80000000),
              "x------\n-------\n-------\nx------\n-------\n-------\n-------\nx------");
    EXPECT_EQ(lum.DifferenceColumn(0x80000000),
              "-------\n-------\n-------\n-------\n-------\n-------\n-------\n-------");
    EXPECT_EQ(target->DifferenceColumn(0x100 | 0x40000),
              "-------\nx------\n-------\n-------\nx------");
}

} // namespace
} // namespace zorvik::test
