// The Plainvox export's file dialog.
#include "ImportExport/plainvoxdlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/settings.h"

#include <wx/choice.h>
#include <wx/panel.h>

namespace zorvik {

CPlainvoxFileDlg::CPlainvoxFileDlg(wxWindow* parent, const wxString& initial)
    : CFileDlg(parent, ResString(IDS_PLAINVOX_CAPTION), kSave,
               ResString(61354) + "|*.csv|" + ResString(61359) + "|*", initial) {
    auto* panel = new wxPanel;
    if (!LoadPanelResource(panel, this, IDD_PLAINVOX_PANEL)) {
        // The panel has not been added to the dialog yet, so it is deleted here. m_language stays
        // null, which IsReady reports.
        delete panel;
        return;
    }
    auto* language = dynamic_cast<wxChoice*>(panel->FindWindow(IDC_PLAINVOX_LANGUAGE));
    if (!language)
        return;
    language->Append(ResString(IDS_PLAINVOX_GERMAN));
    language->Append(ResString(IDS_PLAINVOX_ENGLISH));
    // Laid out once the box knows its entries.
    AddPanel(panel);
    // Without the setting German is preselected. The index relies on the order of the two Append
    // calls: 0 German, 1 English.
    m_english = g_setPlainvoxExportEnglish && g_setPlainvoxExportEnglish->ReadNumber() != 0;
    language->SetSelection(m_english ? 1 : 0);
    // SetSelection sends no event, so m_english is set above and followed here only for the user's
    // choices.
    language->Bind(wxEVT_CHOICE, [this, language](wxCommandEvent&) {
        m_english = language->GetSelection() == 1;
    });
    // Set last, so that IsReady is true only after the whole setup.
    m_language = language;
}

} // namespace zorvik
