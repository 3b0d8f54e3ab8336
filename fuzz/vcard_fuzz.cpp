// Fuzzes the contact store with arbitrary .vcf file content: the file is split into vCards, each
// read with every contact field, imported into a Lumetra phonebook and written again as a vCard
// 4.0 that must read back to a contact with the same name. Never a crash, a hang or an access
// outside a buffer.
#include "fuzz/fuzzenv.h"

#include "DocVwIF/lumetradoc.h"
#include "ImportExport/contactimport.h"
#include "ImportExport/vcardexport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_workDir;
std::string g_input;

bool WriteInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_input.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_workDir = zorvik::fuzz::MakeWorkDir();
    std::filesystem::create_directories(g_workDir + "/store/f");
    g_input = g_workDir + "/store/f/input.vcf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorvik;
    if (!WriteInput(data, size))
        return 0;
    std::unique_ptr<COutlookApplication> app =
        COutlookApplication::Create(nullptr, g_workDir + "/store");
    if (!app)
        std::abort();
    std::shared_ptr<COutlookFolder> folder = FindFolder(*app->GetNamespace("MAPI"), "f");
    if (!folder)
        std::abort();
    std::shared_ptr<COutlookItems> items = folder->Items();
    for (long i = 1; i <= items->Count(); ++i) {
        std::unique_ptr<CContactItem> contact = items->Item(i)->QueryContact();
        if (!contact)
            continue;
        std::string field;
        for (int k = 0; k < kContactFieldCount; ++k)
            ContactField(*contact, k, field);
        // A name goes out and comes back as it was.
        const std::string name = ContactDisplayName(*contact);
        std::unique_ptr<CContactItem> back =
            ParseVCard(FormatVCard40("u", {{ContactProperty::FullName, name}}));
        if (!name.empty() &&
            (!back || back->Get(ContactProperty::FullName) != LineBreaksAsLf(name)))
            std::abort();
    }
    CLumetraDoc doc;
    if (!doc.OnNewDocument())
        std::abort();
    CImportLog log;
    const uint16_t result = ImportOutlook(doc, {folder}, log);
    if (result != kImportClean && result != kImportWarnings)
        std::abort();
    for (int i = 0; i < doc.GetEntryCount(); ++i)
        ParseVCard(FormatEntryVCard(*doc.GetEntry(i), false, "u"));
    return 0;
}
