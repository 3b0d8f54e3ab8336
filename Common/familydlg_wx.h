// The family choice (dialog 1545): lists the phonebook families in registration order, Brisca
// first (list box 1012), with a box that asks to remember the choice (1013).
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik {

inline constexpr uint32_t IDD_FAMILY_CHOICE = 1545;
inline constexpr int IDC_FAMILY_LIST = 1012;
inline constexpr int IDC_FAMILY_REMEMBER = 1013;

class CFamilyChoiceDlg : public wxDialog {
public:
    // NAMES are the families' document names; CAPTIONID the caption string.
    CFamilyChoiceDlg(uint32_t captionId, std::vector<std::string> names);

    // No family: -1 without a dialog; one family: that one at once (not remembered); otherwise
    // the dialog runs with the first line selected. Answers the chosen index or -1 (cancel).
    int Run(wxWindow* parent);
    // Whether the remember box was ticked at OK.
    bool Remember() const { return m_remember; }

private:
    // OK or a double-click on a line.
    void Choose();

    uint32_t m_captionId;
    std::vector<std::string> m_names;
    int m_chosen = -1;
    bool m_remember = false;
};

} // namespace zorvik
