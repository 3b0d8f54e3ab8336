#include "Platform/framework/archive.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zorvik {

CDiskFile::~CDiskFile() {
    if (fp_)
        std::fclose(fp_);
}

bool CDiskFile::Open(const std::string& path, Mode mode) {
    Close();
    fp_ = std::fopen(path.c_str(), mode == modeRead ? "rbe" : "wbe");
    error_ = fp_ ? 0 : errno;
    return fp_ != nullptr;
}

bool CDiskFile::Attach(int fd, Mode mode) {
    Close();
    fp_ = ::fdopen(fd, mode == modeRead ? "rb" : "wb");
    error_ = fp_ ? 0 : errno;
    if (!fp_)
        ::close(fd);
    return fp_ != nullptr;
}

bool CDiskFile::Sync() {
    if (!fp_)
        return false;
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
    fp_ = nullptr;
    return ok;
}

size_t CDiskFile::Read(void* buf, size_t n) {
    if (!fp_ || n == 0)
        return 0;
    size_t got = std::fread(buf, 1, n, fp_);
    if (got < n && std::ferror(fp_))
        error_ = errno;
    return got;
}

bool CDiskFile::Write(const void* buf, size_t n) {
    if (!fp_)
        return false;
    if (n == 0)
        return true;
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
    if (pos_ + n > data_.size())
        data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, buf, n);
    pos_ += n;
    return true;
}

bool CMemFile::Seek(uint64_t pos) {
    if (pos > data_.size())
        return false;
    pos_ = static_cast<size_t>(pos);
    return true;
}

std::string CMemFile::Detach() {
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
    if (!IsStoring() || !file_.Write(buf, n))
        error_ = true;
}

bool CArchive::ReadLE(uint32_t& v, int bytes) {
    uint8_t b[4] = {};
    if (Read(b, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes)) {
        error_ = true;
        return false;
    }
    v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[i];
    return true;
}

void CArchive::WriteLE(uint32_t v, int bytes) {
    uint8_t b[4];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, static_cast<size_t>(bytes));
}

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
