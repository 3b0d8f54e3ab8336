// The import of the older tool's files and the dial-number conversion: import-older and dial.
#include "DocVwIF/famdoc.h"
#include "ImportExport/dialnumber.h"
#include "ImportExport/olderlines.h"
#include "ImportExport/olderrecords.h"
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"

#include <cstdio>
#include <string>

namespace zorvik::cli {
namespace {

// The option group makes sure that exactly one of records and lines is set, so the handler looks
// at records alone and takes false to mean the line form.
struct ImportOlderArgs {
    bool records = false, lines = false, keepWarnings = false;
    std::string family, in, out;
};

// The import log on standard error, as the diagnostic settings say: the line form's lines with
// their line numbers; the record form's with their record numbers.
void PrintImportLog(const std::string& in, const CImportLog& log) {
    // Only a log numbered by records gets a number put in front here, as in "old.txt: record 12:
    // text". A line numbered 0 belongs to no record and goes without.
    const bool records = log.GetNumbering() == CImportLog::Numbering::records;
    for (const ImportLogLine& line : log.Lines()) {
        std::string where = Escaped(in) + ": ";
        if (records && line.line != 0)
            where += "record " + std::to_string(line.line) + ": ";
        // The input's name and the message are both escaped, so each log line stays one line on
        // the terminal whatever the file holds.
        std::fprintf(stderr, "%s%s\n", where.c_str(),
                     Escaped(TerminalText().ToTerminal(line.text)).c_str());
    }
}

// The import fills a new document in memory, and only Save at the end touches OUT. An import that
// is turned down therefore leaves an existing phonebook there as it was.
int RunImportOlder(CSession& s, const ImportOlderArgs& a) {
    CZorvikDocTemplate* t = s.TemplateFor(a.family);
    if (!s.LogIn() || !CSession::OutputAllowed(a.out))
        return kExitFailure;
    auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!doc)
        return kExitFailure;
    CImportLog log;
    log.Reset(a.in);
    const uint16_t result =
        a.records ? ReadOlderRecords(*doc, a.in, log) : ReadOlderLines(*doc, a.in, log);
    // The log is printed before the result is judged, so its messages appear for a refused import
    // too and stand above the final error.
    PrintImportLog(a.in, log);
    // Leaving the switch by break means the import is accepted and leads to Save; the other paths
    // return. An unknown result lands in default and counts as failed.
    switch (result) {
    case kImportClean:
        break;
    case kImportWarnings:
        if (a.keepWarnings)
            break;
        Error("the import has warnings; nothing was written (--keep-warnings writes the "
              "phonebook all the same)");
        return kExitFailure;
    default:
        Error("the import failed; nothing was written");
        return kExitFailure;
    }
    return s.Save(*doc, a.out) ? 0 : kExitFailure;
}

// The session is not used: the conversion needs no phonebook, so no user logs in and no password
// is asked.
int RunDial(CSession&, const std::string& number) {
    std::string out;
    // Only the converted number goes to standard output. Errors return a failure code without
    // printing a number, so a script can take the output as it is.
    switch (ConvertDialNumberWithSettings(number, out)) {
    case kDialConverted:
        PrintLine(out);
        return 0;
    case kDialBadLocalPart:
        Error("the number holds a character that a number may not hold");
        return kExitFailure;
    default:
        Error("the number is not in international form, as +49 (89) 12345");
        return kExitFailure;
    }
}

} // namespace

void AddOlderCommands(CCommandSet& commands) {
    {
        auto [cmd, a] = commands.AddWithArgs(
            "import-older", "Import an export file of the older tool into a new phonebook",
            "--records|--lines --family lumetra|brisca IN OUT", RunImportOlder);
        CLI::Option_group* form = cmd.add_option_group("form", "The form of the file");
        form->add_flag("--records", a.records, "The record form (DM285-exportfile)");
        form->add_flag("--lines", a.lines, "The line form");
        // Exactly one of the two flags must be given; none or both is refused by the parser.
        form->require_option(1);
        AddFamilyOption(cmd, "--family", a.family, "The family of the new phonebook");
        cmd.add_flag("--keep-warnings", a.keepWarnings,
                     "Write the phonebook also when the import has warnings");
        AddArgument(cmd, "IN", a.in, "The file of the older tool");
        AddArgument(cmd, "OUT", a.out, "The phonebook file to write");
    }
    // AddEach is used for a single command here because the handler takes just the NUMBER string.
    commands.AddEach({{"dial",
                       "Convert a number in international form into the number to dial "
                       "(with the dial-conversion settings)",
                       RunDial}},
                     "NUMBER", "The number, as +49 (89) 12345");
}

} // namespace zorvik::cli
