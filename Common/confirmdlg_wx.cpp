// The confirmation dialog.
#include "Common/confirmdlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/uiface.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace zorvik {

bool CConfirmDlg::Create(wxWindow* parent, const wxString& caption, const wxString& text) {
    if (!LoadDialogResource(this, parent, IDD_CONFIRM))
        return false;
    auto* question = dynamic_cast<wxStaticText*>(FindWindow(IDC_CONFIRM_TEXT));
    auto* box = dynamic_cast<wxCheckBox*>(FindWindow(IDC_CONFIRM_DONT_ASK));
    // Both controls are required: without the text there is no question, and without the box no
    // way to switch it off.
    if (!question || !box)
        return false;
    SetTitle(caption);
    question->SetLabel(text);
    box->SetValue(false);
    // Fitted only after the label is set, because the question's length decides the size.
    GetSizer()->Fit(this);
    return true;
}

bool CConfirmDlg::DoNotAsk() const {
    auto* box = dynamic_cast<wxCheckBox*>(FindWindow(IDC_CONFIRM_DONT_ASK));
    return box && box->GetValue();
}

int RunConfirmDialog(wxWindow* parent, uint32_t captionId, uint32_t textId, bool& doNotAsk) {
    // Cleared first, so that a failed or cancelled dialog leaves false even if the box was ticked.
    doNotAsk = false;
    CConfirmDlg dlg;
    if (!dlg.Create(parent, ResString(captionId), ResString(textId)))
        return IDCANCEL;
    if (dlg.ShowModal() != wxID_OK)
        return IDCANCEL;
    doNotAsk = dlg.DoNotAsk();
    return IDOK;
}

} // namespace zorvik
