// The transfer dialogs, their commands and the wx user interface's RunTransfer.
#include "Comm/transferdlg_wx.h"

#include "Common/commands_wx.h"
#include "Common/msgtarget_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface_wx.h"
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/zorvkdoc.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace zorvik {

namespace {

constexpr uint32_t kCaptionReadTelephone = 61387;

void SetText(wxWindow* dialog, int id, const wxString& text) {
    if (auto* label = dynamic_cast<wxStaticText*>(dialog->FindWindow(id)))
        label->SetLabelText(text);
}

std::string TextOf(const wxWindow* dialog, int id) {
    auto* label = dynamic_cast<wxStaticText*>(dialog->FindWindow(id));
    return label ? ToCp1252(label->GetLabelText()) : std::string();
}

} // namespace

CEnbCommDlg::CEnbCommDlg(bool write, uint32_t dialogId) : m_write(write), m_dialogId(dialogId) {}

CEnbCommDlg::~CEnbCommDlg() {
    // The worker is stopped and joined before the target that forwards its notifications goes.
    m_transfer.reset();
    m_target.reset();
}

int CEnbCommDlg::RunTransfer(CDocument& doc) {
    m_transfer = std::make_unique<CTransfer>(doc, m_write, *this);
    int result = kCommResultFailed;
    if (m_transfer->Prepare() &&
        LoadDialogResource(this, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, m_dialogId)) {
        SetText(this, IDC_TRANSFER_STATUS, FromCp1252(m_statusText));
        InitOwnControls();
        Bind(wxEVT_THREAD, &CEnbCommDlg::OnNotify, this);
        Bind(wxEVT_BUTTON, &CEnbCommDlg::OnCancel, this, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, &CEnbCommDlg::OnClose, this);
        m_target = std::make_unique<CWxMessageTarget>(this, wxID_ANY);
        if (m_target->Id() && m_transfer->Begin(m_target->Id())) {
            ShowModal();
            // A dialog ended from outside (the program being ended) stops the transfer.
            result = m_transfer->Finished() ? m_transfer->Result() : kCommResultStopped;
        }
    }
    m_transfer.reset();
    m_target.reset();
    return result;
}

std::string CEnbCommDlg::StatusText() const {
    return TextOf(this, IDC_TRANSFER_STATUS);
}

std::string CEnbCommDlg::HeadingText() const {
    return TextOf(this, IDC_TRANSFER_HEADING);
}

void CEnbCommDlg::ShowHeading(const std::string& text) {
    SetText(this, IDC_TRANSFER_HEADING, FromCp1252(text));
}

void CEnbCommDlg::ShowStatus(const std::string& text) {
    m_statusText = text;
    SetText(this, IDC_TRANSFER_STATUS, FromCp1252(text));
}

void CEnbCommDlg::Beep() {
    wxBell();
}

void CEnbCommDlg::OnNotify(wxThreadEvent& event) {
    if (m_transfer && m_transfer->OnMessage(static_cast<uint32_t>(event.GetInt())) && IsModal())
        EndModal(wxID_OK);
}

void CEnbCommDlg::OnCancel(wxCommandEvent&) {
    Cancel();
}

void CEnbCommDlg::OnClose(wxCloseEvent& event) {
    // Closing the window is Cancel; the dialog ends when the transfer has.
    if (event.CanVeto())
        event.Veto();
    Cancel();
}

void CEnbCommDlg::Cancel() {
    if ((!m_transfer || m_transfer->Cancel()) && IsModal())
        EndModal(wxID_CANCEL);
}

CEnbReadDlg::CEnbReadDlg() : CEnbCommDlg(false, IDD_TRANSFER_READ) {}

void CEnbReadDlg::InitOwnControls() {
    SetText(this, IDC_TRANSFER_COUNT, "0");
}

void CEnbReadDlg::ShowProgress(uint32_t done, uint32_t) {
    SetText(this, IDC_TRANSFER_COUNT, wxString::Format("%lu", static_cast<unsigned long>(done)));
}

CEnbWriteDlg::CEnbWriteDlg() : CEnbCommDlg(true, IDD_TRANSFER_WRITE) {}

void CEnbWriteDlg::ShowProgress(uint32_t done, uint32_t total) {
    if (auto* bar = dynamic_cast<wxGauge*>(FindWindow(IDC_TRANSFER_PROGRESS))) {
        // The bar needs a range of at least 1 and a position within it.
        const int range = static_cast<int>(std::clamp<uint32_t>(total, 1, INT32_MAX));
        bar->SetRange(range);
        bar->SetValue(static_cast<int>(std::min<uint32_t>(done, static_cast<uint32_t>(range))));
    }
    SetText(this, IDC_TRANSFER_PROGRESS_TEXT, FromCp1252(CTransfer::ProgressText(done, total)));
}

int CWxUserInterface::RunTransfer(CDocument& doc, bool write) {
    if (write) {
        CEnbWriteDlg dlg;
        return dlg.RunTransfer(doc);
    }
    CEnbReadDlg dlg;
    return dlg.RunTransfer(doc);
}

void BindTransferCommands(wxWindow* frame) {
    frame->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            CDocTemplate* tmpl = ChooseTemplate(kCaptionReadTelephone, kPreselectedUpload);
            if (!tmpl)
                return;
            // The new phonebook is shown only when the whole read has succeeded.
            NewDocumentThen(tmpl, [](CDocument& doc) {
                return UserInterface().RunTransfer(doc, false) == kCommResultOk;
            });
        },
        WxIdFromCommand(ID_READ_TELEPHONE));
    frame->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            if (auto* doc = dynamic_cast<CZorvikDoc*>(ActiveDocument()))
                doc->WriteToTelephone();
        },
        WxIdFromCommand(ID_WRITE_TELEPHONE));
    frame->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            event.Enable(dynamic_cast<CZorvikDoc*>(ActiveDocument()) != nullptr);
        },
        WxIdFromCommand(ID_WRITE_TELEPHONE));
}

} // namespace zorvik
