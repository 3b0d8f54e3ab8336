// The dial-number conversion controls and dialog 105.
#include "ImportExport/dialconvdlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/settings.h"
#include "ImportExport/dialnumber.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace zorvik {

namespace {

// Edit ids and their settings, in the order of ConvertDialNumber's parameters.
struct DialField {
    int id;
    // Points to the global pointer, not to the setting: the table is a compile-time constant,
    // while the setting object is looked up at each use and may be null.
    CSetting** setting;
};
// Row i belongs to m_edits[i] and to the i-th value passed on by Convert, so the rows must not be
// reordered alone.
constexpr DialField kDialFields[6] = {
    {IDC_DIAL_COUNTRY_CODE, &g_setDialConvCountryCode},
    {IDC_DIAL_AREA_CODE, &g_setDialConvAreaCode},
    {IDC_DIAL_SUBSCR_NUM, &g_setDialConvSubscrNum},
    {IDC_DIAL_PBX_OUT, &g_setDialConvPbxOut},
    {IDC_DIAL_INTL_PREFIX, &g_setDialConvIntlPrefix},
    {IDC_DIAL_NATL_PREFIX, &g_setDialConvNatlPrefix},
};

} // namespace

// Must have returned true before any other method is called, because they use the box and the
// edits without testing for null.
bool CDialConvControls::Attach(wxWindow* window) {
    m_active = dynamic_cast<wxCheckBox*>(window->FindWindow(IDC_DIAL_ACTIVE));
    bool all = m_active != nullptr;
    for (size_t i = 0; i < 6; ++i) {
        m_edits[i] = dynamic_cast<wxTextCtrl*>(window->FindWindow(kDialFields[i].id));
        all = all && m_edits[i];
    }
    // Bound only when nothing is missing, as UpdateEdits touches all six edits. The handler keeps
    // this pointer, so the object has to live as long as the box can send events.
    if (all)
        m_active->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
            UpdateEdits();
            e.Skip();
        });
    return all;
}

void CDialConvControls::LoadSettings() {
    m_active->SetValue(g_setDialConvActive && g_setDialConvActive->ReadNumber() != 0);
    for (size_t i = 0; i < 6; ++i) {
        CSetting* s = *kDialFields[i].setting;
        // ChangeValue sends no wxEVT_TEXT, unlike SetValue on a text control, so loading does not
        // set off the sample conversion.
        m_edits[i]->ChangeValue(s ? FromCp1252(s->ReadText()) : wxString());
    }
    // Setting the box from code sends no event either, so the edits are updated by hand.
    UpdateEdits();
}

void CDialConvControls::StoreSettings() const {
    if (g_setDialConvActive)
        g_setDialConvActive->WriteNumber(Active() ? 1 : 0);
    // Text left in the edits is dropped here, and the six values stored earlier survive for the
    // next time the box is ticked.
    if (!Active())
        return;
    for (size_t i = 0; i < 6; ++i) {
        if (CSetting* s = *kDialFields[i].setting)
            s->WriteText(ToCp1252(m_edits[i]->GetValue()));
    }
}

void CDialConvControls::Enable(bool enable) {
    // Remembered so that a later tick or LoadSettings cannot switch the edits on again while the
    // whole group is off.
    m_enabled = enable;
    m_active->Enable(enable);
    UpdateEdits();
}

bool CDialConvControls::Active() const {
    return m_active->GetValue();
}

int8_t CDialConvControls::Convert(const std::string& number, std::string& out) const {
    std::string v[6];
    // Reads what the edits show now, stored or not, and regardless of the box.
    for (size_t i = 0; i < 6; ++i)
        v[i] = ToCp1252(m_edits[i]->GetValue());
    return ConvertDialNumber(number, v[0], v[1], v[2], v[3], v[4], v[5], out);
}

void CDialConvControls::UpdateEdits() {
    for (wxTextCtrl* edit : m_edits)
        edit->Enable(m_enabled && Active());
}

bool CDialConvDlg::Create(wxWindow* parent) {
    // The controls exist only after the resource is loaded, so the order of the two calls matters.
    if (!LoadDialogResource(this, parent, IDD_DIAL_CONVERSION) || !m_controls.Attach(this))
        return false;
    m_sample = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_DIAL_SAMPLE));
    m_result = dynamic_cast<wxStaticText*>(FindWindow(IDC_DIAL_SAMPLE_RESULT));
    if (!m_sample || !m_result)
        return false;
    m_controls.LoadSettings();
    // Every change of the sample or of a value converts the sample again.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        UpdateSample();
        e.Skip();
    });
    // No event has come in yet, so the result label gets its first text here.
    UpdateSample();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Stores before the dialog closes; leaving it any other way than OK writes nothing.
            m_controls.StoreSettings();
            EndModal(wxID_OK);
        },
        wxID_OK);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    return true;
}

void CDialConvDlg::UpdateSample() {
    const std::string sample = ToCp1252(m_sample->GetValue());
    std::string out;
    wxString shown;
    // An empty sample clears the label instead of showing an error.
    if (!sample.empty()) {
        switch (m_controls.Convert(sample, out)) {
        case kDialConverted:
            shown = FromCp1252(out);
            break;
        case kDialBadLocalPart:
            shown = ResString(IDS_DIAL_SAMPLE_BAD_CHARACTER);
            break;
        default:
            shown = ResString(IDS_DIAL_SAMPLE_NOT_CANONICAL);
            break;
        }
    }
    m_result->SetLabel(shown);
}

void RunDialConvDialog(wxWindow* parent) {
    CDialConvDlg dlg;
    if (dlg.Create(parent))
        dlg.ShowModal();
}

} // namespace zorvik
