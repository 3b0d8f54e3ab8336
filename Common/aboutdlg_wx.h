// The start-up screen (dialog 108) and the About dialog (dialog 100) of the main window.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

namespace zorvik {

// Shown modally while the main window is made; ends itself after 3000 ms. Centred on the screen
// without changing its size.
class CSplashDlg : public wxDialog {
public:
    // Loads dialog 108, centres it and starts the timer; false when the dialog cannot be loaded.
    bool Create(wxWindow* parent);
    // How long the screen stays: 3000 ms; tests (ZORVIK_TEST set) may shorten it with
    // ZORVIK_SPLASH_MS.
    static int DisplayMilliseconds();

private:
    void MoveToScreenCentre();
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxTimer m_timer;
    wxDECLARE_EVENT_TABLE();
};

// Shows the product version (control 1063) and the module version report (control 8000). One
// instance serves the whole run; it is filled each time it opens.
class CAboutDlg : public wxDialog {
public:
    bool Create(wxWindow* parent);
    // Writes the version and the report into the controls.
    void FillControls();
    int ShowModal() override;
};

} // namespace zorvik
