#include "Common/zorvik_wx.h"

#include "Comm/transferdlg_wx.h"
#include "Common/aboutdlg_wx.h"
#include "Common/commands_wx.h"
#include "Common/filecmds_wx.h"
#include "Common/help_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/printsetup_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/security.h"
#include "Common/settings.h"
#include "Common/textpad_wx.h"
#include "Common/usercmds_wx.h"
#include "Common/wxcatalog_wx.h"
#include "Common/zorvik.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/pbframe_wx.h"
#include "DocVwIF/pbview_wx.h"
#include "Entries/collate.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/importcmds_wx.h"
#include "ImportExport/oldercmds_wx.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>

namespace zorvik {

CZorvikApp::CZorvikApp() = default;

CZorvikApp::~CZorvikApp() {
    m_termWatch.Stop();
    if (m_userInterface)
        SetUserInterface(nullptr);
}

bool CZorvikApp::OnInit() {
    m_closeRetry.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { CloseMainFrame(); }, m_closeRetry.GetId());
    // The base class would parse the command line as options; every argument is a file to open.
    m_userInterface = std::make_unique<CWxUserInterface>();
    SetUserInterface(m_userInterface.get());
    m_termWatch.Start([this] { RequestTerminate(); });
    return InitInstance();
}

int CZorvikApp::OnExit() {
    int code = ExitInstance();
    m_termWatch.Stop();
    return code;
}

bool CZorvikApp::InitInstance() {
    m_exiting = false;
    m_terminateRequested = false;
    // Log marks, language, help file path, language file, module report.
    if (!BeginStartUp(m_start))
        return false;
    m_helpFilePath = m_start.helpFilePath;

    // Every later string, dialog, menu, toolbar and icon comes from the language file.
    InitResourceAccess();
    // wx's own texts (stock buttons, help window, file dialog) in the same language; a missing
    // catalog leaves them English.
    LoadToolkitCatalog(m_start.language);
    Bind(wxEVT_MENU, &CZorvikApp::OnAppAbout, this, WxIdFromCommand(ID_APP_ABOUT));
    for (const CommandEntry& command : Commands())
        Bind(wxEVT_UPDATE_UI, &CZorvikApp::OnUpdateCommand, this, command.wxId);
    // The help book of the interface language; F1, help buttons and the help commands.
    AppHelp().SetBookPath(m_helpFilePath);
    InstallHelpDispatch();

    // The registry key of string 8 is the program's vendor name for wx's own profile data.
    SetAppName("ZorvikE");
    SetVendorName(ResString(IDS_REGISTRY_KEY));
    // The recent-file list of 4 entries is loaded with the main window's file commands.

    SettingsSetUp(IDS_REGISTRY_KEY);

    // The import/export configuration set from ConfigData; the text engine keeps no state
    // between runs, so it needs no start of its own.
    IEConfigSet().Load();
    // Brisca template, then Lumetra template; the order is the order families are listed in.
    m_docManager.AddDocTemplate(std::make_unique<CBriscaTemplate>());
    m_docManager.AddDocTemplate(std::make_unique<CLumetraTemplate>());
    // Each phonebook is shown in a child frame with its family's list view.
    InstallPhonebookFrames(m_docManager);
    SetAppDocManager(&m_docManager);
    // Names sort by the user's language; the toolkit has set the process locale by now.
    InitCollationLocale(GetUserLanguage());
    // The text pad's private template (not offered by File New or Open).
    m_textPadTemplate = CreateTextPadTemplate();
    InstallTextPadFrames(*m_textPadTemplate);

    auto* frame = new CMainFrame;
    if (!frame->Create()) {
        frame->Destroy();
        return false;
    }
    m_mainFrame = frame;
    WatchConcernedCommand(frame);
    SetTopWindow(frame);
    m_fileCommands = std::make_unique<CFileCommands>(frame);
    BindTransferCommands(frame);
    m_importCommands = std::make_unique<CImportCommands>(frame);
    BindOlderImportCommands(frame);
    // The print choice lasts for the run, each Print Setup starting from the last one.
    m_printSetup = std::make_unique<CPrintSetup>();
    BindPrintSetupCommand(frame, *m_printSetup);
    frame->Show();
    frame->Update();

    LoadUsers();
    // The login, in first-user mode while nobody exists; the start goes on whatever it answers.
    UpdateUserPane();
    if (!m_terminateRequested)
        RunLogin(frame);

    // Files named on the command line (a file manager opening a phonebook with the program) are
    // opened once the main loop runs.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(std::string(argv[i].fn_str()));
    if (!files.empty())
        CallAfter([this, files] {
            if (m_fileCommands && !m_exiting)
                m_fileCommands->OpenFiles(files);
        });

    if (m_terminateRequested)
        CallAfter([this] { CloseMainFrame(); });
    return true;
}

int CZorvikApp::ExitInstance() {
    m_exiting = true;
    // A running import ends (its phonebook discarded) before the documents go.
    m_importCommands.reset();
    m_textPadTemplate.reset();
    CloseAppHelp();
    SaveUsers();
    IEConfigSet().Save();
    m_fileCommands.reset();
    SetAppDocManager(nullptr);
    // The templates go with their documents; a later start registers new ones.
    m_docManager = CDocManager();
    UnloadToolkitCatalog();
    FinishExit();
    return wxApp::OnExit();
}

void CZorvikApp::RequestTerminate() {
    if (m_exiting)
        return;
    m_terminateRequested = true;
    // Modal dialogs (the start-up screen among them) end first; the main window closes once
    // their loops have returned.
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
    if (m_mainFrame)
        CallAfter([this] { CloseMainFrame(); });
}

void CZorvikApp::CloseMainFrame() {
    if (!m_mainFrame || m_exiting)
        return;
    // Destroying the frame destroys its dialogs, so it waits until every modal loop has
    // returned: a dialog ended with EndModal is gone only when its ShowModal is back.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active && active != GetMainLoop()) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        }
        // A timer, not a queued call: queued calls would be run again before the loop returns.
        m_closeRetry.StartOnce(20);
        return;
    }
    m_mainFrame->Close(true);
}

bool CZorvikApp::ShowSourcePosition(const std::string& path, unsigned line, unsigned position) {
    return !m_textPadTemplate ||
           zorvik::ShowSourcePosition(*m_textPadTemplate, path, line, position);
}

void CZorvikApp::OnAppAbout(wxCommandEvent&) {
    if (!m_aboutDlg) {
        auto* dlg = new CAboutDlg;
        if (!dlg->Create(m_mainFrame)) {
            delete dlg;
            return;
        }
        m_aboutDlg = dlg;
    }
    m_aboutDlg->ShowModal();
}

// Reached only when no window handled the update: a command without a handler in this build
// stays disabled.
void CZorvikApp::OnUpdateCommand(wxUpdateUIEvent& event) {
    const CommandEntry* command = FindCommandByWxId(event.GetId());
    // A list view's command without an active phonebook window has nothing to act on.
    event.Enable(command && command->available && !IsPhonebookViewCommand(command->command));
}

} // namespace zorvik

namespace zorvik {

bool CWxUserInterface::EndRequested() const {
    auto* app = dynamic_cast<CZorvikApp*>(wxTheApp);
    return app && app->TerminateRequested();
}

} // namespace zorvik
