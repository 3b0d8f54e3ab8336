/*
 * Opens, saves and matches documents and keeps their links to views. The manager asks its
 * templates in turn how well a path suits them; the chosen one creates a document, takes ownership
 * of it and has it load through Serialize, discarding it if that fails. Saving runs Serialize into
 * a temporary file, which then replaces the target by a rename. Documents and views point at each
 * other, so each destructor clears the other side's link.
 */
#include "Platform/framework/document.h"

#include "Platform/framework/filerules.h"
#include "Platform/framework/host.h"
#include "Platform/framework/savetemp.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {

namespace {

// Forces the directory entry of a rename to the disk.
void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is passed over silently: the rename has already happened,
    // and the save still counts as done.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CView::~CView() {
    if (document_)
        document_->RemoveView(this);
}

CDocument::~CDocument() {
    // The views are not owned and may outlive the document; without this, a view's destructor
    // would call RemoveView on a deleted object.
    for (CView* v : views_)
        v->document_ = nullptr;
}

void CDocument::AddView(CView* view) {
    if (view->document_ == this)
        return;
    // The old document must drop its entry first, because the view's destructor detaches only from
    // the document it points to now.
    if (view->document_)
        view->document_->RemoveView(view);
    views_.push_back(view);
    view->document_ = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    // A view of another document is not in this list, and its link stays as it is.
    if (it == views_.end())
        return;
    views_.erase(it);
    view->document_ = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, uint32_t hint, void* hintObject) {
    // A view may leave the document while it is told (it closes its window): walk a copy and
    // skip those that have gone.
    const std::vector<CView*> views = views_;
    for (CView* v : views) {
        // A view added during the walk is not in the copy and is not told in this round.
        if (v != sender && v->document_ == this)
            v->OnUpdate(sender, hint, hintObject);
    }
}

void CDocument::SetPathName(const std::string& path) {
    pathName_ = FullPath(path);
    SetTitle(FileNameOfPath(path));
}

bool CDocument::OnNewDocument() {
    DeleteContents();
    pathName_.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    CDiskFile file;
    if (!file.Open(path, CDiskFile::modeRead)) {
        FrameworkHost().ReportFileFailure(FileFailure::open, path, file.LastError());
        return false;
    }
    // The old contents go only once the file is open, so a path that cannot be opened leaves them
    // in place. A failed read leaves the document empty.
    DeleteContents();
    SetModifiedFlag(true);
    CArchive ar(file, CArchive::load);
    Serialize(ar);
    if (ar.HasError()) {
        FrameworkHost().ReportFileFailure(FileFailure::read, path, file.LastError());
        DeleteContents();
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool WriteFileAtomically(const std::string& givenPath, const std::function<bool(CFile&)>& writer,
                         int* sysError) {
    auto fail = [&](int err) {
        if (sysError)
            *sysError = err;
        return false;
    };
    // Only a regular file is replaced; a symbolic link is followed (also to a file that does not
    // exist yet) and stays.
    std::string path;
    bool exists = false;
    int err = 0;
    if (!ResolveSaveTarget(givenPath, path, exists, err))
        return fail(err);
    // A file that may not be written is not replaced, although the rename below could do it.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    // Taken from the resolved target, not the given path: a link may lead to another file system,
    // and rename cannot cross from one to another.
    const std::string dir = DirectoryOfPath(path);
    RemoveStaleSaveTemps(dir);
    CSaveTemp temp;
    if (!temp.Create(dir, path, err))
        return fail(err);
    // The new file keeps the owner (where this process may give it away) and the permissions of
    // the one it replaces; a new file is private to its owner (0600), since a phonebook or an
    // export carries its owner's password form.
    struct stat st {};
    if (exists && ::stat(path.c_str(), &st) == 0) {
        // Without the privilege to give files away the first call fails; the second passes -1,
        // which keeps the owner and tries the group alone. The mode comes last because a change of
        // owner can clear the set-user-ID and set-group-ID bits.
        if (::fchown(temp.Descriptor(), st.st_uid, st.st_gid) != 0)
            (void)::fchown(temp.Descriptor(), static_cast<uid_t>(-1), st.st_gid);
        ::fchmod(temp.Descriptor(), st.st_mode & 07777);
    }
    CDiskFile file;
    // The writer gets a duplicate, so closing it leaves the descriptor in temp open. Both share
    // one open file description, so the lock that marks the file as in use holds until after the
    // rename.
    if (!file.Attach(::fcntl(temp.Descriptor(), F_DUPFD_CLOEXEC, 0), CDiskFile::modeCreate))
        return fail(file.LastError());
    bool written = writer(file);
    // Read before Sync and Close, so that the first failure is the one reported; later errors fill
    // err only while it is 0.
    err = file.LastError();
    bool synced = written && file.Sync();
    if (!synced && !err)
        err = file.LastError();
    // Closed before the rename, since a close can still report a failed write.
    bool closed = file.Close();
    if (!written || !synced || !closed) {
        if (!err)
            err = file.LastError();
        return fail(err);
    }
    // On every failure return from here up, temp's destructor unlinks the temporary file; a
    // successful rename clears its path, so nothing is left to unlink.
    if (!temp.RenameOver(path, err))
        return fail(err);
    SyncDirectory(dir);
    if (sysError)
        *sysError = 0;
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
    int err = 0;
    bool ok = WriteFileAtomically(
        path,
        [this](CFile& file) {
            CArchive ar(file, CArchive::store);
            Serialize(ar);
            return !ar.HasError();
        },
        &err);
    if (!ok) {
        FrameworkHost().ReportFileFailure(FileFailure::save, path, err);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

// A document that does not override this loads and saves no data of its own.
void CDocument::Serialize(CArchive&) {}

bool CDocument::DoSave(const std::string& path) {
    if (!OnSaveDocument(path))
        return false;
    SetPathName(path);
    return true;
}

CDocTemplate::CDocTemplate(uint32_t resourceId, Factory factory)
    : resourceId_(resourceId), factory_(std::move(factory)) {}

const std::string& CDocTemplate::GetDocumentString() const {
    // A flag, not a test for an empty string, marks the load, so an empty answer is kept too. A
    // host installed after the first call is therefore not asked.
    if (!docStringLoaded_) {
        docString_ = FrameworkHost().LoadString(resourceId_);
        docStringLoaded_ = true;
    }
    return docString_;
}

bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out.clear();
    const std::string& s = GetDocumentString();
    size_t start = 0;
    // Skips one newline per index. In "Main\nBook\nNew", docName (1) moves start to 5, the next
    // newline is at 9, and the part is "Book"; filterName (3) runs out of newlines and gives
    // false.
    for (int i = 0; i < index; ++i) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos)
            return false;
        start = nl + 1;
    }
    size_t end = s.find('\n', start);
    out = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !out.empty();
}

// Sets only the back pointer; ownership is handled by AdoptDocument and ReleaseDocument.
void CDocTemplate::AddDocument(CDocument* doc) {
    SetTemplateOf(doc, this);
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    SetTemplateOf(doc, nullptr);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const std::string& path, CDocument*& match) {
    match = nullptr;
    for (size_t i = 0; i < GetDocumentCount(); ++i) {
        CDocument* doc = GetDocument(i);
        // A document without a path never matches, since SamePath refuses empty paths.
        if (SamePath(doc->GetPathName(), path)) {
            match = doc;
            return yesAlreadyOpen;
        }
    }
    std::string ext;
    if (GetDocString(ext, filterExt)) {
        // The filter may list several patterns separated by ';', each like "*.ext".
        size_t start = 0;
        // With "*.a;*.bk" and "x.bk", ".a" fails, start becomes 4, and ".bk" equals the last three
        // characters. The comparison is case-sensitive. A trailing ';' yields one more, empty
        // pattern, which is skipped.
        while (start <= ext.size()) {
            size_t end = ext.find(';', start);
            std::string pat =
                ext.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!pat.empty() && pat[0] == '*')
                pat.erase(0, 1);
            if (!pat.empty() && path.size() >= pat.size() &&
                path.compare(path.size() - pat.size(), pat.size(), pat) == 0)
                return yesAttemptNative;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    // This version never answers noAttempt, so a template using it accepts any path as a last
    // resort.
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!factory_)
        return nullptr;
    std::unique_ptr<CDocument> doc = factory_();
    if (!doc)
        return nullptr;
    // Taken before the move empties doc; callers get a pointer they do not own.
    CDocument* raw = doc.get();
    AdoptDocument(std::move(doc));
    AddDocument(raw);
    return raw;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name;
    GetDocString(name, docName);
    doc->SetTitle(name);
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path) {
    // The document's checks and its load read the file once.
    CDiskInput input(path);
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    if (path.empty()) {
        // Set before OnNewDocument, so an override of that step can still change the title.
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            DiscardDocument(doc);
            return nullptr;
        }
        return doc;
    }
    if (!doc->OnOpenDocument(path)) {
        DiscardDocument(doc);
        return nullptr;
    }
    // Path and title follow the load, so Serialize cannot rely on GetPathName while reading.
    doc->SetPathName(path);
    return doc;
}

void CDocTemplate::DiscardDocument(CDocument* doc) {
    std::unique_ptr<CDocument> owned = ReleaseDocument(doc);
    // The document lives until owned goes out of scope, so RemoveDocument still works on a valid
    // object. A document the template does not hold is left alone.
    if (owned)
        RemoveDocument(owned.get());
}

void CMultiDocTemplate::AdoptDocument(std::unique_ptr<CDocument> doc) {
    docs_.push_back(std::move(doc));
}

std::unique_ptr<CDocument> CMultiDocTemplate::ReleaseDocument(CDocument* doc) {
    auto it = std::find_if(docs_.begin(), docs_.end(),
                           [doc](const std::unique_ptr<CDocument>& d) { return d.get() == doc; });
    if (it == docs_.end())
        return nullptr;
    // Moved out first, because erasing the entry while it still owned the document would delete
    // it.
    std::unique_ptr<CDocument> owned = std::move(*it);
    docs_.erase(it);
    return owned;
}

CDocument* CDocManager::OpenDocumentFile(const std::string& path) {
    // The templates' checks of the file and the load read it once.
    CDiskInput input(path);
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestConf = CDocTemplate::noAttempt;
    for (auto& t : templates_) {
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(path, match);
        if (c == CDocTemplate::yesAlreadyOpen)
            return match;
        // Strictly greater, so a tie goes to the template registered first: answers 3, 4, 4 pick
        // the second. A noAttempt never beats the starting value.
        if (c > bestConf) {
            bestConf = c;
            best = t.get();
        }
    }
    if (!best) {
        // A named pipe, a device or a directory is named as the reason.
        FrameworkHost().ReportFileFailure(FileFailure::open, path,
                                          input.RefusedKind() ? input.LastError() : 0);
        return nullptr;
    }
    return best->OpenDocumentFile(path);
}

} // namespace zorvik
