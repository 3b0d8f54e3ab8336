// The phonebook file commands: new, info, list, export-csv and convert.
#include "Common/langres.h"
#include "DocVwIF/famdoc.h"
#include "Entries/briscaentry.h"
#include "Entries/lumetraentry.h"
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace zorvik::cli {
namespace {

std::string DeviceTypeText(uint8_t type) {
    // An id of 0 means there is no name for the type. The code then stands alone, as it does when
    // the language file yields an empty text.
    uint32_t id = DeviceTypeNameId(type);
    std::string name = id ? LoadResString(id) : std::string();
    // A printable type shows as its character and another as its decimal number: 65 gives "A", 7
    // gives "7". With a name found, the result is the code followed by the name in brackets.
    std::string code = type == 9            ? "9"
                       : std::isprint(type) ? std::string(1, static_cast<char>(type))
                                            : std::to_string(type);
    return name.empty() ? code : code + " (" + name + ")";
}

struct NewArgs {
    std::string family, out;
};

// Nothing is filled in between creating and saving, so the file holds what CreateFamilyDocument
// sets up for the family's template.
int RunNew(CSession& s, const NewArgs& a) {
    CZorvikDocTemplate* t = s.TemplateFor(a.family);
    if (!s.LogIn())
        return kExitFailure;
    auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!doc)
        return kExitFailure;
    return s.Save(*doc, a.out) ? 0 : kExitFailure;
}

// Names and resource texts go through ToTerminal here, and PrintLine then escapes control
// characters, so a value from the file cannot break the one line a fact has.
int RunInfo(CSession& s, const std::string& file) {
    CZorvikDoc* doc = s.LogInAndOpen(file);
    if (!doc)
        return kExitFailure;
    const CUserRecord& owner = doc->GetOwner();
    const CTerminalText& text = TerminalText();
    PrintLine("file: " + doc->GetPathName());
    PrintLine(std::string("family: ") + (doc->IsLumetra() ? "lumetra" : "brisca"));
    PrintLine("owner: " + text.ToTerminal(owner.GetName()));
    PrintLine(std::string("protected: ") + (owner.IsProtected() ? "yes" : "no"));
    PrintLine("entries: " + std::to_string(doc->GetEntryCount()));
    PrintLine("device type: " + text.ToTerminal(DeviceTypeText(doc->GetDeviceType())));
    // The language number is printed in any case; its name follows in brackets only when the
    // language file has one.
    const std::string lang = text.ToTerminal(LoadResString(LanguageNameId(doc->GetLanguage())));
    PrintLine("language: " + std::to_string(doc->GetLanguage()) +
              (lang.empty() ? "" : " (" + lang + ")"));
    PrintLine("created: " + doc->GetCreatedDate() + " " + doc->GetCreatedTime());
    return 0;
}

int RunList(CSession& s, const std::string& file) {
    CZorvikDoc* doc = s.LogInAndOpen(file);
    if (!doc)
        return kExitFailure;
    // One entry a line, the fields separated by tabs; inside a field every control character is
    // escaped and every '"' doubled.
    const int fields = doc->IsLumetra() ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
    // The character set belongs to the document, not to the entry, so it is asked once and used to
    // convert each field.
    const bool greek = doc->GetCharset().IsGreek();
    for (int i = 0; i < doc->GetEntryCount(); ++i) {
        const CPBEntry* entry = doc->GetEntry(i);
        std::string line;
        // The tab goes before each field but the first, so a line has one tab fewer than there are
        // fields. Empty fields keep their place, which lets a script count columns.
        for (int f = 0; f < fields; ++f) {
            if (f > 0)
                line += '\t';
            // The text is converted, then escaped, then quoted. Escaping has to come before the
            // line is put together, since a tab or line break inside a field would otherwise look
            // like a separator or a new entry.
            const std::string text = Escaped(TerminalText().ToTerminal(entry->GetField(f), greek));
            line += entry->QuoteField(text, '\t');
        }
        // The line is printed directly because PrintLine would escape the separating tabs as well.
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

struct ExportArgs {
    std::string file, out;
};

int RunExportCsv(CSession& s, const ExportArgs& a) {
    CZorvikDoc* doc = s.LogInAndOpen(a.file);
    if (!doc)
        return kExitFailure;
    // The family is told by the type of the opened document, and a Brisca file is turned down
    // before the output path is looked at.
    auto* lum = dynamic_cast<CLumetraDoc*>(doc);
    if (!lum) {
        Error("the CSV export is for Lumetra phonebooks; convert the file first");
        return kExitFailure;
    }
    // The check is made here because this command writes without CSession::Save, which would make
    // it.
    if (!CSession::OutputAllowed(a.out))
        return kExitFailure;
    if (!lum->WriteCsv(a.out)) {
        Error("cannot write " + a.out);
        return kExitFailure;
    }
    return 0;
}

struct ConvertArgs {
    std::string family, in, out;
};

int RunConvert(CSession& s, const ConvertArgs& a) {
    CZorvikDocTemplate* t = s.TemplateFor(a.family);
    // The file keeps its owner when it is saved under any spelling of its own path (the
    // document compares paths by the file they name).
    CZorvikDoc* in = s.LogInAndOpen(a.in);
    if (!in)
        return kExitFailure;
    // The session holds one template for each family, so equal pointers mean the same family. The
    // opened document itself is then saved, with no conversion step.
    if (in->GetDocTemplate() == t)
        return s.Save(*in, a.out) ? 0 : kExitFailure;
    auto* out = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(t));
    if (!out)
        return kExitFailure;
    // The new document is filled from the opened one, so the input must stay open until the import
    // has returned; only the new one is saved.
    out->ImportFromOtherFamily(*in);
    return s.Save(*out, a.out) ? 0 : kExitFailure;
}

} // namespace

void AddFileCommands(CCommandSet& commands) {
    {
        auto [cmd, a] = commands.AddWithArgs("new", "Create an empty phonebook and save it",
                                             "--family lumetra|brisca OUT", RunNew);
        AddFamilyOption(cmd, "--family", a.family, "The family of the phonebook");
        AddArgument(cmd, "OUT", a.out, "The phonebook file to write");
    }
    // These two take a single FILE and no options, so their handlers receive the path as a plain
    // string instead of a struct of arguments.
    commands.AddEach({{"info", "Show what the phonebook file holds", RunInfo},
                      {"list", "Print one entry a line (fields separated by tabs)", RunList}},
                     "FILE", "The phonebook file");
    {
        auto [cmd, a] = commands.AddWithArgs("export-csv",
                                             "Write a Lumetra phonebook as CSV (enbdata.csv form)",
                                             "FILE OUT", RunExportCsv);
        AddArgument(cmd, "FILE", a.file, "The Lumetra phonebook file");
        AddArgument(cmd, "OUT", a.out, "The CSV file to write");
    }
    {
        auto [cmd, a] =
            commands.AddWithArgs("convert", "Convert to the other family (or the current form)",
                                 "--to lumetra|brisca IN OUT", RunConvert);
        AddFamilyOption(cmd, "--to", a.family, "The family to convert to");
        AddArgument(cmd, "IN", a.in, "The phonebook file to read");
        AddArgument(cmd, "OUT", a.out, "The phonebook file to write");
    }
}

} // namespace zorvik::cli
