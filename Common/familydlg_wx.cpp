// The family choice dialog and the wx user interface's ChooseFamily.
#include "Common/familydlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/uiface_wx.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>

namespace zorvik {

CFamilyChoiceDlg::CFamilyChoiceDlg(uint32_t captionId, std::vector<std::string> names)
    : m_captionId(captionId), m_names(std::move(names)) {}

int CFamilyChoiceDlg::Run(wxWindow* parent) {
    // Cleared before the early returns, so a single family is never reported as remembered.
    m_remember = false;
    m_chosen = -1;
    if (m_names.empty())
        return -1;
    if (m_names.size() == 1)
        return 0;
    if (!LoadDialogResource(this, parent, IDD_FAMILY_CHOICE))
        return -1;
    auto* list = dynamic_cast<wxListBox*>(FindWindow(IDC_FAMILY_LIST));
    if (!list)
        return -1;
    list->Clear();
    for (const std::string& name : m_names)
        list->Append(FromCp1252(name));
    list->SetSelection(0);
    SetTitle(ResString(m_captionId));
    // This handler does not skip the event, so wx's own OK handling does not run; Choose must read
    // the controls before it ends the dialog.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Choose(); }, wxID_OK);
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Choose(); });
    return ShowModal() == wxID_OK ? m_chosen : -1;
}

void CFamilyChoiceDlg::Choose() {
    auto* list = dynamic_cast<wxListBox*>(FindWindow(IDC_FAMILY_LIST));
    auto* remember = dynamic_cast<wxCheckBox*>(FindWindow(IDC_FAMILY_REMEMBER));
    // The line number is used as an index into the names, so the list box must keep the order in
    // which they were appended. With no line selected it is -1, which Run's caller sees as a
    // cancel.
    m_chosen = list ? list->GetSelection() : -1;
    m_remember = remember && remember->GetValue();
    EndModal(wxID_OK);
}

int CWxUserInterface::ChooseFamily(uint32_t captionId, const std::vector<std::string>& names,
                                   bool& remember) {
    CFamilyChoiceDlg dlg(captionId, names);
    int chosen = dlg.Run(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // Index 0 is a valid choice, hence the test for >= 0; a cancel clears the caller's flag.
    remember = chosen >= 0 && dlg.Remember();
    return chosen;
}

} // namespace zorvik
