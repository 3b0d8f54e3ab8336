/*
 * Reads a version record from a section of a module's ELF file on disk and turns it into four-part
 * version numbers and a text report. ReadFixedFileInfo goes from the module to its path, has
 * FindVersionSection locate the record, and checks size and signature before it fills the
 * structure. The two getters split the structure's 32-bit words into halves. BuildModuleReport
 * matches a fixed list of names against what is loaded and adds a line for each module it finds.
 * Failures to read a record are logged with an error number and an errno value.
 */
#include "Common/version.h"

#include "Common/errlog.h"
#include "Common/zorvik.h"
#include "Platform/base/dirs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace zorvik {

namespace {

// Error numbers of the log.
constexpr int kErrorAllocate = 5;
constexpr int kErrorVersionRead = 22;
constexpr int kErrorModuleName = 23;

// The ELF section type without contents in the file; its offset and size do not describe bytes
// that could be read.
constexpr uint32_t kShtNobits = 8;
// This value in the ELF header says that the real index of the name table stands in the link field
// of section 0.
constexpr uint16_t kShnXindex = 0xFFFF;
// 16 MiB, a limit on the name table so that a damaged size field cannot demand a huge allocation.
constexpr uint64_t kMaxNameTable = 16u << 20;

// Builds the value from the last byte down to the first, so neither the host's byte order nor
// alignment matters: bytes 34 12 give 0x12, then 0x1234. BYTES may be 8 at most.
uint64_t Le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Closes the descriptor on every way out of the scope and accepts the negative value of a failed
// open. Copying is deleted because two owners would close the same descriptor twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads exactly N bytes at OFFSET; false (errno set, EIO for a short file) otherwise.
bool ReadAt(int fd, uint64_t offset, void* buf, size_t n) {
    // pread may deliver less than asked, so the rest is requested again further on: 40 of 64 bytes
    // leave 24 to read at OFFSET + 40. An interrupted call is simply repeated.
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done,
                            static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

// Finds the version section in the ELF file FD of FILESIZE bytes; false with an errno value in
// ERR when the file is no little-endian ELF file (EINVAL) or has no such section (ENODATA).
bool FindVersionSection(int fd, uint64_t fileSize, Section& found, int& err) {
    uint8_t ident[64] = {};
    // The ELF header has 52 bytes in its 32-bit form and 64 in its 64-bit form. A file of 52 to 63
    // bytes is read up to 52, and turned down below if it claims to be 64-bit.
    if (fileSize < 52 || !ReadAt(fd, 0, ident, fileSize < 64 ? 52 : 64)) {
        err = EINVAL;
        return false;
    }
    // The literal is in two pieces because the hex escape would otherwise take the E as a further
    // digit. Byte 5 must be 1 for little-endian; byte 4 is 1 for 32-bit and 2 for 64-bit.
    if (std::memcmp(ident,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        ident[5] != 1 || (ident[4] != 1 && ident[4] != 2)) {
        err = EINVAL;
        return false;
    }
    const bool is64 = ident[4] == 2;
    if (is64 && fileSize < 64) {
        err = EINVAL;
        return false;
    }
    const uint64_t shoff = is64 ? Le(ident + 0x28, 8) : Le(ident + 0x20, 4);
    const uint64_t shentsize = Le(ident + (is64 ? 0x3A : 0x2E), 2);
    uint64_t shnum = Le(ident + (is64 ? 0x3C : 0x30), 2);
    uint64_t shstrndx = Le(ident + (is64 ? 0x3E : 0x32), 2);
    const uint64_t minEntry = is64 ? 0x40 : 0x28;
    // The subtraction comes after the test shoff > fileSize, so it cannot wrap below zero; the
    // later range checks use the same order. An offset of 0 means no section table at all, hence
    // ENODATA.
    if (shoff == 0 || shentsize < minEntry || shoff > fileSize || fileSize - shoff < shentsize) {
        err = shoff == 0 ? ENODATA : EINVAL;
        return false;
    }

    // Entries lie shentsize bytes apart, but only the standard part of each is read, so a file
    // with longer entries works too.
    auto readSection = [&](uint64_t index, Section& s) {
        uint8_t h[0x40] = {};
        if (!ReadAt(fd, shoff + index * shentsize, h, static_cast<size_t>(minEntry)))
            return false;
        s.name = static_cast<uint32_t>(Le(h, 4));
        s.type = static_cast<uint32_t>(Le(h + 4, 4));
        s.offset = is64 ? Le(h + 0x18, 8) : Le(h + 0x10, 4);
        s.size = is64 ? Le(h + 0x20, 8) : Le(h + 0x14, 4);
        s.link = static_cast<uint32_t>(Le(h + (is64 ? 0x28 : 0x18), 4));
        return true;
    };

    // Large section counts live in the first section header.
    Section first;
    if (!readSection(0, first)) {
        err = EINVAL;
        return false;
    }
    if (shnum == 0)
        shnum = first.size;
    if (shstrndx == kShnXindex)
        shstrndx = first.link;
    // Dividing the remaining room avoids a product that could overflow: 640 bytes left and entries
    // of 64 allow 10 sections. This also keeps the offsets computed in readSection inside the
    // file.
    if (shnum == 0 || shnum > (fileSize - shoff) / shentsize || shstrndx >= shnum) {
        err = EINVAL;
        return false;
    }

    Section names;
    if (!readSection(shstrndx, names) || names.type == kShtNobits || names.size > kMaxNameTable ||
        names.offset > fileSize || fileSize - names.offset < names.size) {
        err = EINVAL;
        return false;
    }
    // The extra zero byte ends the last name even if the file does not, so strcmp stops within the
    // buffer.
    std::vector<char> table(static_cast<size_t>(names.size) + 1, '\0');
    if (names.size && !ReadAt(fd, names.offset, table.data(), static_cast<size_t>(names.size))) {
        err = EINVAL;
        return false;
    }

    const size_t wantLen = std::strlen(kVersionSectionName);
    // Section 0 is reserved in ELF and has no name of its own, so the search starts at 1.
    for (uint64_t i = 1; i < shnum; ++i) {
        Section s;
        if (!readSection(i, s)) {
            err = EINVAL;
            return false;
        }
        // A name that starts outside the table, or has fewer bytes left than the wanted one,
        // cannot match. The strcmp below then demands the whole name, not just a prefix.
        if (s.name >= names.size || names.size - s.name < wantLen)
            continue;
        if (std::strcmp(table.data() + s.name, kVersionSectionName) != 0)
            continue;
        // The first section of the right name decides: if its range does not fit the file, the
        // search ends with an error and does not go on to a later one.
        if (s.type == kShtNobits || s.offset > fileSize || fileSize - s.offset < s.size) {
            err = EINVAL;
            return false;
        }
        found = s;
        return true;
    }
    err = ENODATA;
    return false;
}

} // namespace

bool ReadFixedFileInfo(const void* module, FixedFileInfo& info) {
    // 1. The module's file name.
    errno = 0;
    const std::string path = GetModuleFileName(module);
    // errno was cleared before the call, so a value found now was set during it; if there is none,
    // EINVAL is logged.
    if (path.empty()) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorModuleName, errno ? errno : EINVAL);
        return false;
    }

    // 2. The size of the version record, and a block for it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Failures to open, measure or search the file share one error number in the log; the second
    // argument tells them apart.
    if (fd.Get() < 0) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorAllocate, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorAllocate, errno);
        return false;
    }
    Section section;
    int err = 0;
    if (!FindVersionSection(fd.Get(), static_cast<uint64_t>(st.st_size), section, err)) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorAllocate, err);
        return false;
    }
    // An empty section gives an empty block, which skips the read and is then turned down by the
    // size test.
    std::vector<uint8_t> block;
    try {
        block.assign(static_cast<size_t>(section.size), 0);
    } catch (const std::bad_alloc&) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorAllocate, ENOMEM);
        return false;
    }

    // 3. Read the record.
    if (!block.empty() && !ReadAt(fd.Get(), section.offset, block.data(), block.size())) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorVersionRead, errno);
        return false;
    }

    // 4. The fixed file information at its start.
    if (block.size() < kFixedFileInfoSize || Le(block.data(), 4) != kFixedFileInfoSignature) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrorVersionRead, EINVAL);
        return false;
    }

    // 5. Copy it out.
    uint32_t w[13];
    // Thirteen little-endian words from offsets 0 to 48 make 52 bytes, which the size test has to
    // cover. The order of the list below must match the fields of FixedFileInfo.
    for (int i = 0; i < 13; ++i)
        w[i] = static_cast<uint32_t>(Le(block.data() + 4 * i, 4));
    info = FixedFileInfo{w[0], w[1], w[2], w[3],  w[4],  w[5], w[6],
                         w[7], w[8], w[9], w[10], w[11], w[12]};
    return true;
}

bool GetFileVersion(const void* module, uint16_t& major, uint16_t& minor, uint16_t& release,
                    uint16_t& build) {
    FixedFileInfo info;
    if (!ReadFixedFileInfo(module, info))
        return false;
    // Each word holds two numbers, the higher one in the upper half: 0x00020005 gives major 2 and
    // minor 5. On failure the outputs keep their former values.
    major = static_cast<uint16_t>(info.fileVersionMS >> 16);
    minor = static_cast<uint16_t>(info.fileVersionMS & 0xFFFF);
    release = static_cast<uint16_t>(info.fileVersionLS >> 16);
    build = static_cast<uint16_t>(info.fileVersionLS & 0xFFFF);
    return true;
}

bool GetProductVersion(const void* module, uint16_t& major, uint16_t& minor, uint16_t& release,
                       uint16_t* build) {
    FixedFileInfo info;
    if (!ReadFixedFileInfo(module, info))
        return false;
    major = static_cast<uint16_t>(info.productVersionMS >> 16);
    minor = static_cast<uint16_t>(info.productVersionMS & 0xFFFF);
    release = static_cast<uint16_t>(info.productVersionLS >> 16);
    // BUILD is optional here; a null pointer leaves the fourth number out.
    if (build)
        *build = static_cast<uint16_t>(info.productVersionLS & 0xFFFF);
    return true;
}

namespace {

// The file a module name of the report stands for; nullptr for the program.
const char* ReportFileName(const std::string& module) {
    if (module == "QELSRCOM.DLL")
        return "libqelsrcom.so";
    if (module == "QELSFIFO.DLL")
        return "libqelsfifo.so";
    if (module == "QELTIMER.DLL")
        return "libqeltimer.so";
    if (module == "ZorvikE.EXE")
        return nullptr;
    // Any other name stands for itself. The pointer belongs to MODULE, so the string has to
    // outlive its use.
    return module.c_str();
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Paths of the shared objects loaded in the process (the program itself not among them).
std::vector<std::string> LoadedObjects() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The main program is listed with an empty name, which this test drops. The lambda
            // captures nothing, so that it can serve as a C callback, and gets the vector through
            // DATA; returning 0 continues the walk.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

std::string VersionLine(const char* name, bool ok, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    char buf[128];
    if (ok)
        std::snprintf(buf, sizeof buf, "%s Version: %lu.%lu.%lu.%lu\r\n", name,
                      static_cast<unsigned long>(a), static_cast<unsigned long>(b),
                      static_cast<unsigned long>(c), static_cast<unsigned long>(d));
    else
        std::snprintf(buf, sizeof buf, "%s Version: N/A\r\n", name);
    return buf;
}

} // namespace

void BuildModuleReport(std::string& text) {
    text.clear();
    const std::vector<std::string> loaded = LoadedObjects();
    for (const char* name : kReportModules) {
        const std::string module = name;
        const char* file = ReportFileName(module);
        uint16_t a = 0, b = 0, c = 0, d = 0;
        if (!file) {
            // The program counts as loaded when it is the ZorvikE executable.
            if (std::strcmp(BaseName(ExecutablePath().c_str()), "ZorvikE") != 0)
                continue;
            // A null module asks for the program itself. A failed read still yields a line, with
            // N/A in place of the numbers.
            bool ok = GetFileVersion(nullptr, a, b, c, d);
            text += VersionLine(name, ok, a, b, c, d);
            continue;
        }
        for (const std::string& path : loaded) {
            if (std::strcmp(BaseName(path.c_str()), file) != 0)
                continue;
            // A handle to the module as it is, without loading anything.
            void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            // Null means that the object is no longer loaded under this path, so the next one is
            // tried.
            if (!handle)
                continue;
            bool ok = GetFileVersion(handle, a, b, c, d);
            // dlopen added a reference even with RTLD_NOLOAD, so it is given back once the version
            // has been read.
            dlclose(handle);
            text += VersionLine(name, ok, a, b, c, d);
            // One line per module is enough, even if two loaded paths share the file name. A
            // module without a match gets no line.
            break;
        }
    }
}

} // namespace zorvik
