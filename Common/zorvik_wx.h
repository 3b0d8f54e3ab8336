// The application object: start-up and exit in their fixed order, the application's commands and
// the end on SIGTERM.
#pragma once

#include "Common/sigterm_wx.h"
#include "Common/startup.h"
#include "Common/uiface_wx.h"
#include "Platform/framework/document.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvik {

class CAboutDlg;
class CFileCommands;
class CImportCommands;
class CMainFrame;
class CPrintSetup;

class CZorvikApp : public wxApp {
public:
    CZorvikApp();
    ~CZorvikApp() override;

    // wx entry points: install the wx user interface and the SIGTERM watch, then InitInstance;
    // OnExit runs ExitInstance. The files the command line names are opened after start-up.
    bool OnInit() override;
    int OnExit() override;

    // The start-up steps; false ends the program without a main window.
    virtual bool InitInstance();
    // The exit steps; returns the exit code.
    virtual int ExitInstance();

    // Ends the program through the exit steps as if the main window had been closed: running
    // modal dialogs are cancelled first. Used for SIGTERM.
    void RequestTerminate();
    bool TerminateRequested() const { return m_terminateRequested; }

    CMainFrame* MainFrame() const { return m_mainFrame; }
    // The file commands of the main window (New, Open, the recent files); null before start-up.
    CFileCommands* FileCommands() const { return m_fileCommands.get(); }
    const std::string& HelpFilePath() const { return m_helpFilePath; }
    const StartUpState& StartState() const { return m_start; }

    // The private template of the text pad documents; null outside start-up and exit.
    CDocTemplate* TextPadTemplate() const { return m_textPadTemplate.get(); }
    // Shows LINE (1-based) of the text file PATH in the text pad (see textpad_wx.h).
    bool ShowSourcePosition(const std::string& path, unsigned line, unsigned position);

    // The import commands and the import log window; null before start-up.
    CImportCommands* ImportCommands() const { return m_importCommands.get(); }
    // The print choice of the run (File Print Setup); null before start-up.
    CPrintSetup* PrintSetup() const { return m_printSetup.get(); }

private:
    void OnAppAbout(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void CloseMainFrame();

    StartUpState m_start;
    // The phonebook families' templates, Brisca first.
    CDocManager m_docManager;
    std::string m_helpFilePath;
    std::unique_ptr<CDocTemplate> m_textPadTemplate;
    CMainFrame* m_mainFrame = nullptr;
    CAboutDlg* m_aboutDlg = nullptr;
    std::unique_ptr<CFileCommands> m_fileCommands;
    std::unique_ptr<CImportCommands> m_importCommands;
    std::unique_ptr<CPrintSetup> m_printSetup;
    std::unique_ptr<CWxUserInterface> m_userInterface;
    CTermSignalWatch m_termWatch;
    wxTimer m_closeRetry;
    bool m_terminateRequested = false;
    bool m_exiting = false;
};

} // namespace zorvik
