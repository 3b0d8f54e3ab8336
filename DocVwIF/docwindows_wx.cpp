// Finding, activating and closing the windows of the open documents.
#include "DocVwIF/docwindows_wx.h"

#include "DocVwIF/famdoc.h"
#include "DocVwIF/pbframe_wx.h"
#include "DocVwIF/zorvkdoc.h"

namespace zorvik {

std::vector<CDocument*> OpenDocuments() {
    std::vector<CDocument*> docs;
    // Without a document manager the list is simply empty.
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
    return ActivePhonebookDocument();
}

bool ActivateDocument(const CDocument* doc) {
    std::vector<CPBFrame*> frames = PhonebookFrames(doc);
    if (!doc || frames.empty())
        return false;
    // Reached only with at least one frame, as front() on an empty vector would be undefined.
    frames.front()->Activate();
    return true;
}

bool CloseDocument(CDocument* doc, bool ask) {
    return CloseFamilyDocument(doc, ask);
}

bool CloseAllDocuments(bool ask) {
    // Runs over a separate list, so closing documents cannot disturb the loop. Documents closed
    // before a refusal stay closed.
    for (CDocument* doc : OpenDocuments()) {
        if (!CloseDocument(doc, ask))
            return false;
    }
    return true;
}

} // namespace zorvik
