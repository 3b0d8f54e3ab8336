#include "Common/uiface_wx.h"

#include "Common/confirmdlg_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/usercmds_wx.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
// The generic box needs the declarations of wx/msgdlg.h first.
#include <wx/generic/msgdlgg.h>

#include <wx/thread.h>
#include <wx/utils.h>

#include <future>
#include <memory>

namespace zorvik {

// Buttons and icon are separate fields of the style, so each is masked and translated alone:
// MB_YESNO | MB_ICONQUESTION is 0x24 and splits into 0x04 and 0x20. Unknown buttons become a lone
// OK, unknown icons none.
long WxMessageBoxStyle(unsigned style) {
    long wx = 0;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        wx = wxOK | wxCANCEL;
        break;
    case MB_YESNOCANCEL:
        wx = wxYES_NO | wxCANCEL;
        break;
    case MB_YESNO:
        wx = wxYES_NO;
        break;
    default:
        wx = wxOK;
        break;
    }
    switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
        wx |= wxICON_ERROR;
        break;
    case MB_ICONQUESTION:
        wx |= wxICON_QUESTION;
        break;
    case MB_ICONEXCLAMATION:
        wx |= wxICON_WARNING;
        break;
    case MB_ICONINFORMATION:
        wx |= wxICON_INFORMATION;
        break;
    default:
        break;
    }
    return wx;
}

int MessageBoxResultFromWx(int wxResult, unsigned style) {
    switch (wxResult) {
    case wxID_OK:
        return IDOK;
    case wxID_YES:
        return IDYES;
    case wxID_NO:
        return IDNO;
    case wxID_CANCEL:
        // wx can report a cancel for a box that has no Cancel button. Only the two styles with one
        // may answer IDCANCEL; MB_YESNO then gives IDNO and MB_OK gives IDOK.
        if ((style & MB_TYPEMASK) == MB_OKCANCEL || (style & MB_TYPEMASK) == MB_YESNOCANCEL)
            return IDCANCEL;
        return DefaultMessageBoxAnswer(style);
    default:
        return DefaultMessageBoxAnswer(style);
    }
}

int CWxUserInterface::MessageBox(const std::string& caption, const std::string& text,
                                 unsigned style) {
    if (wxIsMainThread())
        return ShowMessageBox(caption, text, style);
    if (!wxTheApp)
        return DefaultMessageBoxAnswer(style);
    // A box that only informs is shown by the main thread's event loop without this thread
    // waiting for it: the main thread may be waiting for this thread to end (a channel's
    // tear-down), and the only answer such a box has is OK.
    if ((style & MB_TYPEMASK) == MB_OK) {
        wxTheApp->CallAfter([this, caption, text, style] { ShowMessageBox(caption, text, style); });
        return IDOK;
    }
    // A question is shown by the main thread's event loop; this thread waits for the answer.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    wxTheApp->CallAfter([this, answer, caption, text, style] {
        answer->set_value(ShowMessageBox(caption, text, style));
    });
    return result.get();
}

int CWxUserInterface::ShowMessageBox(const std::string& caption, const std::string& text,
                                     unsigned style) {
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxString title = caption.empty() ? ResString(IDR_MAINFRAME) : FromCp1252(caption);
    if (title.empty())
        title = "ZorvikE";
    // The generic box is an ordinary wx dialog, so that SIGTERM can end it like every other.
    wxGenericMessageDialog box(owner, FromCp1252(text), title, WxMessageBoxStyle(style));
    return MessageBoxResultFromWx(box.ShowModal(), style);
}

int CWxUserInterface::AskConfirmation(uint32_t captionId, uint32_t textId, bool& doNotAsk) {
    return RunConfirmDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, captionId, textId,
                            doNotAsk);
}

bool CWxUserInterface::RunLogin() {
    return zorvik::RunLogin(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

bool CWxUserInterface::AskPassword(const std::string& userName, std::string& password) {
    // Asked in the middle of an import that shows the wait cursor: the dialog has the normal one.
    wxBusyCursorSuspender normalCursor;
    return AskOwnerPassword(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, userName, password);
}

} // namespace zorvik
