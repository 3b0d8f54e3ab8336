// Writes the seed corpus of the phonebook fuzzer: files the program writes, of both families and
// both Brisca forms, empty, with entries and cut short.
#include "fuzz/fuzzenv.h"

#include "Common/scramble.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace zorvik;

namespace {

// Returns an empty string for a file that cannot be opened, just as for an empty one; main calls
// it only after the file was written successfully.
std::string ReadAll(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that surface only when the buffer is flushed.
    return std::fclose(f) == 0 && ok;
}

template <class Doc, class Entry> bool Write(const std::string& path, int entries) {
    Doc doc;
    if (!doc.OnNewDocument())
        return false;
    for (int i = 0; i < entries; ++i) {
        auto e = std::make_unique<Entry>();
        // Names count down, so three entries arrive as "Name 3", "Name 2", "Name 1", the reverse
        // of name order, with numbers 4711 to 4713.
        e->SetField(0, "Name " + std::to_string(entries - i));
        e->SetField(1, std::to_string(4711 + i));
        e->SetField(2, "text");
        doc.AddEntry(std::move(e), 1, false);
    }
    return doc.OnSaveDocument(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEEDDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    fuzz::SetUpEnvironment(dir);
    bool ok = Write<CLumetraDoc, CLumetraEntry>(dir + "/lumetra-empty", 0) &&
              Write<CLumetraDoc, CLumetraEntry>(dir + "/lumetra-3", 3) &&
              Write<CBriscaDoc, CBriscaEntry>(dir + "/brisca-empty", 0) &&
              Write<CBriscaDoc, CBriscaEntry>(dir + "/brisca-3", 3);
    if (ok) {
        // The older Brisca form: 68-byte header with its own magic, bytes 25-67 scrambled.
        std::string cur = ReadAll(dir + "/brisca-3");
        auto* p = reinterpret_cast<uint8_t*>(cur.data());
        // The current header scrambles bytes 25 to 75 (25 + 51 = 76), the older one 25 to 67 (25 +
        // 43 = 68), so the whole range is undone before the shorter one is scrambled.
        UnscrambleBytes(p + 25, p + 25, 51);
        std::memcpy(p, kBriscaOlderMagic, 16);
        ScrambleBytes(p + 25, p + 25, 43);
        // Joining the two pieces drops header bytes 68 to 75. The cut seed is read afresh because
        // cur has been changed; it keeps the first 76 + 116 + 50 = 242 bytes.
        ok = WriteAll(dir + "/brisca-older", cur.substr(0, 68) + cur.substr(76)) &&
             WriteAll(dir + "/brisca-cut", ReadAll(dir + "/brisca-3").substr(0, 76 + 116 + 50));
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
