// The environment of the benchmarks over the core, and their quiet user interface: a private
// directory (in /dev/shm where it may be written, else /tmp) removed at exit with the files of the
// run, every location pointed into it, a user interface and the logged-in user "bench" with the
// cheap password hash.
#pragma once

#include "Common/security.h"
#include "Common/uiface.h"
#include "DocVwIF/docusers.h"
#include "Platform/base/dirs.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zorvik::bench {

// A user interface that answers every message box with its default (noting its text on
// standard error) and reports no file failures.
class CQuietUi : public CUserInterface {
public:
    int MessageBox(const std::string&, const std::string& text, unsigned style) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return DefaultMessageBoxAnswer(style);
    }
    void ReportFileFailure(FileFailure, const std::string&, int) override {}
};

// Sets the environment up with UI; the directory.
inline const std::string& SetUpEnvironment(CUserInterface& ui) {
    static std::string dir;
    if (!dir.empty())
        return dir;
    dir = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/zorvik-bench-XXXXXX";
    if (!mkdtemp(dir.data()))
        std::abort();
    std::atexit([] { std::filesystem::remove_all(dir); });
    for (const char* var : {kEnvStateDir, kEnvDataDir, kEnvConfigDir})
        setenv(var, dir.c_str(), 1);
    SetUserInterface(&ui);
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    AddNewUser("bench", "bench");
    return dir;
}

} // namespace zorvik::bench
