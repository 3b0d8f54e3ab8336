#include "tools/phonesim/book.h"

#include "Common/langres.h"
#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/lumetradoc.h"
#include "Platform/base/dirs.h"
#include "Platform/framework/archive.h"
#include "Platform/framework/document.h"
#include "Platform/framework/filerules.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace zorvik::phonesim {

const char* const kTextFormHelp =
    "Text file of entries: one entry a line, its fields separated by tabs; missing fields at the\n"
    "end are empty.\n"
    "  lumetra: NAME NUMBER1 NUMBER2 NUMBER3 TEXT1 TEXT2 TEXT3 TEXT4 PREFERRED\n"
    "           (PREFERRED: 1, 2 or 3 for the preferred number; empty or 0 for none)\n"
    "  brisca:  NAME NUMBER TEXT1 TEXT2 TEXT3\n"
    "A line that begins with '=' holds the column titles of a Lumetra phonebook (the eight fields\n"
    "after the '='). Empty lines and lines that begin with '#' are skipped. The bytes are the\n"
    "telephone's own character codes; \\xHH stands for any byte, \\t for a tab, \\\\ for a\n"
    "backslash. Texts longer than a record carries (25 Lumetra, 22 Brisca) are cut; a Lumetra\n"
    "text of 25 is sent as it is (the program keeps 24), and saved in a phonebook file as 24.\n";

const char* FamilyName(Family family) {
    return family == Family::lumetra ? "lumetra" : "brisca";
}

int FieldCount(Family family) {
    return family == Family::lumetra ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
}

size_t FieldMax(Family family) {
    return (family == Family::lumetra ? CLumetraEntry::kFieldWidth : CBriscaEntry::kFieldWidth) - 1;
}

size_t RecordTextMax(Family family) {
    return family == Family::lumetra ? 25 : CBriscaEntry::kFieldWidth - 1;
}

BookEntry Book::NewEntry() const {
    BookEntry e;
    e.fields.resize(static_cast<size_t>(FieldCount(family)));
    return e;
}

namespace {

// Messages of the documents go to standard error; the owner's password is the one given.
class CSimUi : public CUserInterface {
public:
    explicit CSimUi(const Login& login) : login_(login) {}
    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override {
        std::fprintf(stderr, "phonesim: %s\n",
                     EscapeText(caption.empty() ? text : caption + ": " + text).c_str());
        return DefaultMessageBoxAnswer(style);
    }
    void ReportFileFailure(FileFailure, const std::string& path, int sysError) override {
        std::fprintf(stderr, "phonesim: %s: %s\n", EscapeText(path).c_str(),
                     sysError ? std::strerror(sysError) : "not a phonebook file");
    }
    bool AskPassword(const std::string&, std::string& password) override {
        // The password given is tried once; a second query means it was wrong.
        if (asked_++)
            return false;
        password = login_.password;
        return true;
    }

private:
    const Login& login_;
    int asked_ = 0;
};

// The documents need a logged-in user; the session lasts while the object lives.
class CSession {
public:
    explicit CSession(const Login& login) : ui_(login) {
        // The documents' messages come from the English language file beside the simulator.
        LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish));
        SetUserInterface(&ui_);
        LoadUserList();
        loggedIn_ = !login.user.empty() && LoginUser(login.user, login.password) >= 0;
    }
    ~CSession() {
        LogoutUser();
        SetUserInterface(nullptr);
    }
    bool LoggedIn(const Login& login, std::string& error) const {
        if (login.user.empty())
            error = "a phonebook file needs --user NAME (the password on standard input)";
        else if (!loggedIn_)
            error = "cannot log in as " + login.user + " (unknown user or wrong password)";
        return loggedIn_;
    }

private:
    CSimUi ui_;
    bool loggedIn_ = false;
};

// The text of field F of a device-form block, up to its NUL.
std::string BlockField(const uint8_t* block, size_t width, int f) {
    const char* p = reinterpret_cast<const char*>(block) + width * static_cast<size_t>(f);
    return std::string(p, strnlen(p, width - 1));
}

BookEntry FromBlock(const Book& book, const uint8_t* block) {
    BookEntry e = book.NewEntry();
    const size_t width =
        book.family == Family::lumetra ? CLumetraEntry::kFieldWidth : CBriscaEntry::kFieldWidth;
    for (int f = 0; f < FieldCount(book.family); ++f)
        e.fields[static_cast<size_t>(f)] = BlockField(block, width, f);
    if (book.family == Family::lumetra) {
        const uint8_t* p = block + CLumetraEntry::kPreferredOffset;
        e.preferred =
            static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    return e;
}

template <size_t N> std::array<uint8_t, N> ToBlock(const BookEntry& e, size_t width) {
    std::array<uint8_t, N> block{};
    for (size_t f = 0; f < e.fields.size(); ++f)
        std::memcpy(&block[width * f], e.fields[f].data(), std::min(e.fields[f].size(), width - 1));
    if (N == CLumetraEntry::kBlockSize) {
        const uint32_t v = static_cast<uint32_t>(e.preferred);
        for (int i = 0; i < 4; ++i)
            block[CLumetraEntry::kPreferredOffset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    return block;
}

std::unique_ptr<CZorvikDoc> MakeDocument(Family family) {
    if (family == Family::lumetra)
        return std::make_unique<CLumetraDoc>();
    return std::make_unique<CBriscaDoc>();
}

bool LoadDocument(const std::string& path, Book& book, const Login& login, std::string& error) {
    CSession session(login);
    if (!session.LoggedIn(login, error))
        return false;
    std::unique_ptr<CZorvikDoc> doc = MakeDocument(book.family);
    if (!doc->OnOpenDocument(path)) {
        error = "cannot open the phonebook file " + path;
        return false;
    }
    book.hasDeviceInfo = true;
    book.deviceInfo = doc->GetDeviceInfo();
    if (auto* lum = dynamic_cast<CLumetraDoc*>(doc.get())) {
        book.hasTitles = true;
        book.titles = FromBlock(book, lum->GetTitleEntry()->GetData());
    }
    for (int i = 0; i < doc->GetEntryCount(); ++i)
        book.entries.push_back(FromBlock(book, doc->GetEntry(i)->GetData()));
    return true;
}

bool SaveDocument(const std::string& path, const Book& book, const DeviceInfo& info,
                  const Login& login, std::string& error) {
    CSession session(login);
    if (!session.LoggedIn(login, error))
        return false;
    std::unique_ptr<CZorvikDoc> doc = MakeDocument(book.family);
    if (!doc->OnNewDocument()) {
        error = "cannot make a new phonebook";
        return false;
    }
    doc->SetDeviceInfo(info);
    if (!doc->GetCharset().Init(info)) {
        error = "the device type of the telephone is not one of 9, C and D";
        return false;
    }
    const CDeviceCharset* cs = &doc->GetCharset();
    if (auto* lum = dynamic_cast<CLumetraDoc*>(doc.get())) {
        if (book.hasTitles)
            lum->SetTitles(CLumetraEntry(
                ToBlock<CLumetraEntry::kBlockSize>(book.titles, CLumetraEntry::kFieldWidth).data(),
                cs));
        for (const BookEntry& e : book.entries)
            doc->AddCopyDevice(CLumetraEntry(
                ToBlock<CLumetraEntry::kBlockSize>(e, CLumetraEntry::kFieldWidth).data(), cs));
    } else {
        for (const BookEntry& e : book.entries)
            doc->AddCopyDevice(CBriscaEntry(
                ToBlock<CBriscaEntry::kBlockSize>(e, CBriscaEntry::kFieldWidth).data(), cs));
    }
    if (!doc->DoSave(path)) {
        error = "cannot save " + path;
        return false;
    }
    return true;
}

// Undoes the escapes of one field; false on a broken escape.
bool Unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 >= in.size())
            return false;
        const char c = in[++i];
        if (c == '\\') {
            out += '\\';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x' && i + 2 < in.size() &&
                   std::isxdigit(static_cast<uint8_t>(in[i + 1])) &&
                   std::isxdigit(static_cast<uint8_t>(in[i + 2]))) {
            out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// A field of the text form: escaped, and a '#' or '=' that would begin the line as \xHH.
std::string EscapeField(const std::string& in, bool first) {
    if (first && !in.empty() && (in[0] == '#' || in[0] == '=')) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<uint8_t>(in[0]));
        return hex + EscapeText(in.substr(1));
    }
    return EscapeText(in);
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

std::string FormatEntry(const Book& book, const BookEntry& e, bool titles) {
    std::string line = titles ? "=" : "";
    for (size_t f = 0; f < e.fields.size(); ++f) {
        if (f > 0)
            line += '\t';
        line += EscapeField(e.fields[f], f == 0 && !titles);
    }
    if (book.family == Family::lumetra && !titles && e.preferred >= 0 && e.preferred <= 2)
        line += '\t' + std::to_string(e.preferred + 1);
    return line + '\n';
}

} // namespace

std::string EscapeText(const std::string& text) {
    std::string out;
    char hex[8];
    for (char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string FormatTextBook(const Book& book) {
    std::string out = std::string("# ") + FamilyName(book.family) + " phonebook, " +
                      std::to_string(book.entries.size()) + " entries\n";
    if (book.hasTitles)
        out += FormatEntry(book, book.titles, true);
    for (const BookEntry& e : book.entries)
        out += FormatEntry(book, e, false);
    return out;
}

bool ParseTextBook(const std::string& text, Book& book, std::string& error) {
    const size_t fields = static_cast<size_t>(FieldCount(book.family));
    size_t start = 0;
    for (int lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const bool titles = line[0] == '=';
        if (titles && book.family != Family::lumetra) {
            error = "line " + std::to_string(lineNo) + ": column titles are for Lumetra phonebooks";
            return false;
        }
        std::vector<std::string> parts = SplitTabs(titles ? line.substr(1) : line);
        const size_t allowed = fields + (book.family == Family::lumetra && !titles ? 1 : 0);
        if (parts.size() > allowed) {
            error = "line " + std::to_string(lineNo) + ": more than " + std::to_string(allowed) +
                    " fields";
            return false;
        }
        BookEntry e = book.NewEntry();
        for (size_t f = 0; f < parts.size() && f < fields; ++f) {
            if (!Unescape(parts[f], e.fields[f])) {
                error = "line " + std::to_string(lineNo) + ": a broken \\ escape";
                return false;
            }
            if (e.fields[f].size() > RecordTextMax(book.family))
                e.fields[f].resize(RecordTextMax(book.family));
        }
        if (parts.size() > fields && !parts[fields].empty()) {
            const std::string& p = parts[fields];
            if (p.size() != 1 || p[0] < '0' || p[0] > '3') {
                error = "line " + std::to_string(lineNo) + ": the preferred number is 1, 2 or 3";
                return false;
            }
            e.preferred = p[0] - '1';
        }
        if (titles) {
            book.hasTitles = true;
            book.titles = e;
        } else {
            book.entries.push_back(e);
        }
    }
    return true;
}

bool IsPhonebookFile(const std::string& path, bool& lumetra) {
    lumetra = CLumetraDoc::IsLumetraFile(path);
    return lumetra || CBriscaDoc::IsBriscaFile(path);
}

bool SavesPhonebookFile(const std::string& path) {
    auto endsWith = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        return path.size() > n && path.compare(path.size() - n, n, ext) == 0;
    };
    return endsWith(".lpb") || endsWith(".bpb");
}

bool LoadBook(const std::string& path, Family family, const Login& login, Book& book,
              std::string& error) {
    book = Book{};
    book.family = family;
    int err = 0;
    CFileDescriptor fd = OpenRegularFile(path, err);
    if (!fd) {
        error = "cannot read " + path + ": " + std::strerror(err);
        return false;
    }
    bool lumetra = false;
    if (IsPhonebookFile(path, lumetra)) {
        if (lumetra != (family == Family::lumetra)) {
            error = path + " is a " + (lumetra ? "Lumetra" : "Brisca") +
                    " phonebook; this telephone is a " +
                    (family == Family::lumetra ? "Lumetra" : "Brisca") + " telephone";
            return false;
        }
        return LoadDocument(path, book, login, error);
    }
    std::string text;
    char buf[4096];
    ssize_t r;
    while ((r = read(fd.get(), buf, sizeof buf)) > 0 && text.size() <= kTextFileMax)
        text.append(buf, static_cast<size_t>(r));
    if (text.size() > kTextFileMax) {
        error = path + " is larger than a text file of entries may be (16 MiB)";
        return false;
    }
    if (r < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!ParseTextBook(text, book, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

bool SaveBook(const std::string& path, const Book& book, const DeviceInfo& info, const Login& login,
              std::string& error) {
    if (SavesPhonebookFile(path)) {
        const bool lpb = path.compare(path.size() - 4, 4, ".lpb") == 0;
        if (lpb != (book.family == Family::lumetra)) {
            error = std::string("a ") + FamilyName(book.family) + " telephone saves " +
                    (book.family == Family::lumetra ? ".lpb" : ".bpb") + " phonebooks or text";
            return false;
        }
        return SaveDocument(path, book, info, login, error);
    }
    const std::string text = FormatTextBook(book);
    int err = 0;
    if (!WriteFileAtomically(
            path, [&](CFile& f) { return f.Write(text.data(), text.size()); }, &err)) {
        error = "cannot write " + path + (err ? std::string(": ") + std::strerror(err) : "");
        return false;
    }
    return true;
}

} // namespace zorvik::phonesim
