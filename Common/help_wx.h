// Help: the help book of the interface language shown by wxHtmlHelpController, the topic of each
// dialog and command, and the one dispatch of every help request. F1 anywhere and the help button
// (control 9) of a dialog loaded from the language file reach the application, which shows the
// topic of that dialog or of the command concerned; dialogs need no code of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxFrame;
class wxHtmlHelpController;
class wxWindow;

namespace zorvik {

// Topic numbers of the help book.
inline constexpr int kHelpTopicContents = 1;
inline constexpr int kHelpTopicUsers = 12;
inline constexpr int kHelpTopicTextFile = 14;
inline constexpr int kHelpTopicTextImportExport = 15;
inline constexpr int kHelpTopicSettings = 16;
inline constexpr int kHelpTopicWriteTelephone = 17;
inline constexpr int kHelpTopicLumetraEntry = 19;
inline constexpr int kHelpTopicBriscaEntry = 20;

// The control id of a dialog's help button.
inline constexpr int kHelpButtonId = 9;

// The topic of the dialog loaded from dialog resource DIALOGID; the contents topic for a dialog
// without a topic of its own.
int HelpTopicOfDialog(uint32_t dialogId);
// The topic of a help request on COMMAND (a menu item, toolbar button or control); the contents
// topic for any other.
int HelpTopicOfCommand(uint32_t command);

// What a help request asked for: the contents, or a topic.
struct HelpRequest {
    bool contents = false;
    int topic = 0;
};

// The help book and its window. One per program run.
class CHelp {
public:
    CHelp();
    ~CHelp();
    CHelp(const CHelp&) = delete;
    CHelp& operator=(const CHelp&) = delete;

    // The help book file (a zipped book, "*.htb"); it is read on the first request.
    void SetBookPath(const std::string& path);
    const std::string& BookPath() const { return m_bookPath; }

    // Show the contents, or TOPIC; false when the book cannot be read or has no such topic.
    bool ShowContents();
    bool ShowTopic(int topic);

    // The controller, null before the first request.
    wxHtmlHelpController* Controller() const { return m_controller.get(); }
    // Closes the help window.
    void Close();

    // Called with every request before it is shown (tests watch the dispatch with it).
    void SetObserver(std::function<void(const HelpRequest&)> observer) {
        m_observer = std::move(observer);
    }

private:
    bool EnsureBook();
    void Notify(const HelpRequest& request) const;

    std::string m_bookPath;
    std::unique_ptr<wxHtmlHelpController> m_controller;
    bool m_bookLoaded = false;
    std::function<void(const HelpRequest&)> m_observer;
};

// The program's help; created on first use, closed by CloseAppHelp at exit.
CHelp& AppHelp();
void CloseAppHelp();

// The topic of a help request that started in WINDOW: the topic of the dialog it belongs to when
// that dialog was loaded from the language file, else the topic of COMMAND.
int HelpTopicOfRequest(const wxWindow* window, uint32_t command);

// Binds the help commands (contents), the F1 key, wxEVT_HELP and the help buttons (id 9) on the
// application object, so that they reach it from every window that leaves them unhandled.
void InstallHelpDispatch();

// Follows the menu item highlighted in FRAME's open menu and the toolbar button under the
// pointer: the command an F1 in the frame concerns.
void WatchConcernedCommand(wxFrame* frame);
// That command; 0 when none.
uint32_t ConcernedCommand();

} // namespace zorvik
