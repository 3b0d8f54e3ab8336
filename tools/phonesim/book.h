// The telephone's phonebook: its entries in the telephone's own character codes, loaded from a
// phonebook file of the program (through its documents) or from a simple text file of entries,
// and saved to either after the telephone has received them.
#pragma once

#include "Entries/charset.h"

#include <string>
#include <vector>

namespace zorvik::phonesim {

enum class Family { lumetra, brisca };

const char* FamilyName(Family family);
// Text fields of an entry: 8 for Lumetra (name, numbers 1-3, texts 1-4), 5 for Brisca (name,
// number, texts 1-3); the longest text a field keeps (24 or 22).
int FieldCount(Family family);
size_t FieldMax(Family family);
// The longest text a record carries: 25 for Lumetra (one more than a field keeps, so that a
// telephone can send what the program must cut), 22 for Brisca. Texts of a text file are cut
// to it.
size_t RecordTextMax(Family family);

struct BookEntry {
    std::vector<std::string> fields;
    int preferred = -1; // Lumetra: index 0 to 2 of the preferred number, -1 none
};

struct Book {
    Family family = Family::lumetra;
    bool hasTitles = false; // Lumetra: the column-title entry
    BookEntry titles;
    std::vector<BookEntry> entries;
    bool hasDeviceInfo = false; // taken from a phonebook file
    DeviceInfo deviceInfo{};

    BookEntry NewEntry() const;
};

// The user a phonebook file is opened or saved as.
struct Login {
    std::string user;
    std::string password;
};

// The help text of the text file form.
extern const char* const kTextFormHelp;

// Whether PATH names a phonebook file of this program by its contents (LUMETRA: set to its
// family).
bool IsPhonebookFile(const std::string& path, bool& lumetra);
// Whether a save to PATH writes a phonebook file (its name ends in ".lpb" or ".bpb").
bool SavesPhonebookFile(const std::string& path);

// Loads PATH (a phonebook file of FAMILY, or a text file) into BOOK; false with ERROR set.
bool LoadBook(const std::string& path, Family family, const Login& login, Book& book,
              std::string& error);
// Saves BOOK to PATH with the telephone's device information INFO; false with ERROR set.
bool SaveBook(const std::string& path, const Book& book, const DeviceInfo& info, const Login& login,
              std::string& error);

// The largest text file of entries that is read.
inline constexpr size_t kTextFileMax = 16u << 20;

// TEXT with every control character as \xHH and the backslash as \\: the escapes of the text
// form, also used for everything the simulator prints.
std::string EscapeText(const std::string& text);

// Text file form of BOOK, and the parse of one (false with ERROR naming the line).
std::string FormatTextBook(const Book& book);
bool ParseTextBook(const std::string& text, Book& book, std::string& error);

} // namespace zorvik::phonesim
