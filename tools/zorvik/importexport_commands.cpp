// The text import and export commands: import-text, export-text and export-plainvox.
#include "Common/settings.h"
#include "DocVwIF/famdoc.h"
#include "ImportExport/columnmap.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/plainvox.h"
#include "ImportExport/textexport.h"
#include "ImportExport/textimport.h"
#include "Platform/framework/filerules.h"
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"
#include "tools/zorvik/stderrlog.h"

#include <cstring>
#include <string>

namespace zorvik::cli {
namespace {

struct ImportTextArgs {
    std::string family, in, out;
    // -1 stands for "not given". The option accepts only 0 to 3, so a value from the user cannot
    // be mistaken for it.
    int config = -1;
    // The flag is needed because encoding already holds a valid value at the start; without it, a
    // codePage chosen by the user would look like no choice. columnsGiven does the same for
    // columns.
    bool encodingGiven = false;
    TextEncoding encoding = TextEncoding::codePage;
    bool columnsGiven = false;
    CColumnMapSetting columns;
    bool keepWarnings = false;
};

// The new document must exist before the configuration is chosen, because the default key comes
// from its family. The input is opened after that, and the file is saved only when the import
// result is accepted.
int RunImportText(CSession& s, const ImportTextArgs& a) {
    CZorvikDocTemplate* t = s.TemplateFor(a.family);
    if (!s.LogIn() || !CSession::OutputAllowed(a.out))
        return kExitFailure;
    auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!doc)
        return kExitFailure;
    C_IEConfigSet& set = IEConfigSet();
    set.Load();
    // The sign is tested before the cast, since -1 cast to uint16_t would become the key 65535.
    const uint16_t key = a.config >= 0 ? static_cast<uint16_t>(a.config) : ConfigKeyOf(*doc);
    if (set.Select(key) != kIEOk) {
        Error("there is no configuration " + std::to_string(key));
        return kExitFailure;
    }
    // The column map of the command line holds for this run only.
    if (a.columnsGiven)
        set.SetColumnMap(a.columns);
    // The file is opened twice: input finds out what kind of file it is and keeps the error for
    // the message, while file is what the import reads. When input is not open, the second open is
    // not tried.
    CDiskInput input(a.in);
    CDiskFile file;
    if (!input.IsOpen() || !file.Open(a.in, CDiskFile::modeRead)) {
        // A refused kind means that something is there but is no regular file; without one, the
        // failure is reported with the system error that input kept.
        if (input.RefusedKind())
            Error(a.in + " is " + FileKindText(input.RefusedKind()) + ", not a regular file");
        else
            s.ui.ReportFileFailure(FileFailure::open, a.in, input.LastError());
        return kExitFailure;
    }
    // The label is empty, so a message without a line number prints as bare text. Numbered ones
    // start with the input's name.
    CStderrLog log(a.in, "", doc->GetCharset().IsGreek(), kLongTextRun);
    log.Reset(a.in);
    TextImportOptions options;
    // Both values are handed on, so that the import can tell a chosen encoding from the starting
    // value of the field.
    options.encodingGiven = a.encodingGiven;
    options.encoding = a.encoding;
    const uint16_t result = RunTextImport(*doc, file, log, options);
    // Warnings pass only with --keep-warnings. Every other result falls through to the messages
    // below and leaves the output unwritten.
    if (result == kImportClean || (result == kImportWarnings && a.keepWarnings))
        return s.Save(*doc, a.out) ? 0 : kExitFailure;
    if (result == kImportWarnings)
        Error("the import has warnings; nothing was written (--keep-warnings keeps the entries)");
    else
        Error("the import has failed; nothing was written");
    return kExitFailure;
}

// Shared by both export commands; only export-plainvox offers and reads english, which stays false
// for export-text.
struct ExportTextArgs {
    std::string file, out;
    bool english = false;
};

// Turns the outcome of an export into the exit code. An err of 0 means no system reason is known,
// and the message then ends after the file name.
int Exported(bool ok, const std::string& out, int err) {
    if (ok)
        return 0;
    Error("cannot write " + out + (err ? std::string(": ") + std::strerror(err) : std::string()));
    return kExitFailure;
}

int RunExportText(CSession& s, const ExportTextArgs& a) {
    CZorvikDoc* doc = s.LogInAndOpen(a.file);
    if (!doc || !CSession::OutputAllowed(a.out))
        return kExitFailure;
    IEConfigSet().Load();
    int err = 0;
    return Exported(ExportTextTo(*doc, a.out, &err), a.out, err);
}

int RunExportPlainvox(CSession& s, const ExportTextArgs& a) {
    CZorvikDoc* doc = s.LogInAndOpen(a.file);
    if (!doc)
        return kExitFailure;
    // The exporter takes a CBriscaDoc, so a Lumetra phonebook is refused here, before the output
    // path is checked.
    auto* brisca = dynamic_cast<CBriscaDoc*>(doc);
    if (!brisca) {
        Error("the Plainvox export is for Brisca phonebooks; convert the file first");
        return kExitFailure;
    }
    if (!CSession::OutputAllowed(a.out))
        return kExitFailure;
    IEConfigSet().Load();
    int err = 0;
    return Exported(ExportPlainvox(*brisca, a.english, a.out, &err), a.out, err);
}

} // namespace

void AddImportExportCommands(CCommandSet& commands) {
    {
        auto [cmd, args] =
            commands.AddWithArgs("import-text", "Make a phonebook from a delimited text file",
                                 "--family lumetra|brisca IN OUT", RunImportText);
        // A name of its own: a structured binding cannot be captured everywhere.
        ImportTextArgs& a = args;
        AddFamilyOption(cmd, "--family", a.family, "The family of the new phonebook");
        // The range is checked while the command line is parsed, so a key such as 4 is refused
        // before a password is asked.
        cmd.add_option("--config", a.config,
                       "The configuration to read with (0 Brisca, 1 Lumetra, 2 and 3 Plainvox; "
                       "default: the family's)")
            ->type_name("KEY")
            ->check(CLI::Range(0, 3));
        // The callback runs during parsing. A ValidationError stops the parse, so the handler sees
        // encodingGiven set only together with an encoding that was understood.
        cmd.add_option_function<std::string>(
               "--encoding",
               [&a](const std::string& v) {
                   if (!ParseEncodingName(v, a.encoding))
                       throw CLI::ValidationError("unknown encoding " + v);
                   a.encodingGiven = true;
               },
               "The encoding of the file (default: found from the file)")
            ->type_name("CP1252|CP850|CP1253|UTF-8");
        // In "3,1,-,5" the first field is filled from column 3, the second from column 1, the
        // third stays without a column and the fourth takes column 5. The text is parsed here, so
        // a bad list is refused before the login.
        cmd.add_option_function<std::string>(
               "--columns",
               [&a](const std::string& v) {
                   if (!CColumnMapSetting::Parse(v, a.columns))
                       throw CLI::ValidationError("--columns takes auto, none or a list such as "
                                                  "3,1,-,5");
                   a.columnsGiven = true;
               },
               "Which columns fill the fields: auto (by the titles of the first line) or, per "
               "field in order, the column (from 1) that fills it, - for none")
            ->type_name("auto|LIST");
        cmd.add_flag("--keep-warnings", a.keepWarnings,
                     "Write the phonebook also when the import has warnings");
        AddArgument(cmd, "IN", a.in, "The text file to read");
        AddArgument(cmd, "OUT", a.out, "The phonebook file to write");
    }
    {
        auto [cmd, a] = commands.AddWithArgs(
            "export-text", "Write a phonebook as a delimited text file", "FILE OUT", RunExportText);
        AddArgument(cmd, "FILE", a.file, "The phonebook file");
        AddArgument(cmd, "OUT", a.out, "The text file to write");
    }
    {
        auto [cmd, a] = commands.AddWithArgs(
            "export-plainvox", "Write a Brisca phonebook in the Plainvox column layout",
            "[--english] FILE OUT", RunExportPlainvox);
        // Without the flag english keeps its starting value false, which selects the German
        // titles.
        cmd.add_flag("--english", a.english, "English column titles (default: German)");
        AddArgument(cmd, "FILE", a.file, "The Brisca phonebook file");
        AddArgument(cmd, "OUT", a.out, "The text file to write");
    }
}

} // namespace zorvik::cli
