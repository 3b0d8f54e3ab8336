// The application's file commands in the main window: New (the family choice with the
// preselection PreselectedNew), Open (the file dialog with the templates' filters; the template
// whose magic the file carries opens it; a file already open comes forward), the recent-file
// list of 4 files kept in the settings store, the files named on the command line, and the save
// question for every modified phonebook and text pad when the main window closes.
#pragma once

#include <wx/filehistory.h>

#include <memory>
#include <string>
#include <vector>

class wxMDIParentFrame;
class wxMenu;
class wxMenuItem;
class wxCloseEvent;

namespace zorvik {

class CDocument;

class CFileCommands {
public:
    // Binds the commands to FRAME and loads the recent-file list into its File menu. The object
    // lives as long as FRAME.
    explicit CFileCommands(wxMDIParentFrame* frame);
    ~CFileCommands();
    CFileCommands(const CFileCommands&) = delete;
    CFileCommands& operator=(const CFileCommands&) = delete;

    // File New: the family, then a new document of it in its window.
    void FileNew();
    // Opens PATH (or brings it forward when it is open already) and enters it in the recent-file
    // list; the document, or null when it could not be opened (the reason has been shown).
    CDocument* OpenFile(const std::string& path);
    // Opens each of PATHS in turn, as the command line names them.
    void OpenFiles(const std::vector<std::string>& paths);
    // Opens the recent file at POSITION (0-based); one that cannot be opened leaves the list.
    void OpenRecentFile(size_t position);

    // The recent files, most recent first.
    std::vector<std::string> RecentFiles() const;
    // Enters PATH at the top of the list, shown in the menu and stored at once.
    void AddRecentFile(const std::string& path);

private:
    void FileOpen();
    void RemoveRecentFile(size_t position);
    void StoreAndShowRecentFiles();
    void OnFrameClose(wxCloseEvent& event);

    wxMDIParentFrame* m_frame;
    wxFileHistory m_history;
    // The File menu and the position of the list in it; the item of the first recent file
    // stands there while the list is empty.
    wxMenu* m_fileMenu = nullptr;
    size_t m_listPosition = 0;
    std::string m_placeholderLabel;
};

// The absolute, normalised form of a path named by the user or the command line.
std::string AbsoluteFilePath(const std::string& path);

} // namespace zorvik
