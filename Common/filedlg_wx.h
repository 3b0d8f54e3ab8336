// The program's file dialogs (open and save), built on wx's generic file control so that they are
// ordinary wx dialogs (SIGTERM cancels them like every other; tests drive them), and the user
// interface's save questions that use them, and its message about a file that cannot be opened,
// read or saved.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxGenericFileCtrl;

namespace zorvik {

// Strings of the file dialogs.
inline constexpr uint32_t kCaptionOpenFile = 61602;
inline constexpr uint32_t kCaptionSaveAs = 61603;
inline constexpr uint32_t kCaptionExportCsv = 61604;
inline constexpr uint32_t kTextReplaceFile = 61605;
inline constexpr uint32_t kTextFileNotFound = 61606;
inline constexpr uint32_t kTextAllPhonebooks = 61607;
inline constexpr uint32_t kTextAllFiles = 61608;
inline constexpr uint32_t kTextCannotOpen = 61609;
inline constexpr uint32_t kTextCannotRead = 61610;
inline constexpr uint32_t kTextCannotSave = 61611;
inline constexpr uint32_t kLabelOk = 61612;
inline constexpr uint32_t kLabelCancel = 61613;
inline constexpr uint32_t kLabelShowHidden = 61614;

class CFileDlg : public wxDialog {
public:
    enum Mode { kOpen, kSave };
    // WILDCARD as wx writes it ("Text (*.txt)|*.txt|..."); INITIAL is a file name or a path
    // (its directory is shown first, else the current directory).
    CFileDlg(wxWindow* parent, const wxString& caption, Mode mode, const wxString& wildcard,
             const wxString& initial);

    wxGenericFileCtrl* FileCtrl() const { return m_files; }
    // Places PANEL (a child of this dialog) between the file list and the buttons.
    void AddPanel(wxWindow* panel);
    // EXT (".vcf") is added to a chosen name without an extension, before the question whether
    // an existing file may be replaced.
    void SetDefaultExtension(const wxString& ext) { m_defaultExt = ext; }
    // The chosen file after OK.
    const wxString& GetPath() const { return m_path; }

private:
    // OK or a file activated: opening needs an existing file, saving over one asks first.
    void Accept();

    Mode m_mode;
    wxGenericFileCtrl* m_files = nullptr;
    wxString m_defaultExt;
    wxString m_path;
};

// A path of the file system as the core holds it (file-name encoding), and back.
std::string CorePath(const wxString& path);
wxString WxPath(const std::string& path);
// PATH (as the core holds it) without its extension, where an export's dialog starts; empty for
// an empty path.
wxString PathWithoutExtension(const std::string& path);

// Runs the open dialog; false on cancel.
bool AskOpenFile(wxWindow* parent, const wxString& wildcard, wxString& path);

} // namespace zorvik
