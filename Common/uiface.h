// The user-interface interface of the core: whenever core code has to ask or tell the user
// something, it calls the installed CUserInterface. The program installs one made of wx dialogs,
// the command-line front end one that talks on the terminal, tests one with scripted answers.
// Later subsystems add their questions here as virtual functions with a safe default.
#pragma once

#include "Platform/framework/host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik {

class CDocument;
class CPBEntry;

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

// Answers of the compare dialog of a merge.
enum : int {
    kMergeTakeOver = 1051,
    kMergeDelete = 1052,
    kMergeSkip = 1053,
    kMergeCancel = IDCANCEL
};

class CUserInterface {
public:
    virtual ~CUserInterface() = default;
    // Shows a modal message box (texts in CP1252) and returns the button pressed. An empty
    // caption means the program's name.
    virtual int MessageBox(const std::string& caption, const std::string& text, unsigned style) = 0;

    // A message box made of string resources: CAPTIONID (0: the program's name) and TEXTID.
    // Default: MessageBox with the loaded strings.
    virtual int MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style);
    // A file the document framework could not open, read or save; SYSERROR is the errno (0 when
    // the contents were refused). The framework reports through its host, which the core
    // installs to call this. Default: a line on standard error (WriteFileFailureLine).
    virtual void ReportFileFailure(FileFailure what, const std::string& path, int sysError);
    // Shows the login dialog; true when a user is logged in afterwards. Default: nobody logs in.
    virtual bool RunLogin() { return false; }
    // Asks for the password of the file owner USERNAME (at most 9 characters); false on
    // cancel. The caller checks the answer. Default: cancel.
    virtual bool AskPassword(const std::string& userName, std::string& password) {
        (void)userName;
        (void)password;
        return false;
    }
    // True once the program has been asked to end (SIGTERM): a long run of questions stops
    // instead of asking on. Default: never.
    virtual bool EndRequested() const { return false; }
    // The compare dialog of a merge step: TARGET or SOURCE may be null; MASK is the difference
    // mask of CompareFields. Answers kMergeTakeOver, kMergeDelete, kMergeSkip or kMergeCancel.
    // Default: skip.
    virtual int AskMergeStep(const CPBEntry* target, const CPBEntry* source, uint32_t mask) {
        (void)target;
        (void)source;
        (void)mask;
        return kMergeSkip;
    }
    // The choice of the phonebook to compare and merge with (NAMES are the display names of
    // the candidates); answers the index chosen or -1. Default: no choice.
    virtual int ChooseMergeDocument(const std::vector<std::string>& names) {
        (void)names;
        return -1;
    }
    // The family choice: NAMES are the families' document names; answers the index chosen or -1,
    // and whether the choice is to be remembered. Default: no choice.
    virtual int ChooseFamily(uint32_t captionId, const std::vector<std::string>& names,
                             bool& remember) {
        (void)captionId;
        (void)names;
        remember = false;
        return -1;
    }
    // A save file dialog whose name field starts with INITIALNAME (it asks before overwriting);
    // false on cancel. Default: cancel.
    virtual bool AskSaveFile(const std::string& initialName, std::string& chosenPath) {
        (void)initialName;
        (void)chosenPath;
        return false;
    }
    // The Save As dialog of a document: the name field starts with INITIALNAME, FILTERNAME and
    // FILTEREXT (".bpb") name the files of the document's template; it asks before overwriting.
    // False on cancel. Default: AskSaveFile.
    virtual bool AskSaveDocumentFile(const std::string& initialName, const std::string& filterName,
                                     const std::string& filterExt, std::string& chosenPath) {
        (void)filterName;
        (void)filterExt;
        return AskSaveFile(initialName, chosenPath);
    }
    // Runs the transfer dialog that writes DOC into a telephone (WRITE) or reads the telephone
    // into DOC; answers the transfer result (0 success, -1 stopped, -10 failure, -11 ended by
    // the telephone, -12 wrong family). Default: failure, since no transfer is available.
    virtual int RunTransfer(CDocument& doc, bool write) {
        (void)doc;
        (void)write;
        return -10;
    }

    // The confirmation that can be suppressed (dialog 156): the question TEXTID under CAPTIONID
    // with a do-not-ask box. Answers IDOK or IDCANCEL; DONOTASK receives the box's state.
    // Default: an OK / Cancel message box, the box unticked.
    virtual int AskConfirmation(uint32_t captionId, uint32_t textId, bool& doNotAsk) {
        doNotAsk = false;
        return MessageBoxById(captionId, textId, MB_OKCANCEL | MB_ICONQUESTION);
    }
};

// The installed interface; without one, a headless default that writes the message to standard
// error and answers with the non-destructive button (OK, Cancel or No).
CUserInterface& UserInterface();
// Installs IFACE (not owned) for the whole process; nullptr restores the headless default.
void SetUserInterface(CUserInterface* iface);

// The answer the headless default gives for a message box of STYLE.
int DefaultMessageBoxAnswer(unsigned style);

} // namespace zorvik
