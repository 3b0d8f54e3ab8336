// The transfer dialogs: the modal windows in which a phonebook is read out of a telephone
// (dialog 146, the number of entries received in 1083) or written into one (dialog 147, the
// progress bar 1084 and its text 1101). Both show the heading (1082) and the status (1081) that
// the worker reports, stop the worker on Cancel, and keep a failure's text until the user closes
// them. The transfer itself is CTransfer's; the worker's notifications arrive through a message
// target as events, so the window stays responsive and repaints while the transfer runs.
#pragma once

#include "Comm/transfer.h"

#include <wx/dialog.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zorvik {

class CWxMessageTarget;

inline constexpr uint32_t IDD_TRANSFER_READ = 146;
inline constexpr uint32_t IDD_TRANSFER_WRITE = 147;
inline constexpr int IDC_TRANSFER_STATUS = 1081;
inline constexpr int IDC_TRANSFER_HEADING = 1082;
inline constexpr int IDC_TRANSFER_COUNT = 1083;
inline constexpr int IDC_TRANSFER_PROGRESS = 1084;
inline constexpr int IDC_TRANSFER_PROGRESS_TEXT = 1101;

class CEnbCommDlg : public wxDialog, public CTransferView {
public:
    ~CEnbCommDlg() override;

    // Transfers DOC in this dialog, run modally; the result: 0 success, -1 stopped by the user,
    // -10 failure (a document of neither family returns at once, without a window), -11 ended
    // by the telephone, -12 a telephone of the other family.
    int RunTransfer(CDocument& doc);

    // While the dialog runs: whether the worker has reported the end.
    bool Finished() const { return m_transfer && m_transfer->Finished(); }
    // The texts shown now (CP1252).
    std::string StatusText() const;
    std::string HeadingText() const;

    void ShowHeading(const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void Beep() override;

protected:
    CEnbCommDlg(bool write, uint32_t dialogId);
    // The dialog's own controls at the start.
    virtual void InitOwnControls() {}

private:
    void OnNotify(wxThreadEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void Cancel();

    bool m_write;
    uint32_t m_dialogId;
    // The status text chosen before the window exists, shown when it is made.
    std::string m_statusText;
    std::unique_ptr<CTransfer> m_transfer;
    std::unique_ptr<CWxMessageTarget> m_target;
};

// Telephone to document: the number of entries received.
class CEnbReadDlg : public CEnbCommDlg {
public:
    CEnbReadDlg();
    void ShowProgress(uint32_t done, uint32_t total) override;

protected:
    void InitOwnControls() override;
};

// Document to telephone: the progress bar and "DONE of TOTAL".
class CEnbWriteDlg : public CEnbCommDlg {
public:
    CEnbWriteDlg();
    void ShowProgress(uint32_t done, uint32_t total) override;
};

// The commands of the main window that move phonebooks between the program and a telephone:
// reading a telephone into a new phonebook (always enabled) and writing the active phonebook
// into a telephone (enabled while a phonebook window is active).
void BindTransferCommands(wxWindow* frame);

} // namespace zorvik
