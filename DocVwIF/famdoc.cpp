/*
 * Picks the template for a command's new document and carries that document from creation to its
 * window. The template comes out of the manager registered here at run time; until one is set,
 * choosing yields null. NewDocumentThen creates the document without a window, lets the step fill
 * it and shows it last. A failure on that path after creation discards the document through the
 * template that made it, so the caller gets a shown document or null.
 */
#include "DocVwIF/famdoc.h"

#include "Common/errlog.h"
#include "Common/uiface.h"
#include "DocVwIF/docsave.h"
#include "DocVwIF/docsettings.h"
#include "DocVwIF/doctmpl.h"

#include <vector>

namespace zorvik {

namespace {
CDocManager* g_manager = nullptr;
}

CDocManager* AppDocManager() {
    return g_manager;
}
void SetAppDocManager(CDocManager* manager) {
    g_manager = manager;
}

CDocTemplate* ChooseTemplate(uint32_t captionId, const char* preselectionSetting) {
    CDocManager* m = AppDocManager();
    if (!m)
        return nullptr;
    const std::string preset = ReadTextSetting(preselectionSetting);
    std::string name;
    // The setting is compared with every registered template, not just the phonebook families
    // offered below; a name matching none leads on to the question.
    for (size_t i = 0; i < m->GetTemplateCount(); ++i) {
        CDocTemplate* t = m->GetTemplate(i);
        if (t->GetDocString(name, CDocTemplate::docName) && name == preset)
            return t;
    }
    std::vector<std::string> names;
    std::vector<CDocTemplate*> families;
    for (size_t i = 0; i < m->GetTemplateCount(); ++i) {
        CDocTemplate* t = m->GetTemplate(i);
        if (dynamic_cast<CZorvikDocTemplate*>(t) && t->GetDocString(name, CDocTemplate::docName)) {
            names.push_back(name);
            families.push_back(t);
        }
    }
    if (families.empty())
        return nullptr;
    // A single family is taken without asking, and the setting stays as it is.
    if (families.size() == 1)
        return families.front();
    bool remember = false;
    int chosen = UserInterface().ChooseFamily(captionId, names, remember);
    // A negative or too large answer counts as no choice, which also keeps the indexing below
    // within both lists.
    if (chosen < 0 || static_cast<size_t>(chosen) >= families.size())
        return nullptr;
    if (remember)
        WriteTextSetting(preselectionSetting, names[static_cast<size_t>(chosen)]);
    return families[static_cast<size_t>(chosen)];
}

CDocument* CreateFamilyDocument(CDocTemplate* tmpl) {
    CDocument* doc = tmpl->CreateNewDocument();
    if (!doc) {
        ZORVIK_REPORT_ERROR(19);
        return nullptr;
    }
    if (!doc->OnNewDocument()) {
        DiscardFamilyDocument(tmpl, doc);
        return nullptr;
    }
    tmpl->SetDefaultTitle(doc);
    return doc;
}

void DiscardFamilyDocument(CDocTemplate* tmpl, CDocument* doc) {
    tmpl->DiscardDocument(doc);
}

bool ShowFamilyDocument(CDocument* doc, CDocTemplate* tmpl) {
    return doc && tmpl && tmpl->CreateAndShowFrame(doc);
}

bool CanCloseDocument(CDocument* doc) {
    // A modified phonebook asks whether to save it first.
    return !doc || SaveModified(*doc);
}

CDocument* NewDocumentThen(CDocTemplate* tmpl, const DocumentStep& step) {
    CDocument* doc = CreateFamilyDocument(tmpl);
    if (!doc)
        return nullptr;
    if (step && !step(*doc)) {
        DiscardFamilyDocument(tmpl, doc);
        return nullptr;
    }
    if (!ShowFamilyDocument(doc, tmpl)) {
        ZORVIK_REPORT_ERROR(18);
        DiscardFamilyDocument(tmpl, doc);
        return nullptr;
    }
    return doc;
}

} // namespace zorvik
