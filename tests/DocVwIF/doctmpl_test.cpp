#include "tests/DocVwIF/docfixture.h"

#include "DocVwIF/doctmpl.h"
#include "DocVwIF/famdoc.h"

namespace zorvik::test {
namespace {

class Templates : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        auto b = std::make_unique<CBriscaTemplate>();
        auto l = std::make_unique<CLumetraTemplate>();
        // Both templates get the same filter and extension, so these cannot tell the families
        // apart and only the content of a file can.
        b->SetDocumentString("\nBrisca\nBrisca\nPhonebooks (*.pbk)\n.pbk");
        l->SetDocumentString("\nLumetra\nLumetra\nPhonebooks (*.pbk)\n.pbk");
        brisca = b.get();
        lumetra = l.get();
        manager.AddDocTemplate(std::move(b));
        manager.AddDocTemplate(std::move(l));
        SetAppDocManager(&manager);
    }
    void TearDown() override {
        SetAppDocManager(nullptr);
        DocTest::TearDown();
    }
    CDocManager manager;
    CBriscaTemplate* brisca = nullptr;
    CLumetraTemplate* lumetra = nullptr;
};

TEST_F(Templates, FilesOpenInTheTemplateOfTheirMagicWhateverTheirName) {
    NewDoc<CLumetraDoc>()->DoSave(Path("phones.txt"));
    NewDoc<CBriscaDoc>()->DoSave(Path("other.lum"));
    CDocument* match = nullptr;
    EXPECT_EQ(lumetra->MatchDocType(Path("phones.txt"), match), CDocTemplate::yesAttemptForeign);
    EXPECT_EQ(brisca->MatchDocType(Path("phones.txt"), match), CDocTemplate::noAttempt);
    CDocument* doc = manager.OpenDocumentFile(Path("phones.txt"));
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(dynamic_cast<CLumetraDoc*>(doc), nullptr);
    EXPECT_EQ(lumetra->GetDocumentCount(), 1u);
    // Already open: the same document, not a second one.
    EXPECT_EQ(manager.OpenDocumentFile(Path("phones.txt")), doc);
    EXPECT_EQ(lumetra->GetDocumentCount(), 1u);
    auto* other = dynamic_cast<CBriscaDoc*>(manager.OpenDocumentFile(Path("other.lum")));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WriteFile(Path("plain.pbk"), "just text"));
    EXPECT_EQ(manager.OpenDocumentFile(Path("plain.pbk")), nullptr);
}

// Merging needs a second shown document of the same template. A document made the way an
// import makes it (CreateFamilyDocument, filled, no window yet) is neither counted nor offered.
TEST_F(Templates, MergingCountsOnlyShownDocumentsOfTheTemplate) {
    struct Window : CView {
        void OnUpdate(CView*, uint32_t, void*) override {}
    } shownA, shownB, shownLumetra;
    auto* a = static_cast<CBriscaDoc*>(CreateFamilyDocument(brisca));
    a->AddView(&shownA);
    auto* importing = static_cast<CBriscaDoc*>(CreateFamilyDocument(brisca));
    AddBrisca(*importing, "Imported", "1");
    CreateFamilyDocument(lumetra)->AddView(&shownLumetra);
    EXPECT_FALSE(a->CanMerge());
    EXPECT_TRUE(a->MergeCandidates().empty());

    auto* b = static_cast<CBriscaDoc*>(CreateFamilyDocument(brisca));
    b->AddView(&shownB);
    EXPECT_TRUE(a->CanMerge());
    const auto candidates = a->MergeCandidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates.begin()->first, b->GetDisplayName());
    EXPECT_EQ(candidates.begin()->second, b);

    // Once the import's document is shown it counts like any other.
    Window shownImport;
    importing->AddView(&shownImport);
    EXPECT_EQ(a->MergeCandidates().size(), 2u);
    importing->RemoveView(&shownImport);
    b->RemoveView(&shownB);
    EXPECT_FALSE(a->CanMerge());
}

TEST_F(Templates, UntitledDocumentsAreNumberedPerTemplate) {
    std::vector<std::string> titles;
    for (int i = 0; i < 3; ++i)
        titles.push_back(CreateFamilyDocument(brisca)->GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Brisca1", "Brisca2", "Brisca3"}));
    // The three Brisca documents have not moved this template's counter.
    EXPECT_EQ(CreateFamilyDocument(lumetra)->GetTitle(), "Lumetra1");
    struct : CZorvikDocTemplate {
        using CZorvikDocTemplate::CZorvikDocTemplate;
        int ImportExportConfigKey() const override { return 0; }
    } unnamed(99, [] { return std::make_unique<CBriscaDoc>(); });
    unnamed.SetDocumentString("");
    CDocument* d = CreateFamilyDocument(&unnamed);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(unnamed.UntitledCount(), 0u);
}

TEST_F(Templates, WritingIntoATelephone) {
    auto* lum = static_cast<CLumetraDoc*>(CreateFamilyDocument(lumetra));
    for (int i = 0; i < 321; ++i)
        AddLumetra(*lum, "N" + std::to_string(i));
    // Own family, too many entries: asked first; No writes nothing, Yes writes.
    struct ChoosingUi : CScriptedUi {
        // 1 picks Lumetra, the document's own family, 0 picks Brisca and -1 picks nothing.
        int choice = 1;
        int ChooseFamily(uint32_t, const std::vector<std::string>&, bool& remember) override {
            remember = false;
            return choice;
        }
    } chooser;
    SetUserInterface(&chooser);
    // One answer for each call. The list must be refilled before the next write, or the question
    // would get its default answer.
    chooser.messageAnswers = {IDNO};
    lum->WriteToTelephone();
    EXPECT_TRUE(chooser.transfers.empty());
    EXPECT_TRUE(chooser.Shown(61424));
    chooser.messageAnswers = {IDYES};
    lum->WriteToTelephone();
    // One entry in all: the refused attempt left none, and true marks the run as a write.
    EXPECT_EQ(chooser.transfers, std::vector<bool>{true});
    // The other family: a converted document is written and discarded afterwards.
    chooser.choice = 0;
    lum->WriteToTelephone();
    EXPECT_EQ(chooser.transfers.size(), 2u);
    EXPECT_EQ(brisca->GetDocumentCount(), 0u);
    // No choice: nothing happens.
    chooser.choice = -1;
    lum->WriteToTelephone();
    EXPECT_EQ(chooser.transfers.size(), 2u);
    // The chooser is local, so the fixture's interface is put back before the chooser goes out of
    // scope and TearDown runs.
    SetUserInterface(&ui);
}

} // namespace
} // namespace zorvik::test
