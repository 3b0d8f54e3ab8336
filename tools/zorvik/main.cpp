// zorvik: phonebook files and users from the command line.
#include "Common/langres.h"
#include "Common/security.h"
#include "Common/settings.h"
#include "Common/zorvik.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/lumetradoc.h"
#include "Entries/briscaentry.h"
#include "Entries/collate.h"
#include "Entries/lumetraentry.h"
#include "Platform/base/dirs.h"
#include "Platform/framework/filerules.h"
#include "tools/zorvik/terminal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zorvik::cli {
namespace {

// Reads options and a command name, builds one session around them and hands the remaining words
// to the command's handler, whose result becomes the exit code. Document handlers check their
// arguments, log in, open or create a document, and then print or save it. User commands change
// the user list in memory and write it with one StoreUsers call at the end. The session holds the
// terminal interface, the document manager and the templates, and registers the first two
// globally, so handlers must run while it lives. Only after it is gone does main flush standard
// output and settle the exit code.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: zorvik [--user NAME] [--password-stdin] COMMAND ARGS\n"
    "  new --family lumetra|brisca OUT    create an empty phonebook and save it\n"
    "  info FILE                          show what the phonebook file holds\n"
    "  list FILE                          print one entry a line (fields separated by tabs)\n"
    "  export-csv FILE OUT                write a Lumetra phonebook as CSV (enbdata.csv form)\n"
    "  convert --to lumetra|brisca IN OUT convert to the other family (or the current form)\n"
    "  user add NAME                      add a user\n"
    "  user passwd NAME                   change the password of NAME\n"
    "  user del NAME                      delete the user NAME\n"
    "Document commands log in as --user NAME. Passwords are asked on the terminal without echo;\n"
    "with --password-stdin they are read one a line from standard input (login password first,\n"
    "then the owner's password when the file belongs to another user, then a new password).\n"
    "With a UTF-8 locale, names, passwords and the texts shown are converted to and from the\n"
    "Windows-1252 text of the phonebooks and the user file.\n";

struct Options {
    // Kept as typed on the terminal; Login converts it. Empty means that no name was given, which
    // matters only to the document commands, since the user commands take their name from args.
    std::string user;
    bool passwordStdin = false;
    std::vector<std::string> args;
};

// The CP1252 form of a user name given on the command line; false after telling why there is none.
bool UserNameFromTerminal(const std::string& typed, std::string& name) {
    if (TerminalText().FromTerminal(typed, name))
        return true;
    // The message shows the typed form, because a failed conversion leaves no usable CP1252 form
    // to show.
    Error("the user name " + typed +
          " holds a character that the phonebooks' character set (Windows-1252) does not have");
    return false;
}

// Prints one line of output, its control characters escaped.
void PrintLine(const std::string& text) {
    // The text is passed as an argument and not as the format, so a '%' in a path or a name is
    // printed as it stands.
    std::printf("%s\n", Escaped(text).c_str());
}

// Returns the exit code so that a handler can end with "return Usage(...)". An empty PROBLEM
// prints the usage text alone.
int Usage(const std::string& problem) {
    if (!problem.empty())
        Error(problem);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// The program's environment: language file, settings store, user list and the two templates.
class CSession {
public:
    CSession(bool passwordStdin, std::string loginName)
        : ui(passwordStdin), user(std::move(loginName)) {
        // Language 7 tries the German file first, any other language the English one. If the first
        // does not load, the other is tried; the result of that second attempt is not checked, so
        // the session starts either way.
        const std::string dir = ProgramDirectory();
        const bool german = GetUserLanguage() == 7;
        if (!LoadLanguageLibrary(
                JoinPath(dir, german ? kLanguageFileGerman : kLanguageFileEnglish)))
            LoadLanguageLibrary(JoinPath(dir, german ? kLanguageFileEnglish : kLanguageFileGerman));
        // The pointer goes to a member, so it stays good until the destructor withdraws it.
        SetUserInterface(&ui);
        settingsUp = SettingsSetUp(kRegistryKeyStringId) != 0;
        // Names sort by the user's language, as in the program.
        InitCollationLocale(GetUserLanguage());
        LoadUserList();
        auto b = std::make_unique<CBriscaTemplate>();
        auto l = std::make_unique<CLumetraTemplate>();
        // The plain pointers must be taken before the moves below, which leave b and l empty. The
        // manager then owns the templates, and these pointers only borrow them.
        brisca = b.get();
        lumetra = l.get();
        manager.AddDocTemplate(std::move(b));
        manager.AddDocTemplate(std::move(l));
        SetAppDocManager(&manager);
    }
    // Withdraws the global pointers to manager and ui while both members still exist; they are
    // destroyed only after this body has run. The settings are torn down only if their setup
    // succeeded.
    ~CSession() {
        SetAppDocManager(nullptr);
        Users().Clear();
        if (settingsUp)
            SettingsTearDown();
        SetUserInterface(nullptr);
    }

    // Logs NAME in with the password asked for; false after telling why not.
    bool Login(const std::string& name, const char* prompt = "Password for ") {
        if (name.empty()) {
            Error("no user given; use --user NAME");
            return false;
        }
        // Two forms of the name are in use: LoginUser gets the CP1252 form, while the prompt and
        // the messages show what was typed.
        std::string stored;
        if (!UserNameFromTerminal(name, stored))
            return false;
        std::string pw;
        if (!ui.ReadPassword(prompt + name + ": ", pw)) {
            Error("no password given");
            return false;
        }
        // A result of 0 or more is a successful login. -1 and -2 are explained here; any other
        // negative result fails without a message from this method.
        int r = LoginUser(stored, pw);
        if (r == -1)
            Error("unknown user " + name);
        else if (r == -2)
            Error("wrong password for " + name);
        return r >= 0;
    }

    // Logs in the --user of the command line; the document commands call it once their
    // arguments are known to be right, so that a mistyped command asks no password.
    bool LogIn() { return Login(user); }

    // A new password: asked twice on the terminal, once from standard input; 1 to 9 characters.
    bool NewPassword(std::string& pw) {
        if (!ui.ReadPassword("New password: ", pw)) {
            Error("no password given");
            return false;
        }
        // The limits are checked before the repetition is asked, so a password of wrong length is
        // refused at once: "tenletters" has 10 characters and fails.
        if (pw.empty() || pw.size() > kPasswordMax) {
            Error("a password has 1 to 9 characters");
            return false;
        }
        // Input from a pipe holds the new password once, so "user passwd" reads exactly two lines,
        // the old password and the new one. Asking for a repetition there would need a third.
        if (!ui.FromStdin()) {
            std::string again;
            if (!ui.ReadPassword("Repeat the new password: ", again) || again != pw) {
                Error("the passwords differ");
                return false;
            }
        }
        return true;
    }

    // Returns null after telling why. Handlers call it after LogIn, since a file of another user
    // needs that owner's password as a second one. They only borrow the document and never delete
    // it.
    CZorvikDoc* Open(const std::string& path) {
        // Only a regular file is read, and only once: the family checks and the load share it.
        CDiskInput input(path);
        if (!input.IsOpen()) {
            // A refused kind means that the path names something other than a regular file;
            // otherwise opening failed and the system's error is reported.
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
        // The cast also turns a null result of the manager into null, so one test covers a failed
        // load and a document of another class.
        auto* doc = dynamic_cast<CZorvikDoc*>(manager.OpenDocumentFile(path));
        if (!doc)
            Error("cannot open " + path);
        return doc;
    }

    // The match is exact, so "Lumetra" gives null. Handlers ask for the template before they log
    // in, which makes an unknown family a usage error that costs no password.
    CZorvikDocTemplate* TemplateFor(const std::string& family) {
        if (family == "lumetra")
            return lumetra;
        if (family == "brisca")
            return brisca;
        return nullptr;
    }

    // An output that exists and is not a regular file (a device, a named pipe, a link to one)
    // is refused; false after telling why. Other failures are the save's to report.
    static bool OutputAllowed(const std::string& path) {
        std::string target;
        bool exists = false;
        int err = 0;
        // Starts at 0 so that a failed resolution which names no kind of file counts as allowed
        // and is left to the save. Only a failure with a kind set is refused here.
        mode_t kind = 0;
        if (ResolveSaveTarget(path, target, exists, err, &kind) || !kind)
            return true;
        Error(path + " is " + FileKindText(kind) + ", not a regular file; nothing was written");
        return false;
    }

    bool Save(CZorvikDoc& doc, const std::string& path) {
        // Checked before DoSave, so that a device or a pipe is never handed to it as the target.
        if (!OutputAllowed(path))
            return false;
        if (doc.DoSave(path))
            return true;
        Error("cannot save " + path);
        return false;
    }

    CTerminalUi ui;
    // The --user name as typed, possibly empty; Login refuses an empty one.
    std::string user;
    // Owns both templates; the two pointers below are good only as long as it exists.
    CDocManager manager;
    CBriscaTemplate* brisca = nullptr;
    CLumetraTemplate* lumetra = nullptr;
    bool settingsUp = false;
};

// Gives the code, followed by its name in brackets when there is one. A printable code is shown as
// its character, others as a number: 65 gives "A", 0 gives "0". The name is still in the program's
// character set, so the caller converts the result for the terminal.
std::string DeviceTypeText(uint8_t type) {
    uint32_t id = DeviceTypeNameId(type);
    std::string name = id ? LoadResString(id) : std::string();
    std::string code = type == 9            ? "9"
                       : std::isprint(type) ? std::string(1, static_cast<char>(type))
                                            : std::to_string(type);
    return name.empty() ? code : code + " (" + name + ")";
}

int CmdNew(CSession& s, const std::vector<std::string>& a) {
    // a[0] is the command itself, so "new --family brisca OUT" makes 4 words. The positions are
    // fixed: --family has to come directly after the command.
    if (a.size() != 4 || a[1] != "--family")
        return Usage("new needs --family lumetra|brisca OUT");
    CZorvikDocTemplate* t = s.TemplateFor(a[2]);
    if (!t)
        return Usage("unknown family " + a[2]);
    if (!s.LogIn())
        return kExitFailure;
    auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!doc)
        return kExitFailure;
    return s.Save(*doc, a[3]) ? 0 : kExitFailure;
}

int CmdInfo(CSession& s, const std::vector<std::string>& a) {
    if (a.size() != 2)
        return Usage("info needs FILE");
    if (!s.LogIn())
        return kExitFailure;
    CZorvikDoc* doc = s.Open(a[1]);
    if (!doc)
        return kExitFailure;
    // A reference into the document, so it must not outlive doc.
    const CUserRecord& owner = doc->GetOwner();
    const CTerminalText& text = TerminalText();
    PrintLine("file: " + doc->GetPathName());
    PrintLine(std::string("family: ") + (doc->IsLumetra() ? "lumetra" : "brisca"));
    // Names and resource texts are converted for the terminal before PrintLine escapes them; the
    // path is printed without conversion.
    PrintLine("owner: " + text.ToTerminal(owner.GetName()));
    PrintLine(std::string("protected: ") + (owner.IsProtected() ? "yes" : "no"));
    PrintLine("entries: " + std::to_string(doc->GetEntryCount()));
    PrintLine("device type: " + text.ToTerminal(DeviceTypeText(doc->GetDeviceType())));
    // A language without a name is shown by its number alone, without empty brackets.
    const std::string lang = text.ToTerminal(LoadResString(LanguageNameId(doc->GetLanguage())));
    PrintLine("language: " + std::to_string(doc->GetLanguage()) +
              (lang.empty() ? "" : " (" + lang + ")"));
    PrintLine("created: " + doc->GetCreatedDate() + " " + doc->GetCreatedTime());
    return 0;
}

int CmdList(CSession& s, const std::vector<std::string>& a) {
    if (a.size() != 2)
        return Usage("list needs FILE");
    if (!s.LogIn())
        return kExitFailure;
    CZorvikDoc* doc = s.Open(a[1]);
    if (!doc)
        return kExitFailure;
    // One entry a line, the fields separated by tabs; inside a field every control character is
    // escaped and every '"' doubled.
    const int fields = doc->IsLumetra() ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
    // The same byte means different letters in the two character sets: 0xC1 is a capital alpha in
    // Greek text and an accented A in CP1252. The document decides this once for all its entries.
    const bool greek = doc->GetCharset().IsGreek();
    for (int i = 0; i < doc->GetEntryCount(); ++i) {
        const CPBEntry* entry = doc->GetEntry(i);
        std::string line;
        for (int f = 0; f < fields; ++f) {
            // The separator goes before each field but the first, and empty fields keep theirs, so
            // columns stay aligned: 8 fields always give 7 tabs.
            if (f > 0)
                line += '\t';
            // The order matters: text is converted, then escaped, then quoted. A tab inside a
            // field has become a backslash and a 't' before the line is put together, so a real
            // tab is always a separator.
            const std::string text = Escaped(TerminalText().ToTerminal(entry->GetField(f), greek));
            line += entry->QuoteField(text, '\t');
        }
        // PrintLine would escape the separating tabs too, so the finished line is printed
        // directly.
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int CmdExportCsv(CSession& s, const std::vector<std::string>& a) {
    if (a.size() != 3)
        return Usage("export-csv needs FILE OUT");
    if (!s.LogIn())
        return kExitFailure;
    CZorvikDoc* doc = s.Open(a[1]);
    if (!doc)
        return kExitFailure;
    // The family is known only once the file is open, so this check comes after the login, unlike
    // the checks of the arguments.
    auto* lum = dynamic_cast<CLumetraDoc*>(doc);
    if (!lum) {
        Error("the CSV export is for Lumetra phonebooks; convert the file first");
        return kExitFailure;
    }
    // The export does not go through CSession::Save, so it has to check the output path itself.
    if (!CSession::OutputAllowed(a[2]))
        return kExitFailure;
    if (!lum->WriteCsv(a[2])) {
        Error("cannot write " + a[2]);
        return kExitFailure;
    }
    return 0;
}

int CmdConvert(CSession& s, const std::vector<std::string>& a) {
    if (a.size() != 5 || a[1] != "--to")
        return Usage("convert needs --to lumetra|brisca IN OUT");
    CZorvikDocTemplate* t = s.TemplateFor(a[2]);
    if (!t)
        return Usage("unknown family " + a[2]);
    if (!s.LogIn())
        return kExitFailure;
    // The file keeps its owner when it is saved under any spelling of its own path (the
    // document compares paths by the file they name).
    CZorvikDoc* in = s.Open(a[3]);
    if (!in)
        return kExitFailure;
    // With the family unchanged, the opened document itself is saved and nothing is imported.
    if (in->GetDocTemplate() == t)
        return s.Save(*in, a[4]) ? 0 : kExitFailure;
    auto* out = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!out)
        return kExitFailure;
    // Both documents are open here: the new one takes its content from the opened one, and only
    // the new one is saved.
    out->ImportFromOtherFamily(*in);
    return s.Save(*out, a[4]) ? 0 : kExitFailure;
}

int CmdUser(CSession& s, const std::vector<std::string>& a) {
    if (a.size() != 3)
        return Usage("user needs add|passwd|del NAME");
    const std::string& verb = a[1];
    const std::string& name = a[2];
    if (verb == "add") {
        std::string stored;
        if (!UserNameFromTerminal(name, stored))
            return kExitFailure;
        if (stored.empty() || stored.size() > kUserNameMax) {
            Error("a user name has 1 to 19 characters");
            return kExitFailure;
        }
        if (HasControlCharacter(stored)) {
            Error("a user name may not hold a control character (such as a tab or a line break)");
            return kExitFailure;
        }
        // FindUser compares records, so a record with just the name serves as the key. It searches
        // the list loaded at the start of the session; a name added since then by another process
        // is found by StoreUsers.
        CUserRecord probe;
        probe.SetName(stored);
        if (Users().FindUser(probe) >= 0) {
            Error("the user " + name + " exists already");
            return kExitFailure;
        }
        std::string pw;
        if (!s.NewPassword(pw) || !AddNewUser(stored, pw))
            return kExitFailure;
    } else if (verb == "passwd") {
        std::string pw;
        // The chain stops at the first failure. Login must come first, because it proves the old
        // password and sets the user whose password is then changed.
        if (!s.Login(name, "Current password for ") || !s.NewPassword(pw) ||
            !ChangeCurrentPassword(pw))
            return kExitFailure;
    } else if (verb == "del") {
        // Deletion acts on the logged-in user, so only someone who knows the password of NAME can
        // delete it.
        if (!s.Login(name) || !DeleteLoggedInUser())
            return kExitFailure;
    } else {
        // Returns before StoreUsers, as the failures above do, so the user file is written only
        // after a complete change.
        return Usage("unknown user command " + verb);
    }
    // The change is applied onto the user file as it is now, under its lock.
    switch (StoreUsers()) {
    case UserFileSave::Stored:
        return 0;
    case UserFileSave::Refused:
        Error(verb == "add" ? "the user " + name + " exists already (added meanwhile)"
                            : "the user " + name +
                                  " was changed or deleted meanwhile by another process; nothing "
                                  "was changed");
        return kExitFailure;
    // Leaves the switch for the common message below it; the other two cases return by themselves.
    case UserFileSave::Failed:
        break;
    }
    Error("cannot write the user file " + UserFilePath());
    return kExitFailure;
}

int Run(int argc, char** argv) {
    Options o;
    // The tool's own options are taken out wherever they stand, even after the command. Other
    // words, such as --family, stay in args in their order for the handler to check.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--user") {
            // Steps onto the name so that the loop does not also take it as an argument.
            if (++i >= argc)
                return Usage("--user needs a name");
            o.user = argv[i];
        } else if (arg.rfind("--user=", 0) == 0) {
            // "--user=" has 7 characters, so "--user=anna" gives "anna".
            o.user = arg.substr(7);
        } else if (arg == "--password-stdin") {
            o.passwordStdin = true;
        } else if (arg == "--help" || arg == "-h") {
            // Asked-for help is regular output with exit code 0, while Usage writes the same text
            // to standard error. Words after --help are not looked at.
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            o.args.push_back(arg);
        }
    }
    if (o.args.empty())
        return Usage("");
    const std::string& cmd = o.args[0];
    using Handler = int (*)(CSession&, const std::vector<std::string>&);
    const std::pair<const char*, Handler> docCommands[] = {
        {"new", CmdNew},         {"info", CmdInfo}, {"list", CmdList}, {"export-csv", CmdExportCsv},
        {"convert", CmdConvert},
    };
    // Built only now, so that help and an empty command line work without loading languages,
    // settings or users. It is a local object, so every return below runs its destructor.
    CSession session(o.passwordStdin, o.user);
    // Kept out of the table because it does its own login: "add" needs none, and the others log in
    // NAME instead of the --user.
    if (cmd == "user")
        return CmdUser(session, o.args);
    for (const auto& [name, handler] : docCommands) {
        if (cmd == name)
            return handler(session, o.args);
    }
    return Usage("unknown command " + cmd);
}

} // namespace
} // namespace zorvik::cli

int main(int argc, char** argv) {
    // Run has already destroyed its session when it returns, so nothing in it can add output after
    // the flush below.
    int code = zorvik::cli::Run(argc, argv);
    // Output that could not be written (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        zorvik::cli::Error(std::string("cannot write the output: ") + std::strerror(errno));
        // A code that already tells of a failure is kept, so a usage error stays 2.
        if (code == 0)
            code = zorvik::cli::kExitFailure;
    }
    return code;
}
