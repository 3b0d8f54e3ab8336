#include "Common/help_wx.h"

#include "Common/commands_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"

#include <wx/app.h>
#include <wx/cshelp.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

namespace zorvik {

namespace {

// Dialog resource -> topic; a dialog not listed shows the contents.
struct DialogTopic {
    uint32_t dialog;
    int topic;
};
constexpr DialogTopic kDialogTopics[] = {
    {103, kHelpTopicUsers},          // login
    {104, kHelpTopicSettings},       // settings
    {106, kHelpTopicBriscaEntry},    // Brisca entry
    {109, kHelpTopicUsers},          // change password
    {112, kHelpTopicUsers},          // user list
    {113, kHelpTopicUsers},          // password confirmation
    {115, kHelpTopicUsers},          // password query
    {147, kHelpTopicWriteTelephone}, // writing into a telephone
    {148, kHelpTopicTextFile},       // panel of the text file dialog
    {1542, kHelpTopicLumetraEntry},  // Lumetra entry
};

// Command -> topic for F1 outside a dialog.
struct CommandTopic {
    uint32_t command;
    int topic;
};
constexpr CommandTopic kCommandTopics[] = {
    {ID_SETTINGS, kHelpTopicSettings},
    {ID_WRITE_TELEPHONE, kHelpTopicWriteTelephone},
    {ID_IMPORT_TEXT, kHelpTopicTextImportExport},
    {ID_EXPORT_TEXT, kHelpTopicTextImportExport},
};

// The command the pointer or the open menu is on in the main window (0: none).
uint32_t g_concernedCommand = 0;

uint32_t CommandOfWxId(int wxId) {
    const CommandEntry* entry = FindCommandByWxId(wxId);
    return entry ? entry->command : 0;
}

} // namespace

int HelpTopicOfDialog(uint32_t dialogId) {
    for (const DialogTopic& t : kDialogTopics) {
        if (t.dialog == dialogId)
            return t.topic;
    }
    return kHelpTopicContents;
}

int HelpTopicOfCommand(uint32_t command) {
    for (const CommandTopic& t : kCommandTopics) {
        if (t.command == command)
            return t.topic;
    }
    return kHelpTopicContents;
}

CHelp::CHelp() = default;
CHelp::~CHelp() = default;

void CHelp::SetBookPath(const std::string& path) {
    if (path == m_bookPath)
        return;
    Close();
    m_bookPath = path;
}

bool CHelp::EnsureBook() {
    if (m_bookLoaded)
        return true;
    const wxString path = wxString::FromUTF8(m_bookPath);
    if (m_bookPath.empty() || !wxFileExists(path)) {
        wxMessageBox(wxString::Format(ResString(IDS_HELP_FILE_MISSING), path),
                     ResString(IDR_MAINFRAME).BeforeFirst('\n'), wxOK | wxICON_EXCLAMATION);
        return false;
    }
    // The book is a zip archive; wx reads it through the archive file system.
    static bool archivesReadable = false;
    if (!archivesReadable) {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        archivesReadable = true;
    }
    if (!m_controller) {
        m_controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
        // The help window never keeps the program running after the main window has closed.
        m_controller->SetShouldPreventAppExit(false);
    }
    m_bookLoaded = m_controller->AddBook(wxFileName(path));
    return m_bookLoaded;
}

void CHelp::Notify(const HelpRequest& request) const {
    if (m_observer)
        m_observer(request);
}

bool CHelp::ShowContents() {
    Notify({true, kHelpTopicContents});
    return EnsureBook() && m_controller->DisplayContents();
}

bool CHelp::ShowTopic(int topic) {
    Notify({false, topic});
    return EnsureBook() && m_controller->Display(topic);
}

void CHelp::Close() {
    if (m_controller) {
        m_controller->Quit();
        m_controller.reset();
    }
    m_bookLoaded = false;
}

CHelp& AppHelp() {
    // Never destroyed: the controller is closed by CloseAppHelp while wx still runs.
    static CHelp* help = new CHelp;
    return *help;
}

void CloseAppHelp() {
    AppHelp().Close();
}

int HelpTopicOfRequest(const wxWindow* window, uint32_t command) {
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        if (const auto* dialog = dynamic_cast<const wxDialog*>(w))
            return HelpTopicOfDialog(DialogResourceIdOf(dialog));
        if (w->IsTopLevel())
            break;
    }
    return HelpTopicOfCommand(command);
}

void InstallHelpDispatch() {
    // Once per application object: a second start in one process binds nothing twice.
    static wxApp* installedOn = nullptr;
    wxApp* app = wxTheApp;
    if (!app || app == installedOn)
        return;
    installedOn = app;
    app->Bind(
        wxEVT_MENU, [](wxCommandEvent&) { AppHelp().ShowContents(); },
        WxIdFromCommand(ID_HELP_INDEX));
    // The Help item shows the contents; its key F1, pressed on a toolbar button or an item of an
    // open menu, asks for that command's topic (GTK gives F1 to the menu item's accelerator when
    // no control of the main window has the focus).
    app->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            const uint32_t command = g_concernedCommand;
            if (command == 0 || command == ID_HELP || command == ID_HELP_INDEX)
                AppHelp().ShowContents();
            else
                AppHelp().ShowTopic(HelpTopicOfCommand(command));
        },
        WxIdFromCommand(ID_HELP));

    // F1 becomes a help request of the window that has the focus; it travels up to the
    // application unless a window answers it itself.
    app->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers() || !window) {
            event.Skip();
            return;
        }
        wxHelpEvent help(wxEVT_HELP, window->GetId(), wxGetMousePosition(),
                         wxHelpEvent::Origin_Keyboard);
        help.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(help);
    });
    app->Bind(wxEVT_HELP, [](wxHelpEvent& event) {
        const auto* window = dynamic_cast<const wxWindow*>(event.GetEventObject());
        uint32_t command = g_concernedCommand;
        if (!command)
            command = CommandOfWxId(event.GetId());
        AppHelp().ShowTopic(HelpTopicOfRequest(window, command));
    });
    app->Bind(
        wxEVT_BUTTON,
        [](wxCommandEvent& event) {
            const auto* window = dynamic_cast<const wxWindow*>(event.GetEventObject());
            AppHelp().ShowTopic(HelpTopicOfRequest(window, 0));
        },
        kHelpButtonId);
}

void WatchConcernedCommand(wxFrame* frame) {
    frame->Bind(wxEVT_MENU_HIGHLIGHT, [](wxMenuEvent& event) {
        g_concernedCommand = event.GetMenuId() > 0 ? CommandOfWxId(event.GetMenuId()) : 0;
        event.Skip();
    });
    frame->Bind(wxEVT_MENU_CLOSE, [](wxMenuEvent& event) {
        g_concernedCommand = 0;
        event.Skip();
    });
    // The tool under the pointer; -1 when the pointer leaves the toolbar.
    frame->Bind(wxEVT_TOOL_ENTER, [](wxCommandEvent& event) {
        g_concernedCommand = event.GetSelection() > 0 ? CommandOfWxId(event.GetSelection()) : 0;
        event.Skip();
    });
}

uint32_t ConcernedCommand() {
    return g_concernedCommand;
}

} // namespace zorvik
