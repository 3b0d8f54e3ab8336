// The main window's print set-up.
#include "Common/printsetup_wx.h"

#include "Common/commands_wx.h"
#include "Common/resource.h"

#include <wx/frame.h>
#include <wx/generic/prntdlgg.h>
#include <wx/paper.h>

#include <langinfo.h>

#include <cstdint>

namespace zorvik {

namespace {

// The paper of LC_PAPER; wx's own choice names none, and its dialog would show no paper.
wxPaperSize LocalePaper() {
    const auto mm = [](nl_item item) {
        return static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo(item)));
    };
    const wxPaperSize paper = wxThePrintPaperDatabase->GetSize(
        wxSize(mm(_NL_PAPER_WIDTH) * 10, mm(_NL_PAPER_HEIGHT) * 10));
    return paper == wxPAPER_NONE ? wxPAPER_A4 : paper;
}

} // namespace

CPrintSetup::CPrintSetup() {
    if (m_page.GetPrintData().GetPaperId() == wxPAPER_NONE) {
        m_page.GetPrintData().SetPaperId(LocalePaper());
        m_page.CalculatePaperSizeFromId();
    }
}

bool CPrintSetup::Run(wxWindow* parent) {
    // wx's generic dialog, not wxPageSetupDialog: under GTK that one runs GTK's own dialog loop,
    // which neither the SIGTERM end nor the window tests can reach.
    wxGenericPageSetupDialog dlg(parent, &m_page);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    m_page = dlg.GetPageSetupDialogData();
    return true;
}

void BindPrintSetupCommand(wxFrame* frame, CPrintSetup& setup) {
    frame->Bind(
        wxEVT_MENU, [frame, &setup](wxCommandEvent&) { setup.Run(frame); },
        WxIdFromCommand(ID_FILE_PRINT_SETUP));
}

} // namespace zorvik
