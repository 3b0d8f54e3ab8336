// The environment of the phonebook fuzzer and its seed maker: private directories, a silent
// user interface and the logged-in user "fuzz".
#pragma once

#include "Common/security.h"
#include "Common/uiface.h"
#include "DocVwIF/docusers.h"
#include "Platform/base/dirs.h"

#include <sodium.h>

#include <cstdlib>
#include <string>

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

} // namespace zorvik::fuzz
