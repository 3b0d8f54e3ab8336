// The temporary files of saves: naming, locking, and the removal of those that were left over.
#include "Platform/framework/savetemp.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {

namespace {

constexpr char kMarker[] = ".zorvik-tmp.";
constexpr size_t kRandomChars = 6;
// The part of the target's name kept in the temporary name, so that it fits NAME_MAX.
constexpr size_t kNameKept = 200;

bool ProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

CSaveTemp::~CSaveTemp() {
    if (!path_.empty())
        ::unlink(path_.c_str());
}

bool CSaveTemp::Create(const std::string& dir, const std::string& target, int& err) {
    std::string name = FileNameOfPath(target);
    if (name.size() > kNameKept)
        name.resize(kNameKept);
    std::string temp = dir + "/." + name + kMarker + std::to_string(::getpid()) + "." +
                       std::string(kRandomChars, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    lock_.reset(fd);
    path_ = std::move(temp);
    // A file system without flock leaves the file unlocked; a later save then cannot lock it
    // either and leaves it alone.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    err = 0;
    return true;
}

bool CSaveTemp::RenameOver(const std::string& target, int& err) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        err = errno;
        return false;
    }
    path_.clear();
    err = 0;
    return true;
}

bool ParseSaveTempName(const std::string& name, pid_t& pid) {
    if (name.size() < 2 || name[0] != '.')
        return false;
    const size_t marker = name.rfind(kMarker);
    if (marker == std::string::npos || marker < 1)
        return false;
    size_t i = marker + sizeof kMarker - 1;
    const size_t digits = i;
    long value = 0;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && i - digits < 10)
        value = value * 10 + (name[i++] - '0');
    if (i == digits || i >= name.size() || name[i] != '.' || value <= 0 || value > 0x7FFFFFFF)
        return false;
    ++i;
    if (name.size() - i != kRandomChars)
        return false;
    for (; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    pid = static_cast<pid_t>(value);
    return true;
}

void RemoveStaleSaveTemps(const std::string& dir) {
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d)
        return;
    const int dfd = ::dirfd(d.get());
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d.get())) {
        pid_t pid = 0;
        if (!ParseSaveTempName(e->d_name, pid))
            continue;
        // Only regular files are opened (a device named like this is never touched).
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        CFileDescriptor fd(
            ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A held lock means a save is writing the file now.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // A running process may have created the file and not yet locked it.
        if (ProcessAlive(pid) && now - st.st_mtime <= kSaveTempStaleSeconds)
            continue;
        // The name still names the file that was checked.
        struct stat named {};
        if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
    }
}

} // namespace zorvik
