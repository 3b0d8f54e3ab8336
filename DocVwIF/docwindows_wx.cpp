// Finding, activating and closing the frames of the open documents.
#include "DocVwIF/docwindows_wx.h"

#include "DocVwIF/docsave.h"
#include "DocVwIF/famdoc.h"

#include <wx/app.h>
#include <wx/mdi.h>

#include <algorithm>

namespace zorvik {

namespace {

// The document frame a view's window lives in.
wxMDIChildFrame* FrameOfView(CView* view) {
    for (auto* w = dynamic_cast<wxWindow*>(view); w; w = w->GetParent()) {
        if (auto* frame = dynamic_cast<wxMDIChildFrame*>(w))
            return frame;
    }
    return nullptr;
}

CDocument* DocumentOfFrame(const wxMDIChildFrame* frame) {
    if (!frame)
        return nullptr;
    for (CDocument* doc : OpenDocuments()) {
        for (size_t i = 0; i < doc->GetViewCount(); ++i) {
            if (FrameOfView(doc->GetView(i)) == frame)
                return doc;
        }
    }
    return nullptr;
}

// Takes the frames of DOC away (all but CLOSING, which goes by itself) and discards the
// document.
void DiscardWithFrames(CDocument* doc, wxMDIChildFrame* closing = nullptr) {
    std::vector<wxMDIChildFrame*> frames = DocumentFrames(doc);
    // The views leave the document first, so that nothing shows it while the frames go.
    while (doc->GetViewCount() > 0)
        doc->RemoveView(doc->GetView(0));
    for (wxMDIChildFrame* frame : frames) {
        if (frame != closing)
            frame->Destroy();
    }
    if (CDocTemplate* t = doc->GetDocTemplate())
        DiscardFamilyDocument(t, doc);
}

} // namespace

wxMDIParentFrame* DocumentParentFrame() {
    return wxTheApp ? dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow()) : nullptr;
}

std::vector<CDocument*> OpenDocuments() {
    std::vector<CDocument*> docs;
    if (CDocManager* m = AppDocManager()) {
        for (size_t t = 0; t < m->GetTemplateCount(); ++t) {
            CDocTemplate* tmpl = m->GetTemplate(t);
            for (size_t i = 0; i < tmpl->GetDocumentCount(); ++i)
                docs.push_back(tmpl->GetDocument(i));
        }
    }
    return docs;
}

CDocument* ActiveDocument() {
    wxMDIParentFrame* parent = DocumentParentFrame();
    return parent ? DocumentOfFrame(parent->GetActiveChild()) : nullptr;
}

std::vector<wxMDIChildFrame*> DocumentFrames(const CDocument* doc) {
    std::vector<wxMDIChildFrame*> frames;
    for (size_t i = 0; doc && i < doc->GetViewCount(); ++i) {
        wxMDIChildFrame* frame = FrameOfView(doc->GetView(i));
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    return frames;
}

bool ActivateDocument(const CDocument* doc) {
    std::vector<wxMDIChildFrame*> frames = DocumentFrames(doc);
    if (frames.empty())
        return false;
    frames.front()->Activate();
    return true;
}

bool CloseDocument(CDocument* doc, bool ask) {
    if (!doc)
        return false;
    if (ask && !SaveModified(*doc))
        return false;
    DiscardWithFrames(doc);
    return true;
}

bool CloseAllDocuments(bool ask) {
    for (CDocument* doc : OpenDocuments()) {
        if (!CloseDocument(doc, ask))
            return false;
    }
    return true;
}

bool DocumentFrameClosing(wxMDIChildFrame* frame, bool canVeto) {
    CDocument* doc = DocumentOfFrame(frame);
    if (!doc)
        return true;
    if (DocumentFrames(doc).size() > 1)
        return true;
    if (canVeto && !SaveModified(*doc))
        return false;
    DiscardWithFrames(doc, frame);
    return true;
}

} // namespace zorvik
