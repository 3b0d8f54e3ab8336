/*
 * Sets up the surroundings of one command run and carries the command from login through opening
 * to saving. The constructor hands the program pointers to the session's own user interface and
 * document manager, and the destructor takes them back, so the session must outlive all work on
 * documents. Login, Open and Save print their own errors and answer with false or nullptr, which
 * callers turn into an exit code.
 */
#include "tools/zorvik/session.h"

#include "Common/langres.h"
#include "Common/security.h"
#include "Common/settings.h"
#include "Common/zorvik.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/famdoc.h"
#include "Entries/collate.h"
#include "Platform/base/dirs.h"
#include "Platform/framework/filerules.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace zorvik::cli {

// On success name holds the converted text; on failure the error shows the name as typed, and the
// caller must not use the result.
bool UserNameFromTerminal(const std::string& typed, std::string& name) {
    if (TerminalText().FromTerminal(typed, name))
        return true;
    Error("the user name " + typed +
          " holds a character that the phonebooks' character set (Windows-1252) does not have");
    return false;
}

void PrintLine(const std::string& text) {
    std::printf("%s\n", Escaped(text).c_str());
}

CSession::CSession(bool passwordStdin, std::string loginName)
    : ui(passwordStdin), user(std::move(loginName)) {
    const std::string dir = ProgramDirectory();
    const bool german = GetUserLanguage() == 7;
    // When the file of the user's language cannot be loaded, the other language is tried. If that
    // fails too the run still goes on.
    if (!LoadLanguageLibrary(JoinPath(dir, german ? kLanguageFileGerman : kLanguageFileEnglish)))
        LoadLanguageLibrary(JoinPath(dir, german ? kLanguageFileEnglish : kLanguageFileGerman));
    SetUserInterface(&ui);
    // The outcome is remembered so that the destructor tears down only settings that were set up.
    settingsUp = SettingsSetUp(kRegistryKeyStringId) != 0;
    // Names sort by the user's language, as in the program.
    InitCollationLocale(GetUserLanguage());
    LoadUserList();
    auto b = std::make_unique<CBriscaTemplate>();
    auto l = std::make_unique<CLumetraTemplate>();
    // The plain pointers are taken before the templates move into the manager, which leaves b and
    // l empty. They do not own anything and are valid only as long as the manager keeps the
    // templates.
    brisca = b.get();
    lumetra = l.get();
    manager.AddDocTemplate(std::move(b));
    manager.AddDocTemplate(std::move(l));
    SetAppDocManager(&manager);
}

// The body runs before the members are destroyed, so the program lets go of manager and ui while
// both still exist.
CSession::~CSession() {
    SetAppDocManager(nullptr);
    Users().Clear();
    if (settingsUp)
        SettingsTearDown();
    SetUserInterface(nullptr);
}

bool CSession::Login(const std::string& name, const char* prompt) {
    if (name.empty()) {
        Error("no user given; use --user NAME");
        return false;
    }
    std::string stored;
    if (!UserNameFromTerminal(name, stored))
        return false;
    std::string pw;
    if (!ui.ReadPassword(prompt + name + ": ", pw)) {
        Error("no password given");
        return false;
    }
    // The lookup uses the converted name, while the messages show the one typed. A result of 0 or
    // more is a successful login.
    int r = LoginUser(stored, pw);
    if (r == -1)
        Error("unknown user " + name);
    else if (r == -2)
        Error("wrong password for " + name);
    return r >= 0;
}

bool CSession::NewPassword(std::string& pw) {
    if (!ui.ReadPassword("New password: ", pw)) {
        Error("no password given");
        return false;
    }
    // The length is checked before the repetition, so an unusable password is not asked for twice.
    if (pw.empty() || pw.size() > kPasswordMax) {
        Error("a password has 1 to 9 characters");
        return false;
    }
    // Standard input gives one password a line, so asking again there would use up the next line.
    if (!ui.FromStdin()) {
        std::string again;
        if (!ui.ReadPassword("Repeat the new password: ", again) || again != pw) {
            Error("the passwords differ");
            return false;
        }
    }
    return true;
}

CZorvikDoc* CSession::Open(const std::string& path) {
    // Only a regular file is read, and only once: the family checks and the load share it.
    CDiskInput input(path);
    if (!input.IsOpen()) {
        if (input.RefusedKind())
            Error(path + " is " + FileKindText(input.RefusedKind()) + ", not a regular file");
        else
            ui.ReportFileFailure(FileFailure::open, path, input.LastError());
        return nullptr;
    }
    if (!CLumetraDoc::IsLumetraFile(path) && !CBriscaDoc::IsBriscaFile(path)) {
        Error(path + " is not a phonebook file");
        return nullptr;
    }
    auto* doc = dynamic_cast<CZorvikDoc*>(manager.OpenDocumentFile(path));
    if (!doc)
        Error("cannot open " + path);
    return doc;
}

// The names must match exactly, in lower case; another name gives nullptr.
CZorvikDocTemplate* CSession::TemplateFor(const std::string& family) {
    if (family == "lumetra")
        return lumetra;
    if (family == "brisca")
        return brisca;
    return nullptr;
}

bool CSession::OutputAllowed(const std::string& path) {
    std::string target;
    bool exists = false;
    int err = 0;
    mode_t kind = 0;
    // Only a failure that names a file kind is refused here; one without a kind passes and shows
    // up when the file is written.
    if (ResolveSaveTarget(path, target, exists, err, &kind) || !kind)
        return true;
    Error(path + " is " + FileKindText(kind) + ", not a regular file; nothing was written");
    return false;
}

bool CSession::Save(CZorvikDoc& doc, const std::string& path) {
    // Checked again here, so a command that has not called OutputAllowed itself is covered as
    // well.
    if (!OutputAllowed(path))
        return false;
    if (doc.DoSave(path))
        return true;
    Error("cannot save " + path);
    return false;
}

} // namespace zorvik::cli
