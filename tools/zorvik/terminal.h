// The user interface of the command-line front end: messages on standard error, passwords from
// the terminal without echo or, with --password-stdin, one line each from standard input.
#pragma once

#include "Common/uiface.h"

#include <array>
#include <string>
#include <string_view>

namespace zorvik::cli {

// The longest line read from standard input or the terminal; a longer one is refused.
inline constexpr size_t kMaxInputLine = 4096;

// The text of the phonebooks and the user file is CP1252 (the entries of a Greek phonebook CP1253);
// the terminal speaks the encoding of the user's locale. With a UTF-8 locale, text is converted
// both ways; otherwise its bytes pass as they are.
class CTerminalText {
public:
    // Follows the encoding of the locale that LC_ALL, LC_CTYPE and LANG name.
    CTerminalText();
    explicit CTerminalText(bool utf8);

    bool IsUtf8() const { return utf8_; }
    // CP1252 (GREEK: CP1253) text for the terminal; a byte without a counterpart shows as '?'.
    std::string ToTerminal(std::string_view text, bool greek = false) const;
    // Terminal text as CP1252; false when it holds a character that CP1252 does not have.
    bool FromTerminal(std::string_view text, std::string& cp1252) const;

private:
    bool utf8_ = false;
    std::array<std::string, 256> utf8Of_;
    std::array<std::string, 256> utf8OfGreek_;
};

// The conversion of this run.
const CTerminalText& TerminalText();

class CTerminalUi : public CUserInterface {
public:
    explicit CTerminalUi(bool passwordFromStdin) : fromStdin_(passwordFromStdin) {}

    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override;
    int MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style) override;
    void ReportFileFailure(FileFailure what, const std::string& path, int sysError) override;
    bool AskPassword(const std::string& userName, std::string& password) override;

    // Reads one password after PROMPT, as CP1252; false when none can be read (no terminal, end
    // of input, a line longer than kMaxInputLine, a NUL, a character that CP1252 does not
    // have).
    bool ReadPassword(const std::string& prompt, std::string& out);
    // Whether passwords come from standard input.
    bool FromStdin() const { return fromStdin_; }
    // Whether the owner's password was refused (wrong password given).
    bool PasswordRefused() const { return refused_; }

private:
    // One line after PROMPT as the terminal gives it.
    bool ReadTerminalLine(const std::string& prompt, std::string& out);

    bool fromStdin_;
    bool refused_ = false;
    int ownerQueries_ = 0;
};

// TEXT with every control character escaped, so that it stays on its line and in its field:
// tab, line feed and carriage return as \t, \n and \r, the others as \xHH, and the backslash as
// \\. Everything the tool prints passes here.
std::string Escaped(std::string_view text);

// Prints "zorvik: " + TEXT, escaped, on standard error.
void Error(const std::string& text);

} // namespace zorvik::cli
