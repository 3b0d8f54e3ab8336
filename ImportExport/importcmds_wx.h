// The import commands of the main window and the main thread's end of the import runs: the text
// import (32787), enabled while no import runs, and the contact import (40001), enabled while no
// import runs and the contact store can be opened; the log window; and the message target through
// which the import thread's lines and result and the user's decision reach the main thread.
#pragma once

#include "ImportExport/folderdlg_wx.h"
#include "ImportExport/importlogdlg_wx.h"
#include "ImportExport/textfiledlg_wx.h"

#include <wx/event.h>
#include <wx/weakref.h>

#include <memory>
#include <string>

namespace zorvik {

class CWxMessageTarget;

class CImportCommands : public wxEvtHandler {
public:
    // Binds the commands to FRAME (the main window), which outlives this object or takes it
    // along when it goes.
    explicit CImportCommands(wxWindow* frame);
    ~CImportCommands() override;
    CImportCommands(const CImportCommands&) = delete;
    CImportCommands& operator=(const CImportCommands&) = delete;

    CImportLogWindow& LogWindow() { return *m_log; }

    // The text import: family, file, then the run; nothing while an import runs.
    void ImportText();
    // The contact import: the folder dialog over the contact store, then the run into a new
    // phonebook of the first Lumetra template (source "MAPI"); nothing while an import runs, and
    // nothing at all when the dialog is cancelled.
    void ImportContacts();
    // What the folder dialog's dial-number button runs; none leaves the button disabled.
    void SetDialSettingsAction(DialSettingsAction action) { m_dialSettings = std::move(action); }
    // Starts an import of SOURCE into a new phonebook of TMPL through the log window.
    bool Start(CDocTemplate* tmpl, const std::string& source, ImportJob job);

private:
    void OnImportCommand(wxCommandEvent& event);
    void OnUpdateImport(wxUpdateUIEvent& event);
    void OnImportContacts(wxCommandEvent& event);
    void OnUpdateImportContacts(wxUpdateUIEvent& event);
    void OnNotify(wxThreadEvent& event);

    wxWeakRef<wxWindow> m_frame;
    std::unique_ptr<CImportLogWindow> m_log;
    std::unique_ptr<CWxMessageTarget> m_target;
    // The file of the previous text import (for the next dialog).
    std::string m_lastTextFile;
    DialSettingsAction m_dialSettings;
};

} // namespace zorvik
