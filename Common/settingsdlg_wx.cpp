/*
 * Moves the stored settings into the controls of a resource-made dialog and takes them back on OK.
 * Create loads the resource, checks that the controls it needs are there, fills the lists and then
 * has ShowValues set the stored values; OnOk gathers the controls with TakeValues and hands the
 * result to WriteDialogSettings. m_families links both ends: a row's selected index counts into
 * that list, so it must stay as it was when the boxes were filled.
 */
#include "Common/settingsdlg_wx.h"

#include "Common/commands_wx.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "DocVwIF/famdoc.h"

#include <wx/checkbox.h>

namespace zorvik {

wxIMPLEMENT_DYNAMIC_CLASS(CComPortCombo, wxComboBox);

namespace {

// Null both when no child has the id and when the child is of another class, so one test in Create
// covers the two cases.
template <class T> T* Control(const wxWindow* dialog, uint32_t id) {
    return dynamic_cast<T*>(dialog->FindWindow(static_cast<int>(id)));
}

} // namespace

bool CComPortCombo::Fill() {
    std::vector<std::string> names;
    if (!ReadSerialPortNames(names))
        return false;
    Clear();
    for (const std::string& name : names)
        Append(FromCp1252(name));
    return true;
}

std::vector<std::string> CSettingsDlg::FamilyNames() {
    std::vector<std::string> names;
    CDocManager* manager = AppDocManager();
    if (!manager)
        return names;
    std::string name;
    for (size_t i = 0; i < manager->GetTemplateCount(); ++i) {
        // A template without a document name is left out, so an index into the result need not be
        // the template's index: if the second of three templates has none, the third gets index 1.
        if (manager->GetTemplate(i)->GetDocString(name, CDocTemplate::docName))
            names.push_back(name);
    }
    return names;
}

bool CSettingsDlg::Create(wxWindow* parent) {
    if (!LoadDialogResource(this, parent, IDD_SETTINGS))
        return false;
    auto* lumetra = Control<CComPortCombo>(this, IDC_SET_LUMETRA_PORT);
    auto* brisca = Control<CComPortCombo>(this, IDC_SET_BRISCA_PORT);
    // ShowValues and TakeValues use the controls without testing for null. A control added there
    // needs its check here as well.
    if (!lumetra || !brisca || !Control<wxCheckBox>(this, IDC_SET_FILE_PASSWORDS) ||
        !Control<wxCheckBox>(this, IDC_SET_DELETE_WITHOUT_QUERY))
        return false;
    for (const PreselectionRow& row : PreselectionRows()) {
        if (!Control<wxCheckBox>(this, row.checkId) || !Control<wxComboBox>(this, row.comboId))
            return false;
    }
    // The port boxes list the machine's ports; their texts come from the settings even when the
    // list cannot be had.
    lumetra->Fill();
    brisca->Fill();
    // Kept until OK, because TakeValues returns only indices and WriteDialogSettings needs the
    // same list to turn them back into names.
    m_families = FamilyNames();
    for (const PreselectionRow& row : PreselectionRows()) {
        auto* combo = Control<wxComboBox>(this, row.comboId);
        combo->Clear();
        for (const std::string& name : m_families)
            combo->Append(FromCp1252(name));
    }
    // Comes after the lists are filled: SetSelection needs its entry to exist, and clearing a box
    // later would lose what was set.
    ShowValues(ReadDialogSettings(m_families));
    // OnOk does not skip the event, so it has to end the dialog itself. Cancel stays with
    // wxDialog's own handling, which writes nothing.
    Bind(wxEVT_BUTTON, &CSettingsDlg::OnOk, this, wxID_OK);
    Fit();
    CentreOnParent();
    return true;
}

void CSettingsDlg::ShowValues(const SettingsDialogValues& values) {
    Control<wxComboBox>(this, IDC_SET_LUMETRA_PORT)->SetValue(FromCp1252(values.lumetraPort));
    Control<wxComboBox>(this, IDC_SET_BRISCA_PORT)->SetValue(FromCp1252(values.briscaPort));
    Control<wxCheckBox>(this, IDC_SET_FILE_PASSWORDS)->SetValue(values.filePasswords);
    const auto& rows = PreselectionRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        Control<wxCheckBox>(this, rows[i].checkId)->SetValue(values.rows[i].ticked);
        // Without any family the index is -1 and the box has no entry to select.
        if (values.rows[i].selected >= 0)
            Control<wxComboBox>(this, rows[i].comboId)->SetSelection(values.rows[i].selected);
    }
    Control<wxCheckBox>(this, IDC_SET_DELETE_WITHOUT_QUERY)->SetValue(values.deleteWithoutQuery);
}

SettingsDialogValues CSettingsDlg::TakeValues() const {
    SettingsDialogValues values;
    values.lumetraPort = ToCp1252(Control<wxComboBox>(this, IDC_SET_LUMETRA_PORT)->GetValue());
    values.briscaPort = ToCp1252(Control<wxComboBox>(this, IDC_SET_BRISCA_PORT)->GetValue());
    values.filePasswords = Control<wxCheckBox>(this, IDC_SET_FILE_PASSWORDS)->GetValue();
    const auto& rows = PreselectionRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        values.rows[i].ticked = Control<wxCheckBox>(this, rows[i].checkId)->GetValue();
        // GetSelection gives wxNOT_FOUND, which is -1, when nothing is selected; that is also the
        // value Row uses for none.
        values.rows[i].selected = Control<wxComboBox>(this, rows[i].comboId)->GetSelection();
    }
    values.deleteWithoutQuery = Control<wxCheckBox>(this, IDC_SET_DELETE_WITHOUT_QUERY)->GetValue();
    return values;
}

void CSettingsDlg::OnOk(wxCommandEvent&) {
    WriteDialogSettings(TakeValues(), m_families);
    EndModal(wxID_OK);
}

void BindSettingsCommand(CMainFrame* frame) {
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent&) {
            // A new dialog for each command, so each opening reads the current settings. The
            // result of ShowModal is not needed, as OnOk has stored the values by then.
            CSettingsDlg dlg;
            if (dlg.Create(frame))
                dlg.ShowModal();
        },
        WxIdFromCommand(ID_SETTINGS));
}

} // namespace zorvik
