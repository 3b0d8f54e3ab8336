// The dial-number conversion settings in a window: the check box 1018 (dialConvActive) and the
// six edits of the own country code, area code, exchange base number, outside-line access and
// the international and national prefixes, enabled only while the box is ticked. They sit in
// dialog 105 (opened from the contact folder dialog) and in the text file dialog's panel. Dialog
// 105 also converts a sample number with the values being edited, so that the user sees their
// effect before storing them.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace zorvik {

inline constexpr uint32_t IDD_DIAL_CONVERSION = 105;
inline constexpr int IDC_DIAL_ACTIVE = 1018;
inline constexpr int IDC_DIAL_NATL_PREFIX = 1022;
inline constexpr int IDC_DIAL_INTL_PREFIX = 1023;
inline constexpr int IDC_DIAL_COUNTRY_CODE = 1024;
inline constexpr int IDC_DIAL_SUBSCR_NUM = 1025;
inline constexpr int IDC_DIAL_AREA_CODE = 1026;
inline constexpr int IDC_DIAL_PBX_OUT = 1027;
// Dialog 105's sample: a number as written in a contact, and what the telephone dials for it.
inline constexpr int IDC_DIAL_SAMPLE = 1120;
inline constexpr int IDC_DIAL_SAMPLE_RESULT = 1121;
// Shown for a sample that is not in international form, or holds a character not allowed.
inline constexpr uint32_t IDS_DIAL_SAMPLE_NOT_CANONICAL = 61617;
inline constexpr uint32_t IDS_DIAL_SAMPLE_BAD_CHARACTER = 61618;

// The conversion controls found in a window by their ids.
class CDialConvControls {
public:
    // Finds the controls among WINDOW's children; false when one is missing.
    bool Attach(wxWindow* window);
    // The check box and the edits from the settings, the edits enabled with the box.
    void LoadSettings();
    // dialConvActive from the box; the six values from the edits only while it is ticked.
    void StoreSettings() const;
    // Enables the controls (ENABLE false: all of them off, as in the text export's dialog).
    void Enable(bool enable);
    bool Active() const;
    // ConvertDialNumber of NUMBER with the values of the edits.
    int8_t Convert(const std::string& number, std::string& out) const;
    wxCheckBox* ActiveBox() const { return m_active; }

private:
    void UpdateEdits();

    wxCheckBox* m_active = nullptr;
    // In the order ConvertDialNumber takes them: country code, area code, base number,
    // outside-line access, international and national prefixes.
    wxTextCtrl* m_edits[6] = {};
    bool m_enabled = true;
};

// Dialog 105.
class CDialConvDlg : public wxDialog {
public:
    // Loads the dialog and shows the settings; false when it cannot be loaded.
    bool Create(wxWindow* parent);
    const CDialConvControls& Controls() const { return m_controls; }

private:
    void UpdateSample();

    CDialConvControls m_controls;
    wxTextCtrl* m_sample = nullptr;
    wxStaticText* m_result = nullptr;
};

// Runs dialog 105 over PARENT; OK stores the settings. (The contact folder dialog's button 1030.)
void RunDialConvDialog(wxWindow* parent);

} // namespace zorvik
