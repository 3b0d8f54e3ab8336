// The user-interface interface of the core: whenever core code has to ask or tell the user
// something, it calls the installed CUserInterface. The program installs one made of wx dialogs,
// the command-line front end one that talks on the terminal, tests one with scripted answers.
// Later subsystems add their questions here as virtual functions with a safe default.
#pragma once

#include <string>

namespace zorvik {

// Message box styles and results, with the values the Windows message box uses.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_TYPEMASK = 0x0F,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class CUserInterface {
public:
    virtual ~CUserInterface() = default;
    // Shows a modal message box (texts in CP1252) and returns the button pressed. An empty
    // caption means the program's name.
    virtual int MessageBox(const std::string& caption, const std::string& text, unsigned style) = 0;
};

// The installed interface; without one, a headless default that writes the message to standard
// error and answers with the non-destructive button (OK, Cancel or No).
CUserInterface& UserInterface();
// Installs IFACE (not owned) for the whole process; nullptr restores the headless default.
void SetUserInterface(CUserInterface* iface);

// The answer the headless default gives for a message box of STYLE.
int DefaultMessageBoxAnswer(unsigned style);

} // namespace zorvik
