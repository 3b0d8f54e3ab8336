// The folder tree of the contact store: directories as folders, files as items.
#include "Platform/outlook/outlook.h"

#include "Platform/base/dirs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {
namespace {

// A vCard file larger than this is not read.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// The name must be longer than the suffix, so a file called just ".vcf" does not match; case is
// ignored, so "A.VCF" does.
bool EndsWith(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

struct DirEntry {
    std::string name;
    bool directory;
};

// The entries of DIR in name order, hidden ones left out; directories are not followed through
// links, so the tree has no loops. Throws COutlookError when DIR cannot be read.
std::vector<DirEntry> ListDirectory(const std::string& dir, const char* iid) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        throw COutlookError(err, iid, dir + ": " + std::strerror(err));
    }
    std::vector<DirEntry> out;
    while (const dirent* e = ::readdir(d)) {
        // Besides hidden files this drops "." and "..", which would otherwise turn up as folders
        // and make the tree endless.
        if (e->d_name[0] == '.')
            continue;
        struct stat st {};
        const std::string path = JoinPath(dir, e->d_name);
        // An entry that cannot be examined, such as one deleted since readdir returned it, is left
        // out rather than failing the whole listing.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // lstat describes the link itself, so a link to a directory has directory == false and is
        // listed among the items, not the folders.
        out.push_back({e->d_name, S_ISDIR(st.st_mode)});
    }
    ::closedir(d);
    // readdir promises no order. Sorting by bytes ("Zed" before "adam") keeps the 1-based item and
    // folder numbers the same between calls while the directory is unchanged.
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

// Reads one level only; deeper levels are listed when Folders() is called on a result. An empty
// storePath means the root, so its children get "work" and theirs "work/team", without a leading
// slash.
std::shared_ptr<COutlookFolders> FoldersIn(const std::string& dir, const std::string& storePath,
                                           const char* iid) {
    std::vector<std::shared_ptr<COutlookFolder>> folders;
    for (const DirEntry& e : ListDirectory(dir, iid))
        if (e.directory)
            folders.push_back(std::make_shared<COutlookFolder>(
                JoinPath(dir, e.name), storePath.empty() ? e.name : storePath + "/" + e.name));
    return std::make_shared<COutlookFolders>(std::move(folders));
}

// The content of the regular file PATH (links followed), at most kMaxFileSize bytes; a system
// error code in ERR otherwise.
bool ReadWholeFile(const std::string& path, std::string& out, int& err) {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the file type check
    // below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    err = ::fstat(fd, &st) != 0       ? errno
          : !S_ISREG(st.st_mode)      ? EINVAL
          : st.st_size > kMaxFileSize ? EFBIG
                                      : 0;
    // The limit is checked again while reading, since the file can grow after fstat. Exactly
    // 16777216 bytes pass; one more gives EFBIG. On failure OUT may hold part of the file.
    while (err == 0) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        else if (n == 0)
            break;
        else if (out.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize))
            err = EFBIG;
        else
            out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return err == 0;
}

} // namespace

std::string ContactStoreDirectory() {
    const char* env = std::getenv(kEnvContacts);
    // A variable that is set but empty counts as unset.
    if (env && *env)
        return env;
    const char* home = std::getenv("HOME");
    return JoinPath(home && *home ? home : "/", ".local/share/contacts");
}

std::shared_ptr<COutlookItem> COutlookItems::Item(long i) const {
    return i >= 1 && i <= Count() ? items_[static_cast<size_t>(i - 1)] : nullptr;
}

std::shared_ptr<COutlookFolder> COutlookFolders::Item(long i) const {
    return i >= 1 && i <= Count() ? folders_[static_cast<size_t>(i - 1)] : nullptr;
}

COutlookFolder::COutlookFolder(std::string dir, std::string storePath)
    : dir_(std::move(dir)), storePath_(std::move(storePath)) {
    // "work/team" gives the name "team"; a top-level "work" has no slash and is used whole.
    const size_t slash = storePath_.rfind('/');
    name_ = slash == std::string::npos ? storePath_ : storePath_.substr(slash + 1);
}

// Goes by file names alone, without opening the files. A directory with both kinds, with neither,
// or that cannot be listed counts as a contact folder.
int COutlookFolder::DefaultItemType() const {
    bool vcf = false, ics = false;
    try {
        for (const DirEntry& e : ListDirectory(dir_, kIidMAPIFolder)) {
            vcf = vcf || (!e.directory && EndsWith(e.name, ".vcf"));
            ics = ics || (!e.directory && EndsWith(e.name, ".ics"));
        }
    } catch (const COutlookError&) {
    }
    return ics && !vcf ? olAppointmentItem : olContactItem;
}

std::shared_ptr<COutlookFolders> COutlookFolder::Folders() const {
    return FoldersIn(dir_, storePath_, kIidFolders);
}

std::shared_ptr<COutlookItems> COutlookFolder::Items() const {
    std::vector<std::shared_ptr<COutlookItem>> items;
    for (const DirEntry& e : ListDirectory(dir_, kIidItems)) {
        if (e.directory)
            continue;
        const std::string path = JoinPath(dir_, e.name);
        if (!EndsWith(e.name, ".vcf")) {
            items.push_back(std::make_shared<COutlookItem>(COutlookItem::Kind::other, path));
            continue;
        }
        auto content = std::make_shared<std::string>();
        int err = 0;
        // A file that fails to read becomes an item carrying its error code, so the other files
        // are still delivered.
        if (!ReadWholeFile(path, *content, err)) {
            items.push_back(std::make_shared<COutlookItem>(COutlookItem::Kind::unreadable, path,
                                                           nullptr, std::string_view(), err));
            continue;
        }
        // The cards are views into *content, not copies. Each item also holds the shared pointer,
        // which keeps the text alive as long as any of its cards; the string must not change from
        // here on.
        const std::vector<std::string_view> cards = SplitVCards(*content);
        // A .vcf file without a complete card still yields one item, so it does not vanish from
        // the count.
        if (cards.empty())
            items.push_back(std::make_shared<COutlookItem>(COutlookItem::Kind::other, path));
        for (std::string_view card : cards)
            items.push_back(
                std::make_shared<COutlookItem>(COutlookItem::Kind::vcard, path, content, card));
    }
    return std::make_shared<COutlookItems>(std::move(items));
}

std::shared_ptr<COutlookFolders> COutlookNamespace::Folders() const {
    return FoldersIn(root_, std::string(), kIidFolders);
}

std::unique_ptr<COutlookApplication> COutlookApplication::Create(int* error,
                                                                 const std::string& root) {
    const std::string dir = root.empty() ? ContactStoreDirectory() : root;
    struct stat st {};
    // stat follows links, so the root itself may be a link to a directory, unlike the folders
    // below it. Listing needs read permission, and reaching the entries needs search permission
    // (X_OK).
    int err = ::stat(dir.c_str(), &st) != 0             ? errno
              : !S_ISDIR(st.st_mode)                    ? ENOTDIR
              : ::access(dir.c_str(), R_OK | X_OK) != 0 ? errno
                                                        : 0;
    // Written on success too, as 0.
    if (error)
        *error = err;
    if (err)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<COutlookApplication>(new COutlookApplication(dir));
}

std::shared_ptr<COutlookNamespace>
COutlookApplication::GetNamespace(const std::string& type) const {
    return type == "MAPI" ? std::make_shared<COutlookNamespace>(root_) : nullptr;
}

// Walks down one path component at a time, matching names exactly. For "work/team", the first pass
// takes "work" and sets at to 5, the second takes "team" and sets at to 10, past the size of 9,
// which ends the loop. An empty path or a trailing slash produces an empty component, which no
// folder matches, so the result is null.
std::shared_ptr<COutlookFolder> FindFolder(const COutlookNamespace& ns, const std::string& path) {
    std::shared_ptr<COutlookFolders> level = ns.Folders();
    std::shared_ptr<COutlookFolder> found;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        found = nullptr;
        for (long i = 1; i <= level->Count() && !found; ++i)
            if (level->Item(i)->Name() == part)
                found = level->Item(i);
        if (!found)
            return nullptr;
        at = slash + 1;
        // Sub-folders are listed only if a component remains, so a target folder that cannot be
        // read is still found, while an unreadable one on the way throws.
        if (at <= path.size())
            level = found->Folders();
    }
    return found;
}

} // namespace zorvik
