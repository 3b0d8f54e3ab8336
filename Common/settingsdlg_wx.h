// The settings dialog (dialog 104): the serial port of each family, file passwords, deleting
// without a question and the five preselected families. It reads every setting when it opens;
// OK stores them all, Cancel nothing.
#pragma once

#include "Common/settingsdlg.h"

#include <wx/combobox.h>
#include <wx/dialog.h>

#include <string>
#include <vector>

class wxCheckBox;

namespace zorvik {

class CMainFrame;

// A combo box that lists the serial ports of the machine (made from the dialog resource as the
// subclass "CComPortCombo" of a wxComboBox).
class CComPortCombo : public wxComboBox {
public:
    // Replaces the list with the ports of the device map; false (the list as it was) when the
    // map cannot be read.
    bool Fill();

private:
    wxDECLARE_DYNAMIC_CLASS(CComPortCombo);
};

class CSettingsDlg : public wxDialog {
public:
    bool Create(wxWindow* parent);

    // The registered families' document names, in registration order.
    static std::vector<std::string> FamilyNames();

private:
    void ShowValues(const SettingsDialogValues& values);
    SettingsDialogValues TakeValues() const;
    void OnOk(wxCommandEvent& event);

    std::vector<std::string> m_families;
};

// Binds command 32775 (settings) to FRAME.
void BindSettingsCommand(CMainFrame* frame);

} // namespace zorvik
