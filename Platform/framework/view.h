// The view side of the document/view link: a view shows one document and is told when the
// document changes. The document owns the data; views only show it, so every view of a document
// shows the same state. Views register with their document (CDocument::AddView) and leave it on
// destruction; a document that goes first detaches its views.
#pragma once

#include <cstdint>

namespace zorvik {

class CDocument;

class CView {
public:
    CView() = default;
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // The document shown; null before AddView and after the document is gone.
    CDocument* GetDocument() const { return document_; }

    // The first showing after the view has been attached: by default an update without a hint.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    // The document changed. SENDER is the view that made the change (null: the document or
    // another party); HINT and HINTOBJECT say what changed (0: anything; the document class
    // defines the other hints).
    virtual void OnUpdate(CView* sender, uint32_t hint, void* hintObject) = 0;

private:
    friend class CDocument;
    CDocument* document_ = nullptr;
};

} // namespace zorvik
