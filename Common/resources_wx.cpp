#include "Common/resources_wx.h"

#include "Common/commands_wx.h"
#include "Common/langres.h"

#include <wx/dialog.h>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/toolbar.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace zorvik {

namespace {

// Unicode of the CP1252 bytes 0x80 to 0x9F (0 where the code page has no character).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr const char* kResourceProtocol = "zorvikres";

// Serves "zorvikres:KIND/ID" from the language file.
class CResourceFSHandler final : public wxFileSystemHandler {
public:
    bool CanOpen(const wxString& location) override {
        return GetProtocol(location) == kResourceProtocol;
    }
    // For "zorvikres:BITMAP/101" the right part is "BITMAP/101", giving kind "BITMAP" and id 101.
    // Without a slash or a number the conversion fails, and null tells wx that nothing was found.
    wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override {
        wxString right = GetRightLocation(location);
        unsigned long id = 0;
        if (!right.AfterFirst('/').ToULong(&id))
            return nullptr;
        std::string kind = right.BeforeFirst('/').ToStdString();
        std::string_view data = LoadResData(kind.c_str(), static_cast<uint32_t>(id));
        if (data.empty())
            return nullptr;
        // The memory stream reads the resource bytes in place, so they must stay valid while the
        // file is open. The wxFSFile owns the stream, and the caller owns the wxFSFile.
        return new wxFSFile(new wxMemoryInputStream(data.data(), data.size()), location,
                            "image/png", wxString(), wxDateTime());
    }
};

// Plain decimal, because DialogResourceIdOf parses the same text back into the number.
wxString XrcName(uint32_t id) {
    return wxString::Format("%u", id);
}

// The lines of a text resource.
std::vector<std::string> ResourceLines(const char* kind, uint32_t id) {
    std::string_view data = LoadResData(kind, id);
    std::vector<std::string> lines;
    // Splits at '\n' only; a final newline adds no empty line, and missing data gives an empty
    // vector.
    std::istringstream in{std::string(data)};
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

wxString FromCp1252(std::string_view text) {
    wxString out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Only 0x80 to 0x9F differ from Unicode: 0x80 becomes U+20AC, while 0x81 has a 0 in the
        // table and becomes '?' (0x3F). The unsigned loop variable keeps high bytes from turning
        // negative.
        if (c >= 0x80 && c < 0xA0)
            out += wxUniChar(kCp1252High[c - 0x80] ? static_cast<unsigned>(kCp1252High[c - 0x80])
                                                   : 0x3Fu);
        else
            out += wxUniChar(static_cast<unsigned>(c));
    }
    return out;
}

std::string ToCp1252(const wxString& text) {
    std::string out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        unsigned v = c.GetValue();
        if (v < 0x80 || (v >= 0xA0 && v <= 0xFF)) {
            out += static_cast<char>(v);
            continue;
        }
        char mapped = '?';
        // Reverse lookup by position: U+2026 is entry 5, so it becomes byte 0x85. Without a match
        // '?' stays.
        for (unsigned i = 0; i < 32; ++i) {
            if (kCp1252High[i] && kCp1252High[i] == v)
                mapped = static_cast<char>(0x80 + i);
        }
        out += mapped;
    }
    return out;
}

wxString ResString(uint32_t id) {
    return FromCp1252(LoadResString(id));
}

wxString ResStringPart(uint32_t id, size_t index) {
    wxString s = ResString(id);
    // Each pass drops one leading part. With "Open a file\nOpen", index 1 leaves "Open", which
    // BeforeFirst returns whole as no newline follows; index 2 finds no newline and gives an empty
    // string.
    for (size_t i = 0; i < index; ++i) {
        if (s.Find('\n') == wxNOT_FOUND)
            return wxString();
        s = s.AfterFirst('\n');
    }
    return s.BeforeFirst('\n');
}

void InitResourceAccess() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Another part of the program may have registered PNG already, so it is added only when
    // absent. wx takes ownership of the handlers added here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxFileSystem::AddHandler(new CResourceFSHandler);
    wxXmlResource::Get()->InitAllHandlers();
}

namespace {

// Hands XRC document ID of the language file to wx's resources once; false when it is missing or
// broken.
bool EnsureXrcDocument(uint32_t id) {
    InitResourceAccess();
    static std::set<uint32_t> loaded;
    if (loaded.count(id))
        return true;
    std::string_view data = LoadResData("XRC", id);
    if (data.empty())
        return false;
    wxMemoryInputStream in(data.data(), data.size());
    auto doc = std::make_unique<wxXmlDocument>();
    if (!doc->Load(in) || !wxXmlResource::Get()->LoadDocument(
                              doc.release(), wxString(kResourceProtocol) + ":XRC/" + XrcName(id)))
        return false;
    loaded.insert(id);
    return true;
}

} // namespace

bool LoadDialogResource(wxDialog* dialog, wxWindow* parent, uint32_t id) {
    if (!EnsureXrcDocument(id) || !wxXmlResource::Get()->LoadDialog(dialog, parent, XrcName(id)))
        return false;
    // The help requests of the dialog find its topic by this name.
    dialog->SetName(XrcName(id));
    return true;
}

bool LoadPanelResource(wxPanel* panel, wxWindow* parent, uint32_t id) {
    return EnsureXrcDocument(id) && wxXmlResource::Get()->LoadPanel(panel, parent, XrcName(id));
}

uint32_t DialogResourceIdOf(const wxWindow* dialog) {
    unsigned long id = 0;
    if (!dynamic_cast<const wxDialog*>(dialog))
        return 0;
    const wxString name = dialog->GetName();
    // The digit test comes first because ToULong would also accept a sign. An ordinary name such
    // as "dialog" gives 0.
    if (name.empty() || name.find_first_not_of("0123456789") != wxString::npos ||
        !name.ToULong(&id))
        return 0;
    return static_cast<uint32_t>(id);
}

wxMenuBar* LoadMenuBarResource(uint32_t id) {
    std::vector<std::string> lines = ResourceLines("MENU", id);
    if (lines.empty())
        return nullptr;
    auto bar = std::make_unique<wxMenuBar>();
    // Open popups with their labels; the outermost is appended to the bar when it ends.
    std::vector<std::pair<std::unique_ptr<wxMenu>, wxString>> open;
    for (const std::string& line : lines) {
        // Fields are separated by tabs: "ITEM\t101\tOpen" gives word "ITEM" and rest "101\tOpen",
        // later split into command 101 and label "Open". A line without a tab, such as "END", has
        // an empty rest.
        std::string word = line.substr(0, line.find('\t'));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "POPUP") {
            open.emplace_back(std::make_unique<wxMenu>(), FromCp1252(rest));
        } else if (word == "ITEM" && !open.empty()) {
            unsigned long command = 0;
            size_t tab = rest.find('\t');
            if (!wxString(rest.substr(0, tab)).ToULong(&command))
                return nullptr;
            const CommandEntry* entry = FindCommand(static_cast<uint32_t>(command));
            if (!entry)
                return nullptr;
            wxString label =
                tab == std::string::npos ? wxString() : FromCp1252(rest.substr(tab + 1));
            wxMenuItem* item =
                open.back().first->Append(entry->wxId, label, ResStringPart(entry->command, 0),
                                          entry->checkable ? wxITEM_CHECK : wxITEM_NORMAL);
            item->Enable(entry->available);
        } else if (word == "SEPARATOR" && !open.empty()) {
            open.back().first->AppendSeparator();
        } else if (word == "END" && !open.empty()) {
            // The popup is popped before it is attached, so open.back() is then its parent. A
            // submenu therefore lands after the items its parent already has. Release hands the
            // menu to the bar or parent; on an early return the unique_ptrs free whatever is still
            // unattached.
            auto [menu, label] = std::move(open.back());
            open.pop_back();
            if (open.empty())
                bar->Append(menu.release(), label);
            else
                open.back().first->AppendSubMenu(menu.release(), label);
        } else {
            return nullptr;
        }
    }
    // A popup without its END makes the whole menu invalid.
    if (!open.empty())
        return nullptr;
    return bar.release();
}

bool LoadToolBarResource(wxToolBar* toolbar, uint32_t id) {
    std::vector<std::string> lines = ResourceLines("TOOLBAR", id);
    wxBitmap strip = LoadBitmapResource(id);
    if (lines.empty() || !strip.IsOk())
        return false;
    // The strip's height is the side of a tile. A 48 by 16 strip holds tiles 0 to 2, and a fourth
    // button fails below because (3 + 1) * 16 exceeds 48.
    const int size = strip.GetHeight();
    const wxImage image = strip.ConvertToImage();
    int tile = 0;
    for (const std::string& line : lines) {
        unsigned long command = 0;
        if (!wxString(line).ToULong(&command))
            return false;
        if (command == 0) {
            toolbar->AddSeparator();
            continue;
        }
        const CommandEntry* entry = FindCommand(static_cast<uint32_t>(command));
        if (!entry || (tile + 1) * size > strip.GetWidth())
            return false;
        wxBitmap bitmap(image.GetSubImage(wxRect(tile * size, 0, size, size)));
        // Only buttons use up a tile; separators have no image in the strip.
        ++tile;
        toolbar->AddTool(entry->wxId, ResStringPart(entry->command, 1), bitmap, wxNullBitmap,
                         entry->checkable ? wxITEM_CHECK : wxITEM_NORMAL,
                         ResStringPart(entry->command, 1), ResStringPart(entry->command, 0));
        toolbar->EnableTool(entry->wxId, entry->available);
    }
    toolbar->SetToolBitmapSize(wxSize(size, size));
    // wx lays out added tools only on Realize, so it comes after the last tool and the bitmap
    // size.
    return toolbar->Realize();
}

wxBitmap LoadBitmapResource(uint32_t id) {
    InitResourceAccess();
    std::string_view data = LoadResData("BITMAP", id);
    if (data.empty())
        return wxBitmap();
    wxMemoryInputStream in(data.data(), data.size());
    wxImage image(in, wxBITMAP_TYPE_PNG);
    // Data that does not decode as PNG gives the same invalid bitmap as a missing resource.
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon LoadIconResource(uint32_t id) {
    InitResourceAccess();
    std::string_view data = LoadResData("ICON", id);
    wxIcon icon;
    if (data.empty())
        return icon;
    wxMemoryInputStream in(data.data(), data.size());
    wxImage image(in, wxBITMAP_TYPE_PNG);
    // Icons are stored as PNG too, so the image reaches the wxIcon by way of a bitmap.
    if (image.IsOk())
        icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

namespace {
// The picture of resource ID of KIND made by LOAD, kept with the resource's bytes it was made
// from (another language file may hold other bytes under the same number).
template <class Picture>
Picture SharedPicture(const char* kind, uint32_t id, Picture (*load)(uint32_t)) {
    struct Made {
        std::string data;
        Picture picture;
    };
    static std::map<uint32_t, Made> made;
    const std::string_view data = LoadResData(kind, id);
    auto it = made.find(id);
    if (it == made.end() || it->second.data != data)
        it = made.insert_or_assign(id, Made{std::string(data), load(id)}).first;
    return it->second.picture;
}
} // namespace

wxBitmap SharedBitmapResource(uint32_t id) {
    return SharedPicture<wxBitmap>("BITMAP", id, &LoadBitmapResource);
}

wxIcon SharedIconResource(uint32_t id) {
    return SharedPicture<wxIcon>("ICON", id, &LoadIconResource);
}

} // namespace zorvik
