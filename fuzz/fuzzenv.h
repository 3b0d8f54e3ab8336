// The environment of the fuzzers and the seed maker: private directories, a silent user
// interface and the logged-in user "fuzz".
#pragma once

#include "Common/security.h"
#include "Common/uiface.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/lumetradoc.h"
#include "Platform/base/dirs.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace zorvik::fuzz {

// Answers nothing: no password, the non-destructive button.
class CSilentUi : public CUserInterface {
public:
    int MessageBox(const std::string&, const std::string&, unsigned style) override {
        return DefaultMessageBoxAnswer(style);
    }
    void ReportFileFailure(FileFailure, const std::string&, int) override {}
};

// Points every location into WORKDIR and logs in the user "fuzz"; the cheap password hash keeps
// the forms of both programs equal.
inline void SetUpEnvironment(const std::string& workDir) {
    for (const char* var : {kEnvStateDir, kEnvDataDir, kEnvConfigDir})
        setenv(var, workDir.c_str(), 1);
    static CSilentUi ui;
    SetUserInterface(&ui);
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    AddNewUser("fuzz", "fuzz");
}

// A fresh working directory (in /dev/shm where it may be written, else /tmp), removed at exit,
// set up with SetUpEnvironment.
inline std::string MakeWorkDir() {
    static std::string dir;
    dir = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/zorvik-fuzz-XXXXXX";
    if (!mkdtemp(dir.data()))
        std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    SetUpEnvironment(dir);
    return dir;
}

// The data blocks of DOC's entries in byte order: entries of equal names may change places
// when the reopened file is sorted again, but none may change its contents.
inline std::vector<std::string> Blocks(const CZorvikDoc& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        const CPBEntry* e = doc.GetEntry(i);
        out.emplace_back(reinterpret_cast<const char*>(e->GetData()), e->GetDataSize());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// DOC is saved at PATH and opens again with the same entries in the same name order, the same
// telephone and the same creation stamp; anything else aborts.
template <class Doc> void CheckSavesAndReopens(Doc& doc, const std::string& path) {
    if (!doc.OnSaveDocument(path))
        std::abort();
    Doc again;
    if (!again.OnOpenDocument(path) || again.GetEntryCount() != doc.GetEntryCount())
        std::abort();
    for (int i = 0; i < doc.GetEntryCount(); ++i)
        if (doc.GetEntry(i)->CompareForSort(*again.GetEntry(i)) != 0)
            std::abort();
    if (Blocks(doc) != Blocks(again) || doc.GetDeviceInfo() != again.GetDeviceInfo() ||
        doc.GetCreatedDate() != again.GetCreatedDate() ||
        doc.GetCreatedTime() != again.GetCreatedTime())
        std::abort();
    if constexpr (std::is_same_v<Doc, CLumetraDoc>) {
        if (std::memcmp(doc.GetTitleEntry()->GetData(), again.GetTitleEntry()->GetData(),
                        doc.GetTitleEntry()->GetDataSize()) != 0)
            std::abort();
    }
}

} // namespace zorvik::fuzz
