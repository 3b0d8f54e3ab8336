// The application's file commands.
#include "Common/filecmds_wx.h"

#include "Common/commands_wx.h"
#include "Common/errlog.h"
#include "Common/filedlg_wx.h"
#include "Common/recentfiles.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/textpad_wx.h"
#include "DocVwIF/doccmds_wx.h"
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/famdoc.h"
#include "ImportExport/importrun.h"

#include <wx/filename.h>
#include <wx/mdi.h>
#include <wx/menu.h>

namespace zorvik {

namespace {

constexpr uint32_t kCaptionNewPhonebook = 61389;
// How a recent file is shown in the menu: its number and the path, the middle left out when the
// path is long.
constexpr size_t kMenuPathChars = 48;

wxString RecentFileLabel(size_t position, const wxString& path) {
    wxString shown = path;
    if (shown.length() > kMenuPathChars) {
        wxFileName name(path);
        shown = "..." + wxString(wxFileName::GetPathSeparator()) + name.GetFullName();
        wxString dir = name.GetPath();
        if (dir.length() + shown.length() <= kMenuPathChars)
            shown = path;
        else
            shown = dir.Left(kMenuPathChars / 3) + shown;
    }
    // An ampersand in a name would be taken for a mnemonic.
    shown.Replace("&", "&&");
    return wxString::Format("&%zu %s", position + 1, shown);
}

} // namespace

std::string AbsoluteFilePath(const std::string& path) {
    wxFileName name(WxPath(path));
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return CorePath(name.GetFullPath());
}

CFileCommands::CFileCommands(wxMDIParentFrame* frame)
    : m_frame(frame), m_history(kRecentFileCount, wxID_FILE1) {
    frame->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FileNew(); }, WxIdFromCommand(ID_FILE_NEW));
    frame->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { FileOpen(); }, WxIdFromCommand(ID_FILE_OPEN));
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        const int id = WxIdFromCommand(ID_FILE_MRU_FILE1 + static_cast<uint32_t>(i));
        frame->Bind(
            wxEVT_MENU, [this, i](wxCommandEvent&) { OpenRecentFile(i); }, id);
        frame->Bind(
            wxEVT_UPDATE_UI,
            [this, i](wxUpdateUIEvent& event) { event.Enable(i < m_history.GetCount()); }, id);
    }
    frame->Bind(wxEVT_CLOSE_WINDOW, &CFileCommands::OnFrameClose, this);
    BindDocumentCommands(frame, [this](const std::string& path) { AddRecentFile(path); });

    if (wxMenuBar* bar = frame->GetMenuBar()) {
        wxMenu* menu = nullptr;
        if (wxMenuItem* item = bar->FindItem(WxIdFromCommand(ID_FILE_MRU_FILE1), &menu)) {
            m_fileMenu = menu;
            m_listPosition = static_cast<size_t>(menu->GetMenuItems().IndexOf(item));
            m_placeholderLabel = ToCp1252(item->GetItemLabel());
        }
    }
    std::vector<std::string> stored = LoadRecentFiles();
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        m_history.AddFileToHistory(WxPath(*it));
    StoreAndShowRecentFiles();
}

// The frame has gone by now (the exit steps run after the main window has closed).
CFileCommands::~CFileCommands() = default;

void CFileCommands::FileNew() {
    if (CDocTemplate* tmpl = ChooseTemplate(kCaptionNewPhonebook, kPreselectedNew))
        NewDocumentThen(tmpl, nullptr);
}

void CFileCommands::FileOpen() {
    CDocManager* manager = AppDocManager();
    if (!manager)
        return;
    // One line for every phonebook family, then all of them together, then every file: the
    // family of a file is told by its contents, not by its name.
    wxString wildcard, allPatterns;
    std::string name, ext;
    for (size_t i = 0; i < manager->GetTemplateCount(); ++i) {
        CDocTemplate* t = manager->GetTemplate(i);
        if (!t->GetDocString(name, CDocTemplate::filterName) ||
            !t->GetDocString(ext, CDocTemplate::filterExt))
            continue;
        wildcard += FromCp1252(name) + "|*" + FromCp1252(ext) + "|";
        allPatterns += (allPatterns.empty() ? "*" : ";*") + FromCp1252(ext);
    }
    wxString all;
    if (!allPatterns.empty())
        all = ResString(kTextAllPhonebooks) + " (" + allPatterns + ")|" + allPatterns + "|";
    wildcard = all + wildcard + ResString(kTextAllFiles) + "|*";
    wxString path;
    if (AskOpenFile(m_frame, wildcard, path))
        OpenFile(CorePath(path));
}

CDocument* CFileCommands::OpenFile(const std::string& givenPath) {
    CDocManager* manager = AppDocManager();
    if (!manager)
        return nullptr;
    const std::string path = AbsoluteFilePath(givenPath);
    CDocument* doc = manager->OpenDocumentFile(path);
    if (!doc)
        return nullptr;
    if (doc->GetViewCount() > 0) {
        ActivateDocument(doc);
    } else if (!ShowFamilyDocument(doc, doc->GetDocTemplate())) {
        ZORVIK_REPORT_ERROR(18);
        DiscardFamilyDocument(doc->GetDocTemplate(), doc);
        return nullptr;
    }
    AddRecentFile(path);
    return doc;
}

void CFileCommands::OpenFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        OpenFile(path);
}

void CFileCommands::OpenRecentFile(size_t position) {
    if (position >= m_history.GetCount())
        return;
    const std::string path = CorePath(m_history.GetHistoryFile(position));
    if (!OpenFile(path)) {
        // The entry may have moved while the open asked its questions.
        for (size_t i = 0; i < m_history.GetCount(); ++i) {
            if (CorePath(m_history.GetHistoryFile(i)) == path) {
                RemoveRecentFile(i);
                break;
            }
        }
    }
}

std::vector<std::string> CFileCommands::RecentFiles() const {
    std::vector<std::string> files;
    for (size_t i = 0; i < m_history.GetCount(); ++i)
        files.push_back(CorePath(m_history.GetHistoryFile(i)));
    return files;
}

void CFileCommands::AddRecentFile(const std::string& path) {
    m_history.AddFileToHistory(WxPath(path));
    StoreAndShowRecentFiles();
}

void CFileCommands::RemoveRecentFile(size_t position) {
    m_history.RemoveFileFromHistory(position);
    StoreAndShowRecentFiles();
}

void CFileCommands::StoreAndShowRecentFiles() {
    SaveRecentFiles(RecentFiles());
    if (!m_fileMenu)
        return;
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        const int id = WxIdFromCommand(ID_FILE_MRU_FILE1 + static_cast<uint32_t>(i));
        if (wxMenuItem* item = m_fileMenu->FindChildItem(id))
            m_fileMenu->Destroy(item);
    }
    const wxString prompt = ResStringPart(ID_FILE_MRU_FILE1, 0);
    if (m_history.GetCount() == 0) {
        // The empty list shows its first item greyed out.
        m_fileMenu->Insert(m_listPosition, WxIdFromCommand(ID_FILE_MRU_FILE1),
                           FromCp1252(m_placeholderLabel), prompt);
        return;
    }
    for (size_t i = 0; i < m_history.GetCount(); ++i) {
        m_fileMenu->Insert(m_listPosition + i,
                           WxIdFromCommand(ID_FILE_MRU_FILE1 + static_cast<uint32_t>(i)),
                           RecentFileLabel(i, m_history.GetHistoryFile(i)), prompt);
    }
}

void CFileCommands::OnFrameClose(wxCloseEvent& event) {
    // An import in progress ends first: its hidden phonebook is the worker's, not one to close
    // or to ask about.
    AbortImport();
    // Every modified phonebook, then every changed text pad, asks whether to save it; Cancel
    // keeps the program running. An end that cannot be refused (SIGTERM) asks nothing.
    if (event.CanVeto() && (!CloseAllDocuments(true) || !CloseTextPadWindows(*m_frame))) {
        event.Veto();
        return;
    }
    event.Skip();
}

} // namespace zorvik
