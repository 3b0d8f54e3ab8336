// The contact import: the contacts of chosen folders of the contact store become the entries of
// a new Lumetra phonebook, through the contact field table (76 labels and the contact property
// each reads) and the mapping of eight of them onto the entry's fields; the three numbers go
// through the dial-number conversion when it is on. The run reports through the import log.
#pragma once

#include "ImportExport/importlog.h"
#include "Platform/outlook/outlook.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvik {

class CLumetraDoc;

// Message lines of the contact import.
inline constexpr uint32_t kMsgContactsFolder = 61415;  // "%s": the folder's name
inline constexpr uint32_t kMsgContactsCounted = 61416; // "%d" items, "%d" folders
inline constexpr uint32_t kMsgContactsFinished = 61417;
inline constexpr uint32_t kMsgContactNoName = 61418;     // "%s": the file
inline constexpr uint32_t kMsgContactUnreadable = 61419; // "%s": the file
inline constexpr uint32_t kMsgContactsNoFolder = 61420;
inline constexpr uint32_t kMsgContactsStarted = 61421;
inline constexpr uint32_t kMsgContactStoreFailed = 61422; // "%s": what failed
inline constexpr uint32_t kMsgContactsFull = 61425;       // "%s": the first file left out

// The contact field table: the label (Windows-1252) and the property read for each index.
struct ContactFieldRow {
    const char* label;
    ContactProperty property;
};
inline constexpr int kContactFieldCount = 76;
extern const std::array<ContactFieldRow, kContactFieldCount> kContactFields;
inline constexpr int kContactFieldBirthday = 58;
inline constexpr int kContactFieldAnniversary = 62;
// "Haupttelefon" and "Weiteres Telefon": a number marked preferred without a kind, and one
// without a kind at all (or of a kind the table has no row for).
inline constexpr int kContactFieldPrimaryPhone = 47;
inline constexpr int kContactFieldOtherPhone = 54;

// Entry field I of a Lumetra entry comes from contact field kContactMapping[I].contactField. A
// contact without a business number gives the first number field (the one the telephone dials
// first) its primary number, else its other number, so that a number without a kind is not lost.
struct ContactMappingRow {
    int contactField;
    bool dialConversion;
};
inline constexpr std::array<ContactMappingRow, 8> kContactMapping = {{
    {0, false},  // name: "Name"
    {42, true},  // first number: "Telefon geschäftlich"
    {49, true},  // second number: "Mobiltelefon"
    {44, true},  // third number: "Telefon privat"
    {5, false},  // "Firma"
    {6, false},  // "Abteilung"
    {39, false}, // "Fax geschäftlich"
    {33, false}, // "E-Mail"
}};

// Contact field INDEX of CONTACT into OUT as single-byte text (CP1253 with GREEK, else CP1252):
// an empty (null) value gives the empty text, a date the user's locale's date form; an index
// outside 0 to 75 leaves OUT as it is.
void ContactField(const CContactItem& contact, int index, std::string& out, bool greek = false);

// The name of CONTACT (UTF-8): its display name, else its structured name, its organisation or
// its nickname; empty when it has none of these.
std::string ContactDisplayName(const CContactItem& contact);

// UTF-8 text in the phonebook's code page (CP1253 with GREEK, else CP1252); a character the code
// page lacks becomes ASCII SUB, which the entry's own rules then treat as any control character.
std::string Utf8ToCodePage(const std::string& text, bool greek);
// Single-byte text of the phonebook's code page as UTF-8.
std::string CodePageToUtf8(const std::string& text, bool greek);

// The image of the folder tree for a folder of default item type TYPE: 1 mail, 2 appointments,
// 3 contacts and distribution lists, 4 journal, 5 notes and posts, 6 tasks; 0 for the root (-1)
// and any other type.
int FolderImage(int type);

// The folders chosen in the folder dialog, in their order, each folder once.
class CContactFolderChoice {
public:
    // Adds FOLDER; the index of its entry, the one it has when it was chosen already; -1 for no
    // folder (the root item carries none).
    int Add(std::shared_ptr<COutlookFolder> folder);
    // Removes entry INDEX; nothing for an index outside the list.
    void Remove(int index);
    const std::vector<std::shared_ptr<COutlookFolder>>& Folders() const { return folders_; }

private:
    std::vector<std::shared_ptr<COutlookFolder>> folders_;
};

// Fills DOC from the contacts of FOLDERS: the column titles, then one entry a contact item in
// folder order. A contact without any name is left out with a warning, as is a file that cannot
// be read; the phonebook takes no more than the telephone can. Result kImportClean,
// kImportWarnings (a warning logged, listed or not), or kImportFailed when the store fails.
uint16_t ImportOutlook(CLumetraDoc& doc,
                       const std::vector<std::shared_ptr<COutlookFolder>>& folders,
                       CImportLog& log);

// The run of a contact import with the folders the user chose: the start line, then
// ImportOutlook; with no folder, error 61420 and kImportFailed.
uint16_t RunContactImport(CLumetraDoc& doc,
                          const std::vector<std::shared_ptr<COutlookFolder>>& chosen,
                          CImportLog& log);

} // namespace zorvik
