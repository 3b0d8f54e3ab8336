// Fuzzes the phonebook file readers of both families: any bytes are refused or opened, never a
// crash; a file that opens is saved and opens again with the same entries.
#include "fuzz/fuzzenv.h"

#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

std::string g_input, g_saved;

template <class Doc> void OpenSaveReopen() {
    Doc doc;
    if (!doc.OnOpenDocument(g_input))
        return;
    if (!doc.OnSaveDocument(g_saved))
        std::abort();
    Doc again;
    if (!again.OnOpenDocument(g_saved) || again.GetEntryCount() != doc.GetEntryCount())
        std::abort();
    for (int i = 0; i < doc.GetEntryCount(); ++i)
        if (doc.GetEntry(i)->CompareFields(*again.GetEntry(i)) != 0 &&
            doc.GetEntry(i)->CompareForSort(*again.GetEntry(i)) != 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = base + "/zorvik-fuzz-XXXXXX";
    if (!mkdtemp(dir.data()))
        std::abort();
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
