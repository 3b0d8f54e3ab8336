// The environment of one run of the zorvik tool: the language file, the settings store, the user
// list, the two phonebook templates and the login; and what every command uses to print.
#pragma once

#include "DocVwIF/briscadoc.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/lumetradoc.h"
#include "tools/zorvik/terminal.h"

#include <string>

namespace zorvik::cli {

class CSession {
public:
    CSession(bool passwordStdin, std::string loginName);
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Logs NAME in with the password asked for; false after telling why not.
    bool Login(const std::string& name, const char* prompt = "Password for ");
    // Logs in the --user of the command line; the document commands call it once their
    // arguments are known to be right, so that a mistyped command asks no password.
    bool LogIn() { return Login(user); }
    // A new password: asked twice on the terminal, once from standard input; 1 to 9 characters.
    bool NewPassword(std::string& pw);

    // The phonebook at PATH; nullptr after telling why there is none.
    CZorvikDoc* Open(const std::string& path);
    // Logs in the --user and opens the phonebook at PATH; nullptr after telling why not.
    CZorvikDoc* LogInAndOpen(const std::string& path) { return LogIn() ? Open(path) : nullptr; }
    // The template of the family named "lumetra" or "brisca".
    CZorvikDocTemplate* TemplateFor(const std::string& family);
    // An output that exists and is not a regular file (a device, a named pipe, a link to one)
    // is refused; false after telling why. Other failures are the save's to report.
    static bool OutputAllowed(const std::string& path);
    bool Save(CZorvikDoc& doc, const std::string& path);

    CTerminalUi ui;
    std::string user;
    CDocManager manager;
    CBriscaTemplate* brisca = nullptr;
    CLumetraTemplate* lumetra = nullptr;
    bool settingsUp = false;
};

// The CP1252 form of a user name given on the command line; false after telling why there is none.
bool UserNameFromTerminal(const std::string& typed, std::string& name);

// Prints one line of output, its control characters escaped.
void PrintLine(const std::string& text);

} // namespace zorvik::cli
