// The print set-up of the main window (command 57606): wx's paper set-up dialog (paper size,
// orientation, margins) over the one print choice the application keeps for the run, each
// opening starting from the last choice. The program prints nothing itself; the choice is there
// for a print.
#pragma once

#include <wx/cmndata.h>

class wxFrame;
class wxWindow;

namespace zorvik {

class CPrintSetup {
public:
    // wx's default choice (the default printer, portrait, no margins) on the paper of the
    // user's locale (LC_PAPER), A4 when the locale names none that wx knows.
    CPrintSetup();

    // The kept choice: the print data (printer, paper, orientation) and the margins.
    const wxPageSetupDialogData& PageData() const { return m_page; }
    const wxPrintData& Data() const { return m_page.GetPrintData(); }

    // Shows the set-up dialog over PARENT with the kept choice; OK keeps the dialog's choice,
    // Cancel (or an end by SIGTERM) the old one. True on OK.
    bool Run(wxWindow* parent);

private:
    wxPageSetupDialogData m_page;
};

// Binds command 57606 of FRAME to SETUP, which outlives FRAME.
void BindPrintSetupCommand(wxFrame* frame, CPrintSetup& setup);

} // namespace zorvik
