// Byte streams of the document framework: an abstract file, a disk file, a memory file, and the
// archive through which documents read and write their data (little-endian numbers, raw bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

namespace zorvik {

// A seekable byte stream.
class CFile {
public:
    virtual ~CFile() = default;
    // Reads up to N bytes; answers the number read (fewer at the end or on an error).
    virtual size_t Read(void* buf, size_t n) = 0;
    // Writes N bytes; false when not all could be written.
    virtual bool Write(const void* buf, size_t n) = 0;
    // Moves to POS from the start; false when that is not possible.
    virtual bool Seek(uint64_t pos) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual uint64_t GetLength() const = 0;
};

// A file on disk.
class CDiskFile final : public CFile {
public:
    enum Mode { modeRead, modeCreate };
    CDiskFile() = default;
    ~CDiskFile() override;
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    // Opens PATH for reading, or creates it anew for writing (existing contents discarded). A
    // file to read must be a regular file (see filerules.h); while a CDiskInput of PATH lives,
    // the file is read from it.
    bool Open(const std::string& path, Mode mode);
    // Takes over an open descriptor (closed by this object).
    bool Attach(int fd, Mode mode);
    bool IsOpen() const { return fp_ != nullptr; }
    // Writes out buffered data and forces it to the disk; false on any failure.
    bool Sync();
    // Closes the file; false when buffered data could not be written.
    bool Close();
    // The errno of the last failure, 0 when none.
    int LastError() const { return error_; }

    size_t Read(void* buf, size_t n) override;
    bool Write(const void* buf, size_t n) override;
    bool Seek(uint64_t pos) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;

private:
    FILE* fp_ = nullptr;
    int error_ = 0;
};

// One input file, opened once and read once: while the object lives, every CDiskFile::Open of
// the same PATH for reading in this thread reads the bytes this object reads from its one
// descriptor (each with its own position), so that the checks of a file's family and its load
// see one file and never open it again. Objects for the same path nest and share the file.
class CDiskInput {
public:
    explicit CDiskInput(const std::string& path);
    ~CDiskInput();
    CDiskInput(const CDiskInput&) = delete;
    CDiskInput& operator=(const CDiskInput&) = delete;

    bool IsOpen() const;
    // The errno of a failed open (kErrNotRegularFile or EISDIR for a file that is not regular).
    int LastError() const;
    // The type bits of a refused file that is not a regular file, else 0.
    mode_t RefusedKind() const;

    struct Source;

private:
    friend class CDiskFile;
    // The innermost live object for PATH in this thread, else null.
    static const CDiskInput* Find(const std::string& path);

    std::string path_;
    std::shared_ptr<Source> source_;
    const CDiskInput* outer_;
};

// A file in memory; grows on writes past its end.
class CMemFile final : public CFile {
public:
    CMemFile() = default;
    explicit CMemFile(std::string bytes) : data_(std::move(bytes)) {}

    size_t Read(void* buf, size_t n) override;
    bool Write(const void* buf, size_t n) override;
    bool Seek(uint64_t pos) override;
    uint64_t GetPosition() const override { return pos_; }
    uint64_t GetLength() const override { return data_.size(); }

    const std::string& Data() const { return data_; }
    std::string Detach();

private:
    std::string data_;
    size_t pos_ = 0;
};

// Reads or writes a document's data through a file. Numbers are little-endian, assembled byte
// by byte. A write failure or a short read of a number is remembered (HasError); the document
// framework then treats the whole load or store as failed.
class CArchive {
public:
    enum Mode { load, store };
    CArchive(CFile& file, Mode mode) : file_(file), mode_(mode) {}

    bool IsLoading() const { return mode_ == load; }
    bool IsStoring() const { return mode_ == store; }
    CFile& GetFile() { return file_; }

    // Reads up to N bytes and answers how many arrived (a short read is not an error here).
    size_t Read(void* buf, size_t n);
    void Write(const void* buf, size_t n);

    bool ReadByte(uint8_t& v);
    bool ReadU16(uint16_t& v);
    bool ReadU32(uint32_t& v);
    void WriteByte(uint8_t v);
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);

    bool HasError() const { return error_; }
    void SetError() { error_ = true; }

private:
    bool ReadLE(uint32_t& v, int bytes);
    void WriteLE(uint32_t v, int bytes);

    CFile& file_;
    Mode mode_;
    bool error_ = false;
};

// Little-endian helpers over byte buffers.
inline uint16_t GetLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace zorvik
