// The confirmation dialog (156): a question, OK / Cancel and a box "do not ask this again". The
// program's user interface runs it for CUserInterface::AskConfirmation (see Common/confirm.h).
#pragma once

#include <wx/dialog.h>

#include <cstdint>

namespace zorvik {

inline constexpr uint32_t IDD_CONFIRM = 156;
inline constexpr int IDC_CONFIRM_TEXT = 1018;
inline constexpr int IDC_CONFIRM_DONT_ASK = 1102;

class CConfirmDlg : public wxDialog {
public:
    // Makes the window with CAPTION and TEXT and the box unticked; false on failure.
    bool Create(wxWindow* parent, const wxString& caption, const wxString& text);
    // The state of the do-not-ask box.
    bool DoNotAsk() const;
};

// Runs the dialog with the strings CAPTIONID and TEXTID: IDOK or IDCANCEL (also when it cannot
// be made), DONOTASK the box's state on OK.
int RunConfirmDialog(wxWindow* parent, uint32_t captionId, uint32_t textId, bool& doNotAsk);

} // namespace zorvik
