// Which files the document framework reads and replaces.
#include "Platform/framework/filerules.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

bool Refuse(mode_t mode, int& err, mode_t* kind) {
    err = S_ISDIR(mode) ? EISDIR : kErrNotRegularFile;
    if (kind)
        *kind = mode & S_IFMT;
    return false;
}

} // namespace

std::string FileNameOfPath(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOfPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FullPath(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

bool SamePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    auto resolved = [](const std::string& path) {
        std::error_code error;
        const std::filesystem::path r = std::filesystem::weakly_canonical(FullPath(path), error);
        return error ? FullPath(path) : r.string();
    };
    return a == b || resolved(a) == resolved(b);
}

void CFileDescriptor::reset(int fd) {
    int old = std::exchange(fd_, fd);
    if (old >= 0)
        ::close(old);
}

std::string FileKindText(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISSOCK(mode))
        return "a socket";
    return S_ISREG(mode) ? "a regular file" : "a special file";
}

CFileDescriptor OpenRegularFile(const std::string& path, int& err, mode_t* kind) {
    if (kind)
        *kind = 0;
    // The type is known before the open, so that no device is opened (a serial port would raise
    // its lines); the open does not block, and the descriptor is checked again.
    struct stat st {};
    auto regular = [&](int statResult) {
        if (statResult != 0)
            err = errno;
        else if (!S_ISREG(st.st_mode))
            Refuse(st.st_mode, err, kind);
        return statResult == 0 && S_ISREG(st.st_mode);
    };
    if (!regular(::stat(path.c_str(), &st)))
        return {};
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        err = errno;
        return {};
    }
    if (!regular(::fstat(fd.get(), &st)))
        return {};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    err = 0;
    return fd;
}

bool ResolveSaveTarget(const std::string& given, std::string& target, bool& exists, int& err,
                       mode_t* kind) {
    if (kind)
        *kind = 0;
    target = given;
    exists = false;
    struct stat st {};
    if (::stat(given.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return Refuse(st.st_mode, err, kind);
        exists = true;
        // The file a link names is replaced and the link stays.
        struct stat ls {};
        if (::lstat(given.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
            if (char* real = ::realpath(given.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
        err = 0;
        return true;
    }
    if (errno != ENOENT) {
        err = errno;
        return false;
    }
    // Nothing is there: the chain of links (if any) ends at the name the save creates. A relative
    // link is joined to the path of the directory that holds it; the kernel resolves the rest.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat ls {};
        if (::lstat(target.c_str(), &ls) != 0) {
            err = 0;
            return true;
        }
        if (!S_ISLNK(ls.st_mode)) {
            // Something appeared meanwhile: the same rules as above.
            if (!S_ISREG(ls.st_mode))
                return Refuse(ls.st_mode, err, kind);
            exists = true;
            err = 0;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(buf, static_cast<size_t>(n));
        target = next[0] == '/' ? next : DirectoryOfPath(target) + "/" + next;
    }
    err = ELOOP;
    return false;
}

} // namespace zorvik
