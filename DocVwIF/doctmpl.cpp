/*
 * Decides which phonebook template takes a file and how new documents are titled. Both family
 * templates share one matching routine and differ in the document class they create and the file
 * test they pass to it. An already open document is looked for before the file itself is tested.
 */
#include "DocVwIF/doctmpl.h"

#include "Common/langres.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

namespace zorvik {

namespace {

constexpr uint32_t kUntitledTitle = 61443;

// An open document of T with exactly PATH, else the family test of the file.
CDocTemplate::Confidence MatchByMagic(CDocTemplate& t, const std::string& path, CDocument*& match,
                                      bool (*isFamilyFile)(const std::string&)) {
    match = nullptr;
    for (size_t i = 0; i < t.GetDocumentCount(); ++i) {
        CDocument* doc = t.GetDocument(i);
        // The paths are compared as exact strings. A hit returns the open document through MATCH,
        // and the file test is not run.
        if (doc->GetPathName() == path) {
            match = doc;
            return CDocTemplate::yesAlreadyOpen;
        }
    }
    return isFamilyFile(path) ? CDocTemplate::yesAttemptForeign : CDocTemplate::noAttempt;
}

} // namespace

void CZorvikDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name;
    if (GetDocString(name, docName)) {
        // Raised before use, so at a count of 2 the next title is the name followed by 3. A
        // template without a document name leaves the count alone and uses the fixed title.
        ++UntitledCount();
        doc->SetTitle(name + std::to_string(UntitledCount()));
    } else {
        doc->SetTitle(LoadResString(kUntitledTitle));
    }
}

CLumetraTemplate::CLumetraTemplate()
    : CZorvikDocTemplate(kLumetraTemplateResource, [] { return std::make_unique<CLumetraDoc>(); }) {
}

CDocTemplate::Confidence CLumetraTemplate::MatchDocType(const std::string& path,
                                                        CDocument*& match) {
    return MatchByMagic(*this, path, match, &CLumetraDoc::IsLumetraFile);
}

CBriscaTemplate::CBriscaTemplate()
    : CZorvikDocTemplate(kBriscaTemplateResource, [] { return std::make_unique<CBriscaDoc>(); }) {}

CDocTemplate::Confidence CBriscaTemplate::MatchDocType(const std::string& path, CDocument*& match) {
    return MatchByMagic(*this, path, match, &CBriscaDoc::IsBriscaFile);
}

} // namespace zorvik
