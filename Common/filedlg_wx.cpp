// The file dialogs and the user interface's save dialogs.
#include "Common/filedlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/uiface_wx.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filectrl.h>
#include <wx/filename.h>
#include <wx/generic/filectrlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstring>

namespace zorvik {

namespace {

// TEXTID with "%s" replaced by PATH, asked as a question with BUTTONS; true for Yes or OK.
bool AskAboutFile(uint32_t textId, const wxString& path, unsigned buttons) {
    // The answer is true for IDYES or IDOK alone, so No and any other result count as a refusal. A
    // caller that passes MB_OK only informs the user and can ignore the result.
    wxString text = ResString(textId);
    text.Replace("%s", path);
    // The box takes CP1252; a name without a CP1252 form shows '?' in its place.
    int answer = UserInterface().MessageBox("", ToCp1252(text), buttons | MB_ICONEXCLAMATION);
    return answer == IDYES || answer == IDOK;
}

} // namespace

// The bytes are copied into the string at once, because the buffer fn_str() may return lives only
// until the end of this statement.
std::string CorePath(const wxString& path) {
    return std::string(path.fn_str());
}

// The inverse of CorePath. The name must be decoded with wxConvFileName; another conversion could
// yield a name that no longer matches the file on disk.
wxString WxPath(const std::string& path) {
    return wxString(path.c_str(), *wxConvFileName);
}

wxString PathWithoutExtension(const std::string& path) {
    if (path.empty())
        return wxString();
    wxFileName name(WxPath(path));
    // Only the last extension goes: "/a/list.old.vcf" becomes "/a/list.old".
    name.ClearExt();
    return name.GetFullPath();
}

CFileDlg::CFileDlg(wxWindow* parent, const wxString& caption, Mode mode, const wxString& wildcard,
                   const wxString& initial)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(640, 440),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_mode(mode) {
    wxFileName start(initial);
    wxString dir = start.GetPath();
    // A bare file name has no directory part and a stored path may name a directory that is gone;
    // both start in the current directory.
    if (dir.empty() || !wxFileName::DirExists(dir))
        dir = wxGetCwd();
    m_files = new wxGenericFileCtrl(this, wxID_ANY, dir, start.GetFullName(), wildcard,
                                    mode == kSave ? wxFC_SAVE : wxFC_OPEN);
    // The control's own box and the buttons take their labels from the language file.
    for (wxWindow* child : m_files->GetChildren()) {
        if (auto* box = dynamic_cast<wxCheckBox*>(child))
            box->SetLabel(ResString(kLabelShowHidden));
    }
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, ResString(kLabelOk));
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, ResString(kLabelCancel)));
    buttons->Realize();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_files, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    // The handler does not skip the event, so wxDialog's own OK handling does not run and the
    // dialog stays open until Accept ends it.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
    m_files->Bind(wxEVT_FILECTRL_FILEACTIVATED, [this](wxFileCtrlEvent&) { Accept(); });
}

void CFileDlg::AddPanel(wxWindow* panel) {
    // Index 0 is the file list and index 1 the button row, which moves down to 2.
    GetSizer()->Insert(1, panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // Room for the panel's best size and a file list of a usable height.
    GetSizer()->SetSizeHints(this);
    // SetSizeHints has just fitted the window to its minimum, so it is enlarged again: a minimum
    // of 500 x 300 gives 640 x 540.
    SetSize(wxSize(std::max(GetMinSize().x, 640), GetMinSize().y + 240));
}

void CFileDlg::Accept() {
    wxString path = m_files->GetPath();
    // With no name, or with a directory, OK does nothing and the dialog stays open.
    if (m_files->GetFilename().empty() || wxFileName::DirExists(path))
        return;
    // The extension carries its own dot: with ".vcf", "list" becomes "list.vcf" while "list.txt"
    // stays. It comes before the checks below so that they test the final name.
    if (!m_defaultExt.empty() && !wxFileName(path).HasExt())
        path += m_defaultExt;
    if (m_mode == kOpen && !wxFileName::Exists(path)) {
        AskAboutFile(kTextFileNotFound, path, MB_OK);
        return;
    }
    // Any answer but Yes returns to the open dialog, where another name can be chosen.
    if (m_mode == kSave && wxFileName::Exists(path) &&
        !AskAboutFile(kTextReplaceFile, path, MB_YESNO))
        return;
    // Set only on acceptance, so GetPath() is empty after a cancel.
    m_path = path;
    EndModal(wxID_OK);
}

bool AskOpenFile(wxWindow* parent, const wxString& wildcard, wxString& path) {
    CFileDlg dlg(parent, ResString(kCaptionOpenFile), CFileDlg::kOpen, wildcard, wxString());
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // A cancel returns earlier and leaves the caller's PATH as it was.
    path = dlg.GetPath();
    return true;
}

void CWxUserInterface::ReportFileFailure(FileFailure what, const std::string& path, int sysError) {
    // Every value other than open and read gets the save message.
    const uint32_t textId = what == FileFailure::open   ? kTextCannotOpen
                            : what == FileFailure::read ? kTextCannotRead
                                                        : kTextCannotSave;
    wxString text = ResString(textId);
    text.Replace("%s", WxPath(path));
    // SYSERROR is an errno value; 0 means no system reason is known and adds no second line.
    if (sysError)
        text += "\n" + wxString(std::strerror(sysError));
    MessageBox("", ToCp1252(text), MB_OK | MB_ICONEXCLAMATION);
}

bool CWxUserInterface::AskSaveFile(const std::string& initialName, std::string& chosenPath) {
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // No default extension is set here, so a name typed without one is returned unchanged.
    CFileDlg dlg(owner, ResString(kCaptionExportCsv), CFileDlg::kSave, wxString("*"),
                 WxPath(initialName));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    chosenPath = CorePath(dlg.GetPath());
    return true;
}

bool CWxUserInterface::AskSaveDocumentFile(const std::string& initialName,
                                           const std::string& filterName,
                                           const std::string& filterExt, std::string& chosenPath) {
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxString wildcard;
    // A wildcard is made of pairs of label and pattern, so a filter lacking either half is left
    // out. "Name" and ".ext" give "Name|*.ext|", and the entry for all files follows as the last
    // pair.
    if (!filterName.empty() && !filterExt.empty())
        wildcard = FromCp1252(filterName) + "|*" + FromCp1252(filterExt) + "|";
    wildcard += ResString(kTextAllFiles) + "|*";
    CFileDlg dlg(owner, ResString(kCaptionSaveAs), CFileDlg::kSave, wildcard, WxPath(initialName));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    chosenPath = CorePath(dlg.GetPath());
    return true;
}

} // namespace zorvik
