// The user interface of the command-line front end: messages on standard error, passwords from
// the terminal without echo or, with --password-stdin, one line each from standard input.
#pragma once

#include "Common/uiface.h"

#include <string>

namespace zorvik::cli {

class CTerminalUi : public CUserInterface {
public:
    explicit CTerminalUi(bool passwordFromStdin) : fromStdin_(passwordFromStdin) {}

    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override;
    int MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style) override;
    void ReportFileFailure(FileFailure what, const std::string& path, int sysError) override;
    bool AskPassword(const std::string& userName, std::string& password) override;

    // Reads one password after PROMPT; false when none can be read (no terminal, end of input).
    bool ReadPassword(const std::string& prompt, std::string& out);
    // Whether passwords come from standard input.
    bool FromStdin() const { return fromStdin_; }
    // Whether the owner's password was refused (wrong password given).
    bool PasswordRefused() const { return refused_; }

private:
    bool fromStdin_;
    bool refused_ = false;
    int ownerQueries_ = 0;
};

// Prints "zorvik: " + TEXT on standard error.
void Error(const std::string& text);

} // namespace zorvik::cli
