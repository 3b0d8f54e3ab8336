// The vCard export over the contact store's vCard writer.
#include "ImportExport/vcardexport.h"

#include "DocVwIF/zorvkdoc.h"
#include "Entries/lumetraentry.h"
#include "ImportExport/contactimport.h"
#include "Platform/base/dirs.h"
#include "Platform/framework/document.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace zorvik {
namespace {

// The UTF-8 fields of ENTRY in the Lumetra entry's order.
std::vector<std::string> LumetraFields(const CPBEntry& entry, bool greek) {
    // Points at the entry itself or at the local converted copy, which therefore has to live until
    // the fields are read.
    const CPBEntry* from = &entry;
    CLumetraEntry converted;
    if (!dynamic_cast<const CLumetraEntry*>(&entry)) {
        converted.ConvertFrom(entry);
        from = &converted;
    }
    std::vector<std::string> fields;
    for (int f = 0; f < CLumetraEntry::kFieldCount; ++f)
        fields.push_back(CodePageToUtf8(from->GetField(f), greek));
    return fields;
}

// A UID from the fields: FNV-1a over them, and a count for the same fields again.
std::string MakeUid(const std::vector<std::string>& fields, std::map<uint64_t, int>& seen) {
    // The hash depends on the contents alone, so an unchanged entry gets the same value in a later
    // export, and editing a field changes it.
    uint64_t h = 14695981039346656037ull;
    for (const std::string& f : fields) {
        for (unsigned char c : f)
            h = (h ^ c) * 1099511628211ull;
        // Closes each field with a byte that UTF-8 never contains, so "ab", "c" and "a", "bc" hash
        // different input.
        h = (h ^ 0xFF) * 1099511628211ull;
    }
    char buf[48];
    // The first entry with these fields gets 0 and no suffix, the second gets 1 and ends in "-1".
    const int again = seen[h]++;
    std::snprintf(buf, sizeof buf, "zorvik-%016llx", static_cast<unsigned long long>(h));
    return again ? std::string(buf) + "-" + std::to_string(again) : std::string(buf);
}

std::string FormatFields(const std::vector<std::string>& fields, const std::string& uid) {
    std::vector<std::pair<ContactProperty, std::string>> values;
    // The mapping is indexed by Lumetra field number, so fields must keep that order.
    for (size_t f = 0; f < kContactMapping.size() && f < fields.size(); ++f)
        values.emplace_back(
            kContactFields[static_cast<size_t>(kContactMapping[f].contactField)].property,
            fields[f]);
    return FormatVCard40(uid, values);
}

bool WriteText(const std::string& path, const std::string& text, int* error) {
    return WriteFileAtomically(
        path, [&text](CFile& f) { return f.Write(text.data(), text.size()); }, error);
}

} // namespace

std::string FormatEntryVCard(const CPBEntry& entry, bool greek, const std::string& uid) {
    return FormatFields(LumetraFields(entry, greek), uid);
}

bool ExportVCard(const CZorvikDoc& doc, const std::string& out, bool perEntry, int* error) {
    const bool greek = doc.GetCharset().IsGreek();
    if (error)
        *error = 0;
    if (perEntry && !EnsureDirectory(out)) {
        // errno is read at once, before another call can change it.
        if (error)
            *error = errno;
        return false;
    }
    // Shared by the whole export. With one file per entry the UID is also the file name, so the
    // suffix keeps equal entries from overwriting each other.
    std::map<uint64_t, int> seen;
    std::string all;
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        const std::vector<std::string> fields = LumetraFields(*doc.GetEntry(i), greek);
        const std::string uid = MakeUid(fields, seen);
        const std::string card = FormatFields(fields, uid);
        if (!perEntry)
            all += card;
        else if (!WriteText(JoinPath(out, uid + ".vcf"), card, error))
            return false;
    }
    // The single file is written once, after all cards are joined.
    return perEntry || WriteText(out, all, error);
}

} // namespace zorvik
