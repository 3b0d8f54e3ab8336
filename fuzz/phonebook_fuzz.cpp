// Fuzzes the phonebook file readers of both families: any bytes are refused or opened, never a
// crash; a file that opens is saved and opens again with the same entries.
#include "fuzz/fuzzenv.h"

#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

std::string g_input, g_saved;
std::string g_workDir; // removed at exit

// The data blocks of DOC's entries in byte order: entries of equal names may change places
// when the reopened file is sorted again, but none may change its contents.
std::vector<std::string> Blocks(const zorvik::CZorvikDoc& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        const zorvik::CPBEntry* e = doc.GetEntry(i);
        out.emplace_back(reinterpret_cast<const char*>(e->GetData()), e->GetDataSize());
    }
    std::sort(out.begin(), out.end());
    return out;
}

template <class Doc> void OpenSaveReopen() {
    Doc doc;
    if (!doc.OnOpenDocument(g_input))
        return;
    if (!doc.OnSaveDocument(g_saved))
        std::abort();
    Doc again;
    if (!again.OnOpenDocument(g_saved) || again.GetEntryCount() != doc.GetEntryCount())
        std::abort();
    // The same entries in the same name order, the same telephone and the same creation stamp.
    for (int i = 0; i < doc.GetEntryCount(); ++i)
        if (doc.GetEntry(i)->CompareForSort(*again.GetEntry(i)) != 0)
            std::abort();
    if (Blocks(doc) != Blocks(again) || doc.GetDeviceInfo() != again.GetDeviceInfo() ||
        doc.GetCreatedDate() != again.GetCreatedDate() ||
        doc.GetCreatedTime() != again.GetCreatedTime())
        std::abort();
    if constexpr (std::is_same_v<Doc, zorvik::CLumetraDoc>) {
        if (std::memcmp(doc.GetTitleEntry()->GetData(), again.GetTitleEntry()->GetData(),
                        doc.GetTitleEntry()->GetDataSize()) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = base + "/zorvik-fuzz-XXXXXX";
    if (!mkdtemp(dir.data()))
        std::abort();
    g_workDir = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_workDir, ignored);
    });
    zorvik::fuzz::SetUpEnvironment(dir);
    g_input = dir + "/input";
    g_saved = dir + "/saved";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_input.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    zorvik::CLumetraDoc::IsLumetraFile(g_input);
    zorvik::CBriscaDoc::IsBriscaFile(g_input);
    OpenSaveReopen<zorvik::CLumetraDoc>();
    OpenSaveReopen<zorvik::CBriscaDoc>();
    return 0;
}
