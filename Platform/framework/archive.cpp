// Disk, memory and archive streams of the document framework.
#include "Platform/framework/archive.h"

#include "Platform/framework/filerules.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zorvik {

// The file of a CDiskInput and the bytes read from it so far.
struct CDiskInput::Source {
    CFileDescriptor fd;
    // Set by the open alone; failures while reading go to readError, so LastError of the
    // CDiskInput does not report them.
    int error = 0;
    mode_t kind = 0;
    // Grows only at the end and is never trimmed, so each stream's position stays valid while
    // others read on.
    std::string bytes;
    bool atEnd = false;
    // Kept once set: later Fill calls return false at once and do not try the descriptor again.
    int readError = 0;

    // Reads on until BYTES holds UPTO bytes or the file ends; false on a read error.
    bool Fill(size_t upTo) {
        char buf[65536];
        // Reads in blocks of up to 65536 bytes, so more than UPTO may arrive. Reaching the end of
        // the file early is still a success; callers must compare with bytes.size().
        while (bytes.size() < upTo && !atEnd && !readError) {
            const ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readError = errno;
            else if (n == 0)
                atEnd = true;
            else
                bytes.append(buf, static_cast<size_t>(n));
        }
        return !readError;
    }
};

namespace {

// Head of this thread's list of live inputs, linked from inner to outer through outer_.
thread_local const CDiskInput* t_innermostInput = nullptr;

// A reading stream over a CDiskInput's bytes with its own position.
struct InputStream {
    // Shared ownership lets an open CDiskFile go on reading after the CDiskInput it came from is
    // gone.
    std::shared_ptr<CDiskInput::Source> source;
    size_t pos = 0;
};

ssize_t InputStreamRead(void* cookie, char* buf, size_t n) {
    auto* s = static_cast<InputStream*>(cookie);
    CDiskInput::Source& src = *s->source;
    // The sum would wrap for a huge position or count; SIZE_MAX then simply means "read to the
    // end".
    if (!src.Fill(s->pos > SIZE_MAX - n ? SIZE_MAX : s->pos + n)) {
        errno = src.readError;
        return -1;
    }
    // With 100 bytes held, position 90 and n 20, take is 10. At or past the end it is 0, which
    // stdio takes as end of file.
    const size_t avail = s->pos < src.bytes.size() ? src.bytes.size() - s->pos : 0;
    const size_t take = n < avail ? n : avail;
    std::memcpy(buf, src.bytes.data() + s->pos, take);
    s->pos += take;
    return static_cast<ssize_t>(take);
}

int InputStreamSeek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<InputStream*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<off64_t>(s->pos);
    } else if (whence == SEEK_END) {
        // The length is known only once everything has been read, so seeking from the end pulls
        // the whole file into memory.
        if (!s->source->Fill(SIZE_MAX)) {
            errno = s->source->readError;
            return -1;
        }
        base = static_cast<off64_t>(s->source->bytes.size());
    }
    // A target past the end is accepted, and later reads there find nothing. The resulting
    // position goes back through *offset, as fopencookie requires.
    const off64_t to = base + *offset;
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    s->pos = static_cast<size_t>(to);
    *offset = to;
    return 0;
}

// Called by fclose; frees the InputStream that CDiskFile::Open allocated.
int InputStreamClose(void* cookie) {
    delete static_cast<InputStream*>(cookie);
    return 0;
}

} // namespace

// The object enters the list only at the end of the constructor. Were it there earlier, Find would
// return this very object, whose source_ is still null.
CDiskInput::CDiskInput(const std::string& path) : path_(path), outer_(t_innermostInput) {
    if (const CDiskInput* same = Find(path)) {
        // A failed open is shared too, so the nested object reports the same error without another
        // attempt.
        source_ = same->source_;
    } else {
        source_ = std::make_shared<Source>();
        source_->fd = OpenRegularFile(path, source_->error, &source_->kind);
    }
    t_innermostInput = this;
}

// Correct only if inputs are destroyed in reverse order of construction and on the thread that
// made them, as local variables are.
CDiskInput::~CDiskInput() {
    t_innermostInput = outer_;
}

bool CDiskInput::IsOpen() const {
    return static_cast<bool>(source_->fd);
}

int CDiskInput::LastError() const {
    return source_->error;
}

mode_t CDiskInput::RefusedKind() const {
    return source_->kind;
}

// Compares the path text exactly: "a.txt" and "./a.txt" count as different files.
const CDiskInput* CDiskInput::Find(const std::string& path) {
    for (const CDiskInput* in = t_innermostInput; in; in = in->outer_)
        if (in->path_ == path)
            return in;
    return nullptr;
}

CDiskFile::~CDiskFile() {
    if (fp_)
        std::fclose(fp_);
}

bool CDiskFile::Open(const std::string& path, Mode mode) {
    Close();
    int err = 0;
    CFileDescriptor fd;
    if (mode == modeRead) {
        if (const CDiskInput* in = CDiskInput::Find(path)) {
            // The failure already recorded is final for this path; the disk is not tried again
            // while the input lives.
            if (!in->IsOpen()) {
                error_ = in->LastError();
                return false;
            }
            // On success the FILE owns the stream object and frees it through InputStreamClose; if
            // fopencookie fails, it must be deleted here.
            auto* stream = new InputStream{in->source_, 0};
            fp_ = ::fopencookie(stream, "r",
                                {InputStreamRead, nullptr, InputStreamSeek, InputStreamClose});
            error_ = fp_ ? 0 : errno;
            if (!fp_)
                delete stream;
            return fp_ != nullptr;
        }
        fd = OpenRegularFile(path, err);
    } else {
        // Created like a save's files: only a regular file is truncated, a new one is private.
        std::string target;
        bool exists = false;
        if (ResolveSaveTarget(path, target, exists, err))
            fd.reset(
                ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0600));
        // An error already reported in err takes precedence; errno is consulted only when there is
        // none.
        if (!fd && !err)
            err = errno;
    }
    if (!fd) {
        error_ = err;
        return false;
    }
    fp_ = ::fdopen(fd.get(), mode == modeRead ? "rb" : "wb");
    error_ = fp_ ? 0 : errno;
    // The FILE now owns the descriptor, and releasing it here prevents a second close. Without a
    // FILE, fd keeps it.
    if (fp_)
        fd.release();
    return fp_ != nullptr;
}

bool CDiskFile::Attach(int fd, Mode mode) {
    Close();
    fp_ = ::fdopen(fd, mode == modeRead ? "rb" : "wb");
    error_ = fp_ ? 0 : errno;
    // The descriptor is closed on failure as well, so the caller must not use or close it after
    // this call. The error is saved first because close may change errno.
    if (!fp_)
        ::close(fd);
    return fp_ != nullptr;
}

bool CDiskFile::Sync() {
    if (!fp_)
        return false;
    // The order matters: fflush hands the stdio buffer to the kernel, and only then can fsync
    // force those bytes to the disk.
    if (std::fflush(fp_) != 0 || ::fsync(fileno(fp_)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool CDiskFile::Close() {
    if (!fp_)
        return true;
    bool ok = std::fclose(fp_) == 0;
    if (!ok)
        error_ = errno;
    // fclose ends the stream even when it fails, so the pointer is dropped in both cases and the
    // destructor will not close it again.
    fp_ = nullptr;
    return ok;
}

size_t CDiskFile::Read(void* buf, size_t n) {
    if (!fp_ || n == 0)
        return 0;
    size_t got = std::fread(buf, 1, n, fp_);
    // A short count alone may just be the end of the file; ferror tells the two apart.
    if (got < n && std::ferror(fp_))
        error_ = errno;
    return got;
}

bool CDiskFile::Write(const void* buf, size_t n) {
    if (!fp_)
        return false;
    if (n == 0)
        return true;
    // Success may mean only that stdio has buffered the bytes; a full disk can show up as late as
    // Sync or Close.
    if (std::fwrite(buf, 1, n, fp_) != n) {
        error_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool CDiskFile::Seek(uint64_t pos) {
    if (!fp_ || std::fseek(fp_, static_cast<long>(pos), SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

uint64_t CDiskFile::GetPosition() const {
    if (!fp_)
        return 0;
    long p = std::ftell(fp_);
    return p < 0 ? 0 : static_cast<uint64_t>(p);
}

uint64_t CDiskFile::GetLength() const {
    if (!fp_)
        return 0;
    // Measured by moving to the end and back, so the position is saved first. For a stream over a
    // CDiskInput this reads the whole file.
    long cur = std::ftell(fp_);
    if (cur < 0 || std::fseek(fp_, 0, SEEK_END) != 0)
        return 0;
    long end = std::ftell(fp_);
    std::fseek(fp_, cur, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

size_t CMemFile::Read(void* buf, size_t n) {
    size_t avail = pos_ < data_.size() ? data_.size() - pos_ : 0;
    size_t take = n < avail ? n : avail;
    if (take)
        std::memcpy(buf, data_.data() + pos_, take);
    pos_ += take;
    return take;
}

bool CMemFile::Write(const void* buf, size_t n) {
    if (n == 0)
        return true;
    // Overwrites in place and grows only as needed: with 10 bytes, position 8 and n 5, the size
    // becomes 13.
    if (pos_ + n > data_.size())
        data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, buf, n);
    pos_ += n;
    return true;
}

bool CMemFile::Seek(uint64_t pos) {
    // A position equal to the size is allowed, for appending. Refusing anything beyond it keeps
    // pos_ within the data.
    if (pos > data_.size())
        return false;
    pos_ = static_cast<size_t>(pos);
    return true;
}

std::string CMemFile::Detach() {
    // The contents are moved out, so the old position would no longer fit them.
    pos_ = 0;
    return std::move(data_);
}

size_t CArchive::Read(void* buf, size_t n) {
    if (!IsLoading()) {
        error_ = true;
        return 0;
    }
    return file_.Read(buf, n);
}

void CArchive::Write(const void* buf, size_t n) {
    // The error flag is never cleared here, so a caller can write a series of values and check
    // HasError once at the end.
    if (!IsStoring() || !file_.Write(buf, n))
        error_ = true;
}

bool CArchive::ReadLE(uint32_t& v, int bytes) {
    uint8_t b[4] = {};
    // BYTES must be 1 to 4, the size of b. On a short read V keeps its value, though the bytes
    // that did arrive are consumed.
    if (Read(b, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes)) {
        error_ = true;
        return false;
    }
    v = 0;
    // Starts with the last byte, the most significant: 34 12 gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[i];
    return true;
}

void CArchive::WriteLE(uint32_t v, int bytes) {
    uint8_t b[4];
    // Lowest byte first: 0x1234 in two bytes is stored as 34 12, and bits above BYTES are dropped.
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, static_cast<size_t>(bytes));
}

// On failure V becomes 0, as x was never filled; ReadU16 does the same.
bool CArchive::ReadByte(uint8_t& v) {
    uint32_t x = 0;
    bool ok = ReadLE(x, 1);
    v = static_cast<uint8_t>(x);
    return ok;
}
bool CArchive::ReadU16(uint16_t& v) {
    uint32_t x = 0;
    bool ok = ReadLE(x, 2);
    v = static_cast<uint16_t>(x);
    return ok;
}
// Passes V straight on, so unlike the narrower reads a failure leaves it unchanged.
bool CArchive::ReadU32(uint32_t& v) {
    return ReadLE(v, 4);
}
void CArchive::WriteByte(uint8_t v) {
    WriteLE(v, 1);
}
void CArchive::WriteU16(uint16_t v) {
    WriteLE(v, 2);
}
void CArchive::WriteU32(uint32_t v) {
    WriteLE(v, 4);
}

} // namespace zorvik
