// The document/view link: views registered with their document are told of changes, except the
// view that made them, and the link undoes itself whichever side goes first.
#include "Platform/framework/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvik {
namespace {

// The arguments of one OnUpdate call, kept so that a test can compare them later; the pointers are
// not followed.
struct Update {
    CView* sender;
    uint32_t hint;
    void* object;
};

class RecordingView : public CView {
public:
    void OnUpdate(CView* sender, uint32_t hint, void* hintObject) override {
        updates.push_back({sender, hint, hintObject});
    }
    std::vector<Update> updates;
};

TEST(DocumentViews, EveryViewButTheSenderIsToldWithTheHint) {
    CDocument doc;
    RecordingView a, b, c;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    ASSERT_EQ(doc.GetViewCount(), 3u);
    // Views are indexed from zero in the order they were added.
    EXPECT_EQ(doc.GetView(1), &b);
    EXPECT_EQ(a.GetDocument(), &doc);

    int object = 0;
    // As the sender, b is passed over, while a and c receive the sender, the hint and the object
    // pointer unchanged.
    doc.UpdateAllViews(&b, 7, &object);
    ASSERT_EQ(a.updates.size(), 1u);
    EXPECT_EQ(a.updates[0].sender, &b);
    EXPECT_EQ(a.updates[0].hint, 7u);
    EXPECT_EQ(a.updates[0].object, &object);
    EXPECT_TRUE(b.updates.empty());
    ASSERT_EQ(c.updates.size(), 1u);

    // With no sender nobody is left out, so b gets its first update here. The hint defaults to 0.
    doc.UpdateAllViews(nullptr);
    EXPECT_EQ(b.updates.size(), 1u);
    EXPECT_EQ(b.updates[0].hint, 0u);

    // The first showing is an update without a hint.
    RecordingView d;
    doc.AddView(&d);
    d.OnInitialUpdate();
    // Exactly one update means that AddView sent none itself; it came from OnInitialUpdate.
    ASSERT_EQ(d.updates.size(), 1u);
    EXPECT_EQ(d.updates[0].sender, nullptr);
}

TEST(DocumentViews, TheLinkUndoesItselfWhicheverSideGoesFirst) {
    auto doc = std::make_unique<CDocument>();
    RecordingView kept;
    {
        RecordingView gone;
        doc->AddView(&gone);
        doc->AddView(&kept);
    }
    // The end of the block destroyed gone, which took itself off the list, so kept moved from
    // index 1 to 0.
    ASSERT_EQ(doc->GetViewCount(), 1u);
    EXPECT_EQ(doc->GetView(0), &kept);
    // If the destroyed view were still registered, this call would reach a dead object.
    doc->UpdateAllViews(nullptr, 1);
    EXPECT_EQ(kept.updates.size(), 1u);

    doc.reset();
    // The view outlives its document here, so its back pointer must be cleared rather than left
    // dangling.
    EXPECT_EQ(kept.GetDocument(), nullptr);
}

TEST(DocumentViews, AViewShowsOneDocumentAndMayLeaveWhileBeingTold) {
    CDocument first, second;
    RecordingView v;
    first.AddView(&v);
    // Adding the same view twice registers it once; otherwise it would be told of each change
    // twice.
    first.AddView(&v);
    EXPECT_EQ(first.GetViewCount(), 1u);
    // Joining a second document takes the view off the first one's list, so neither side holds a
    // stale link.
    second.AddView(&v);
    EXPECT_EQ(first.GetViewCount(), 0u);
    EXPECT_EQ(v.GetDocument(), &second);

    // A view that closes when told: the views after it are still told, the gone one not again.
    struct LeavingView : RecordingView {
        void OnUpdate(CView* s, uint32_t h, void* o) override {
            // The update is recorded before the view leaves, because GetDocument() returns null
            // after RemoveView.
            RecordingView::OnUpdate(s, h, o);
            GetDocument()->RemoveView(this);
        }
    } leaving;
    RecordingView after;
    CDocument doc;
    // The leaving view goes in first, so its removal shifts the next one down during the round. A
    // plain index loop would then step past that view.
    doc.AddView(&leaving);
    doc.AddView(&after);
    doc.UpdateAllViews(nullptr, 2);
    EXPECT_EQ(leaving.updates.size(), 1u);
    EXPECT_EQ(after.updates.size(), 1u);
    EXPECT_EQ(doc.GetViewCount(), 1u);
    EXPECT_EQ(leaving.GetDocument(), nullptr);
}

TEST(DocumentViews, TheTemplateShowsADocumentThroughItsFrameFactory) {
    CMultiDocTemplate tmpl(0, [] { return std::make_unique<CDocument>(); });
    CDocument* doc = tmpl.CreateNewDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(tmpl.CreateAndShowFrame(doc)); // no factory installed
    CDocument* shown = nullptr;
    // The lambda holds shown by reference, so the factory must not be called after this test's
    // locals are gone.
    tmpl.SetFrameFactory([&](CDocument* d) {
        shown = d;
        return true;
    });
    EXPECT_TRUE(tmpl.CreateAndShowFrame(doc));
    EXPECT_EQ(shown, doc);
    // The new factory replaces the earlier one, and its refusal is passed on to the caller.
    tmpl.SetFrameFactory([](CDocument*) { return false; });
    EXPECT_FALSE(tmpl.CreateAndShowFrame(doc));
}

} // namespace
} // namespace zorvik
