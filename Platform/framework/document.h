// The toolkit-free document framework: documents with their new / open / save steps, document
// templates that create, hold and match documents, and the manager that opens a file in the
// template that claims it.
#pragma once

#include "Platform/framework/archive.h"
#include "Platform/framework/view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvik {

class CDocTemplate;

class CDocument {
public:
    CDocument() = default;
    // Detaches the views that still show the document.
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const std::string& GetTitle() const { return title_; }
    virtual void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetPathName() const { return pathName_; }
    // Sets the path (kept as a full path, see FullPath) and makes the title its file name.
    virtual void SetPathName(const std::string& path);
    void ClearPathName() { pathName_.clear(); }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    CDocTemplate* GetDocTemplate() const { return template_; }

    // New step: empties the contents, clears the path and the modified flag.
    virtual bool OnNewDocument();
    // Open step: reads PATH through Serialize. A file that cannot be opened or a load that
    // fails is reported through the user interface and answers false.
    virtual bool OnOpenDocument(const std::string& path);
    // Save step: writes a temporary file beside PATH through Serialize, forces it to the disk and
    // renames it over PATH only when everything was written. On failure the old file is left as
    // it was, the failure is reported and the answer is false.
    virtual bool OnSaveDocument(const std::string& path);
    // Reads or writes the document's data.
    virtual void Serialize(CArchive& ar);
    virtual void DeleteContents() {}

    // Saves under PATH and, on success, makes PATH the document's path.
    bool DoSave(const std::string& path);

    // The views of the document, in the order they were added. A view shows at most one
    // document: adding it here takes it from the one it showed.
    void AddView(CView* view);
    void RemoveView(CView* view);
    size_t GetViewCount() const { return views_.size(); }
    CView* GetView(size_t index) const { return index < views_.size() ? views_[index] : nullptr; }
    // Tells every view but SENDER that the document changed (see CView::OnUpdate).
    void UpdateAllViews(CView* sender, uint32_t hint = 0, void* hintObject = nullptr);

private:
    friend class CDocTemplate;
    std::vector<CView*> views_;
    std::string title_;
    std::string pathName_;
    bool modified_ = false;
    CDocTemplate* template_ = nullptr;
};

// Writes a file atomically: WRITER fills a temporary file beside PATH; the temporary file is
// synced and renamed over PATH only when WRITER answered true and every byte reached the disk.
// A symbolic link PATH is followed (its target is replaced, the link stays). The new file keeps
// the owner and permissions of the old one. An existing file that may not be written is left
// as it is and the write fails. SYSERROR receives the errno of a failure (0 when the writer
// itself failed).
bool WriteFileAtomically(const std::string& path, const std::function<bool(CFile&)>& writer,
                         int* sysError = nullptr);

class CDocTemplate {
public:
    // The '\n'-separated parts of a document string.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    // How sure a template is that it should open a file.
    enum Confidence {
        noAttempt = 0,
        maybeAttemptForeign = 1,
        maybeAttemptNative = 2,
        yesAttemptForeign = 3,
        yesAttemptNative = 4,
        yesAlreadyOpen = 5
    };
    using Factory = std::function<std::unique_ptr<CDocument>()>;

    // RESOURCEID names the document string in the language resources; FACTORY makes the
    // template's document objects.
    CDocTemplate(uint32_t resourceId, Factory factory);
    virtual ~CDocTemplate() = default;
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    uint32_t GetResourceId() const { return resourceId_; }
    // The document string (loaded from the resources on first use unless set).
    const std::string& GetDocumentString() const;
    void SetDocumentString(const std::string& text) {
        docString_ = text;
        docStringLoaded_ = true;
    }
    // The part INDEX of the document string; false (and OUT empty) when it is missing or empty.
    bool GetDocString(std::string& out, DocStringIndex index) const;

    // The documents the template holds, in the order they were added.
    virtual size_t GetDocumentCount() const = 0;
    virtual CDocument* GetDocument(size_t index) const = 0;
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);

    // A file already open in this template, else a match by the file extension.
    virtual Confidence MatchDocType(const std::string& path, CDocument*& match);
    // Makes a document object and adds it to the template; null when none could be made.
    virtual CDocument* CreateNewDocument();
    // Gives a new document its title: the document name followed by the untitled counter.
    virtual void SetDefaultTitle(CDocument* doc);
    // A new document (PATH empty) or the file PATH opened in a new document; null on failure
    // (the document is then discarded).
    virtual CDocument* OpenDocumentFile(const std::string& path);
    // Removes DOC from the template and deletes it, without saving or asking.
    virtual void DiscardDocument(CDocument* doc);

    unsigned& UntitledCount() { return untitledCount_; }

    // Makes and shows the window of a document (the program installs one that builds a frame
    // with the template's view); false when no window could be made.
    using FrameFactory = std::function<bool(CDocument*)>;
    void SetFrameFactory(FrameFactory factory) { frameFactory_ = std::move(factory); }
    // A window for DOC through the frame factory; false when there is none or it failed.
    bool CreateAndShowFrame(CDocument* doc) const { return frameFactory_ && frameFactory_(doc); }

protected:
    // Hands ownership of DOC to the template's list.
    virtual void AdoptDocument(std::unique_ptr<CDocument> doc) = 0;
    // Takes DOC back out of the list; null when the template does not hold it.
    virtual std::unique_ptr<CDocument> ReleaseDocument(CDocument* doc) = 0;
    static void SetTemplateOf(CDocument* doc, CDocTemplate* t) { doc->template_ = t; }

private:
    uint32_t resourceId_;
    Factory factory_;
    mutable std::string docString_;
    mutable bool docStringLoaded_ = false;
    unsigned untitledCount_ = 0;
    FrameFactory frameFactory_;
};

// A template that holds any number of documents; it owns them.
class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;

    size_t GetDocumentCount() const override { return docs_.size(); }
    CDocument* GetDocument(size_t index) const override {
        return index < docs_.size() ? docs_[index].get() : nullptr;
    }

protected:
    void AdoptDocument(std::unique_ptr<CDocument> doc) override;
    std::unique_ptr<CDocument> ReleaseDocument(CDocument* doc) override;

private:
    std::vector<std::unique_ptr<CDocument>> docs_;
};

// The registered templates, in registration order; opens a file in the template that is most
// sure of it.
class CDocManager {
public:
    void AddDocTemplate(std::unique_ptr<CDocTemplate> t) { templates_.push_back(std::move(t)); }
    size_t GetTemplateCount() const { return templates_.size(); }
    CDocTemplate* GetTemplate(size_t i) const {
        return i < templates_.size() ? templates_[i].get() : nullptr;
    }
    // The already open document for PATH, or PATH opened by the best-matching template; null
    // when no template claims the file or the open fails.
    CDocument* OpenDocumentFile(const std::string& path);

private:
    std::vector<std::unique_ptr<CDocTemplate>> templates_;
};

} // namespace zorvik
