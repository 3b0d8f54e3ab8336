// The contact commands: import-contacts (folders of the contact store into a new Lumetra
// phonebook) and export-vcard (a phonebook as vCard 4.0 contacts).
#include "DocVwIF/famdoc.h"
#include "ImportExport/contactimport.h"
#include "ImportExport/vcardexport.h"
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"
#include "tools/zorvik/stderrlog.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace zorvik::cli {
namespace {

using Folders = std::vector<std::shared_ptr<COutlookFolder>>;

struct ImportContactsArgs {
    std::vector<std::string> folders;
    bool keepWarnings = false;
    std::string out;
};

// Every folder below FOLDERS whose default items are contacts, depth first.
void CollectContactFolders(const COutlookFolders& folders, Folders& out) {
    // Items are numbered from 1, so Count() itself is the last index: a level with 3 folders is
    // walked as 1, 2, 3, and an empty level not at all.
    for (long i = 1; i <= folders.Count(); ++i) {
        std::shared_ptr<COutlookFolder> f = folders.Item(i);
        // A folder of another type is left out, but the walk still goes into it, so contact
        // folders below it are found too.
        if (f->DefaultItemType() == olContactItem)
            out.push_back(f);
        CollectContactFolders(*f->Folders(), out);
    }
}

// The folders named on the command line, each once; all contact folders when none is named.
bool ChooseFolders(const COutlookNamespace& ns, const std::vector<std::string>& names,
                   const std::string& root, Folders& chosen) {
    if (names.empty()) {
        CollectContactFolders(*ns.Folders(), chosen);
        return true;
    }
    CContactFolderChoice choice;
    for (const std::string& name : names) {
        // A negative answer from Add is taken as an unknown name. The first one ends the command
        // with chosen left untouched, so a mistyped folder does not lead to an import of the
        // others alone.
        if (choice.Add(FindFolder(ns, name)) < 0) {
            Error("the contact store " + root + " has no folder " + name);
            return false;
        }
    }
    chosen = choice.Folders();
    return true;
}

// Login, output path and folders are settled before the document is made. Each step that fails
// returns before Save, so OUT is written only after an accepted import.
int RunImportContacts(CSession& s, const ImportContactsArgs& a) {
    if (!s.LogIn() || !CSession::OutputAllowed(a.out))
        return kExitFailure;
    // The reason is kept in a local and not read from errno, which the directory lookup before the
    // message could change.
    int err = 0;
    std::unique_ptr<COutlookApplication> app = COutlookApplication::Create(&err);
    const std::string root = ContactStoreDirectory();
    if (!app) {
        Error("the contact store " + root + " cannot be read: " + std::strerror(err));
        return kExitFailure;
    }
    Folders chosen;
    // The block covers the walk through the folders as well as the namespace, as both read the
    // store. When ChooseFolders returns false it has already printed the reason.
    try {
        if (!ChooseFolders(*app->GetNamespace("MAPI"), a.folders, root, chosen))
            return kExitFailure;
    } catch (const COutlookError& e) {
        Error(std::string("the contact store cannot be read: ") + e.what());
        return kExitFailure;
    }
    // The cast gives null both for a failed creation and for a document of another type, so one
    // test covers the two.
    auto* doc = dynamic_cast<CLumetraDoc*>(CreateFamilyDocument(s.lumetra));
    if (!doc)
        return kExitFailure;
    // The log as the diagnostic settings say, each line after the source name as it comes.
    CStderrLog log("MAPI", "MAPI", doc->GetCharset().IsGreek(), kLongContactRun);
    log.Reset("MAPI");
    const uint16_t result = RunContactImport(*doc, chosen, log);
    if (result == kImportWarnings && !a.keepWarnings) {
        Error("the import has warnings; nothing was written (--keep-warnings writes the "
              "phonebook all the same)");
        return kExitFailure;
    }
    // A result other than clean or warnings ends here even with --keep-warnings; the flag cannot
    // push a failed import through.
    if (result != kImportClean && result != kImportWarnings) {
        Error("the import failed; nothing was written");
        return kExitFailure;
    }
    return s.Save(*doc, a.out) ? 0 : kExitFailure;
}

struct ExportVCardArgs {
    std::string file, out;
};

int RunExportVCard(CSession& s, const ExportVCardArgs& a) {
    CZorvikDoc* doc = s.LogInAndOpen(a.file);
    if (!doc)
        return kExitFailure;
    // The zeroed st is looked at only when stat succeeds, so a path that does not exist yet counts
    // as a single file.
    struct stat st {};
    // "cards/" means a folder even before it exists, while "cards" does so only if stat finds a
    // directory there, a link to one included. The empty test must come first, as back() may not
    // be called on an empty string.
    const bool perEntry = (!a.out.empty() && a.out.back() == '/') ||
                          (::stat(a.out.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // The check is for a single output file; a folder is not a regular file, so the form with one
    // file an entry goes past it.
    if (!perEntry && !CSession::OutputAllowed(a.out))
        return kExitFailure;
    int err = 0;
    if (!ExportVCard(*doc, a.out, perEntry, &err)) {
        Error("cannot write " + a.out + (err ? std::string(": ") + std::strerror(err) : ""));
        return kExitFailure;
    }
    return 0;
}

} // namespace

void AddContactsCommands(CCommandSet& commands) {
    {
        auto [cmd, a] = commands.AddWithArgs(
            "import-contacts",
            "Make a Lumetra phonebook from folders of the contact store ($ZORVIK_CONTACTS, "
            "else ~/.local/share/contacts)",
            "[--folder NAME]... OUT", RunImportContacts);
        cmd.add_option("--folder", a.folders,
                       "A folder of the store, as work or work/team (again for more); without "
                       "it, every contact folder")
            ->type_name("NAME");
        cmd.add_flag("--keep-warnings", a.keepWarnings,
                     "Write the phonebook also when the import has warnings");
        AddArgument(cmd, "OUT", a.out, "The phonebook file to write");
    }
    {
        auto [cmd, a] = commands.AddWithArgs(
            "export-vcard",
            "Write a phonebook as vCard 4.0 contacts: into one file, or one file an entry "
            "when OUT is a folder (or ends in /)",
            "FILE OUT", RunExportVCard);
        AddArgument(cmd, "FILE", a.file, "The phonebook file");
        AddArgument(cmd, "OUT", a.out, "The .vcf file or the folder to write");
    }
}

} // namespace zorvik::cli
