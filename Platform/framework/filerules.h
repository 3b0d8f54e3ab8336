// Which files the document framework reads and replaces: only regular files. A symbolic link is
// followed, also one whose target does not exist yet (a save creates it). A named pipe, a device,
// a directory or a socket is refused, and the check never blocks on one of them.
#pragma once

#include <cerrno>
#include <string>
#include <sys/types.h>
#include <utility>

namespace zorvik {

// An open file descriptor, closed when the object goes; moves but does not copy.
class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : fd_(fd) {}
    ~CFileDescriptor() { reset(); }
    CFileDescriptor(CFileDescriptor&& other) noexcept : fd_(other.release()) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held (if any) and takes over FD.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The last part of PATH, and the directory that holds it ("." when PATH has no '/').
std::string FileNameOfPath(const std::string& path);
std::string DirectoryOfPath(const std::string& path);

// PATH as an absolute path without "." and ".." parts, symbolic links kept: the form in which a
// document keeps its path. An empty PATH stays empty.
std::string FullPath(const std::string& path);
// True when A and B name the same file: their absolute forms with every symbolic link resolved
// are equal (a part that does not exist yet is compared as written). Empty paths name no file.
bool SamePath(const std::string& a, const std::string& b);

// The errno of a refused file that is not a regular file (a directory gives EISDIR).
inline constexpr int kErrNotRegularFile = ENOTSUP;

// What a file of MODE is, for messages: "a named pipe", "a character device", "a directory", ...
std::string FileKindText(mode_t mode);

// Opens PATH for reading. The open does not wait for a writer of a named pipe nor for a device;
// anything that is not a regular file is closed again at once. On failure the answer is an empty
// descriptor, ERR holds the errno and KIND (when given) the type bits of a refused file (0 when
// the file could not be opened at all).
CFileDescriptor OpenRegularFile(const std::string& path, int& err, mode_t* kind = nullptr);

// Where a save of GIVEN writes: the file itself, or the end of its chain of symbolic links (which
// may not exist yet). False, with ERR and KIND as above, when that file exists and is not a
// regular file, or the chain cannot be followed. EXISTS tells whether the target is there.
bool ResolveSaveTarget(const std::string& given, std::string& target, bool& exists, int& err,
                       mode_t* kind = nullptr);

} // namespace zorvik
