// The vCard export: the entries of a phonebook of either family as vCard 4.0 contacts, their
// fields mapped back through the contact import's table, so that the contact import reads the
// same fields again.
#pragma once

#include <string>

namespace zorvik {

class CPBEntry;
class CZorvikDoc;

// ENTRY (either family; a Brisca entry's fields as the Lumetra entry it converts to) as a
// vCard 4.0 with UID; GREEK: its text is CP1253, else CP1252.
std::string FormatEntryVCard(const CPBEntry& entry, bool greek, const std::string& uid);

// Writes every entry of DOC: one file OUT with all vCards, or with PERENTRY one file
// "<uid>.vcf" for each entry into the folder OUT (made when it does not exist). The UIDs are
// made from the entries' fields, so an unchanged entry exported again replaces its own file.
// False, with a system error code in *ERROR, when a file cannot be written.
bool ExportVCard(const CZorvikDoc& doc, const std::string& out, bool perEntry,
                 int* error = nullptr);

} // namespace zorvik
