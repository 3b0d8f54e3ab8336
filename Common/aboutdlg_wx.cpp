/*
 * Loads two dialogs from resources: a start-up screen that a one-shot timer takes away, and a box
 * with the product version and module report. The start-up screen is loaded, fitted and centred
 * before its timer starts, and each size event centres it again. The box is filled before it is
 * fitted, so that the fit measures real text, and filled again whenever it is shown modally.
 */
#include "Common/aboutdlg_wx.h"

#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/version.h"

#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

namespace zorvik {

wxBEGIN_EVENT_TABLE(CSplashDlg, wxDialog) EVT_TIMER(kSplashTimerId, CSplashDlg::OnTimer)
    EVT_SIZE(CSplashDlg::OnSize) wxEND_EVENT_TABLE()

        int CSplashDlg::DisplayMilliseconds() {
    const char* test = std::getenv("ZORVIK_TEST");
    const char* ms = std::getenv("ZORVIK_SPLASH_MS");
    // The shorter time counts only with ZORVIK_TEST non-empty and a value from 1 to 2999: "250"
    // gives 250, while "0", "abc" (strtol answers 0) and "5000" end at 3000.
    if (test && *test && ms && *ms) {
        long v = std::strtol(ms, nullptr, 10);
        if (v > 0 && v < 3000)
            return static_cast<int>(v);
    }
    return 3000;
}

bool CSplashDlg::Create(wxWindow* parent) {
    if (!LoadDialogResource(this, parent, IDD_SPLASH))
        return false;
    Fit();
    MoveToScreenCentre();
    m_timer.SetOwner(this, kSplashTimerId);
    m_timer.StartOnce(DisplayMilliseconds());
    return true;
}

void CSplashDlg::MoveToScreenCentre() {
    // Screen size minus own size, halved; the size stays as it is.
    wxRect screen = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
    wxSize own = GetSize();
    // The display's origin is added because it need not be 0,0. On a 1920 x 1080 display at 0,0 a
    // 400 x 300 window goes to 760,390.
    Move(screen.x + (screen.width - own.x) / 2, screen.y + (screen.height - own.y) / 2);
}

// The window system may settle the size only when the screen is shown; it stays centred.
void CSplashDlg::OnSize(wxSizeEvent& event) {
    MoveToScreenCentre();
    event.Skip();
}

void CSplashDlg::OnTimer(wxTimerEvent&) {
    // EndModal is valid only inside a modal loop; a modeless screen is just hidden, which leaves
    // its destruction to the owner.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

bool CAboutDlg::Create(wxWindow* parent) {
    if (!LoadDialogResource(this, parent, IDD_ABOUTBOX))
        return false;
    FillControls();
    Fit();
    return true;
}

void CAboutDlg::FillControls() {
    uint16_t major = 0, minor = 0, release = 0;
    if (auto* version = dynamic_cast<wxStaticText*>(FindWindow(IDC_ABOUT_VERSION))) {
        wxString text;
        if (GetProductVersion(nullptr, major, minor, release))
            text.Printf("%lu.%lu.%lu", static_cast<unsigned long>(major),
                        static_cast<unsigned long>(minor), static_cast<unsigned long>(release));
        version->SetLabel(text);
    }
    if (auto* modules = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_ABOUT_MODULES))) {
        std::string report;
        BuildModuleReport(report);
        wxString text = FromCp1252(report);
        // The control's line break is a bare "\n". ChangeValue, unlike SetValue, raises no text
        // event.
        text.Replace("\r\n", "\n");
        modules->ChangeValue(text);
    }
}

int CAboutDlg::ShowModal() {
    FillControls();
    Layout();
    return wxDialog::ShowModal();
}

} // namespace zorvik
