// The program's user interface for the core: message boxes as wx dialogs, owned by the main
// window. Callable from any thread: a worker's question is shown on the main thread and the
// worker waits for the answer.
#pragma once

#include "Common/uiface.h"

class wxWindow;

namespace zorvik {

class CWxUserInterface : public CUserInterface {
public:
    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override;
    // The application's SIGTERM request (zorvik_wx.cpp).
    bool EndRequested() const override;
    // The confirmation dialog 156 (main thread only).
    int AskConfirmation(uint32_t captionId, uint32_t textId, bool& doNotAsk) override;
    // File commands: the family choice (familydlg_wx.cpp), the save dialogs and the file
    // failures (filedlg_wx.cpp).
    int ChooseFamily(uint32_t captionId, const std::vector<std::string>& names,
                     bool& remember) override;
    void ReportFileFailure(FileFailure what, const std::string& path, int sysError) override;
    bool AskSaveFile(const std::string& initialName, std::string& chosenPath) override;
    bool AskSaveDocumentFile(const std::string& initialName, const std::string& filterName,
                             const std::string& filterExt, std::string& chosenPath) override;
    // Comparing and merging (DocVwIF/mergedlg_wx.cpp; main thread only): the choice of the
    // other phonebook (dialog 116) and the family's compare dialog (1543, 117).
    int ChooseMergeDocument(const std::vector<std::string>& names) override;
    int AskMergeStep(const CPBEntry* target, const CPBEntry* source, uint32_t mask) override;
    // The login dialog (first-user mode while nobody exists) and the owner's password query.
    bool RunLogin() override;
    bool AskPassword(const std::string& userName, std::string& password) override;
    // The transfer dialog of the direction (Comm/transferdlg_wx.cpp; main thread only).
    int RunTransfer(CDocument& doc, bool write) override;

protected:
    // Shows the box on the main thread and returns the button pressed (IDOK, IDCANCEL, ...).
    virtual int ShowMessageBox(const std::string& caption, const std::string& text, unsigned style);
};

// The wx style of a message box of STYLE (buttons and icon), and the result of a wx button id.
long WxMessageBoxStyle(unsigned style);
int MessageBoxResultFromWx(int wxResult, unsigned style);

} // namespace zorvik
