// Fuzzes the phonebook file readers of both families: any bytes are refused or opened, never a
// crash; a file that opens is saved and opens again with the same entries.
#include "fuzz/fuzzenv.h"

#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_input, g_saved;

template <class Doc> void OpenSaveReopen() {
    Doc doc;
    if (doc.OnOpenDocument(g_input))
        zorvik::fuzz::CheckSavesAndReopens(doc, g_saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dir = zorvik::fuzz::MakeWorkDir();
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
