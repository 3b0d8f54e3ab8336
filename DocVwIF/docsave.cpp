// Save, Save As and the save question before closing, over the framework's DoSave.
#include "DocVwIF/docsave.h"

#include "Common/langres.h"
#include "Common/uiface.h"
#include "Platform/framework/filerules.h"

namespace zorvik {

namespace {

// Empty when the document has no template, which the callers pass on as an empty extension or
// filter name.
std::string TemplatePart(const CDocument& doc, CDocTemplate::DocStringIndex index) {
    std::string part;
    if (CDocTemplate* t = doc.GetDocTemplate())
        t->GetDocString(part, index);
    return part;
}

} // namespace

std::string WithDefaultExtension(const std::string& chosen, const std::string& ext) {
    // Only the file name is searched for a dot, so dots in directory names do not count. With
    // ".ext", "/a.b/book" becomes "/a.b/book.ext", while "/a.b/book.old" is returned unchanged.
    const std::string name = FileNameOfPath(chosen);
    if (ext.empty() || name.find('.') != std::string::npos)
        return chosen;
    return chosen + ext;
}

std::string SaveAsInitialName(const CDocument& doc) {
    if (!doc.GetPathName().empty())
        return FileNameOfPath(doc.GetPathName());
    return WithDefaultExtension(doc.GetTitle(), TemplatePart(doc, CDocTemplate::filterExt));
}

bool SaveDocument(CDocument& doc, bool saveAs) {
    std::string path = doc.GetPathName();
    // A document without a path has nowhere to be saved yet, so plain Save asks for a file too.
    if (saveAs || path.empty()) {
        const std::string ext = TemplatePart(doc, CDocTemplate::filterExt);
        std::string chosen;
        if (!UserInterface().AskSaveDocumentFile(
                SaveAsInitialName(doc), TemplatePart(doc, CDocTemplate::filterName), ext, chosen) ||
            chosen.empty())
            return false;
        path = WithDefaultExtension(chosen, ext);
    }
    return doc.DoSave(path);
}

bool SaveModified(CDocument& doc) {
    if (!doc.IsModified())
        return true;
    const std::string name = doc.GetPathName().empty() ? doc.GetTitle() : doc.GetPathName();
    std::string text = LoadResString(kTextAskToSave);
    // Only the first "%s" is replaced; a text without one is shown as it is.
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    switch (UserInterface().MessageBox("", text, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    // Yes alone does not allow closing: if the Save As dialog is cancelled or the save fails, the
    // answer is false and the changes stay in the open document.
    case IDYES:
        return SaveDocument(doc, false);
    case IDNO:
        return true;
    default:
        return false;
    }
}

} // namespace zorvik
