// The main window: a multiple-document frame with the menu and toolbar of resource 2, a status
// bar of five panes (message, user, caps lock, num lock, scroll lock) and the start-up screen
// shown while it is made.
#pragma once

#include <wx/mdi.h>

#include <array>

class wxStatusBar;
class wxToolBar;

namespace zorvik {

class CMainFrame : public wxMDIParentFrame {
public:
    enum Pane { kPaneMessage, kPaneUser, kPaneCaps, kPaneNum, kPaneScroll, kPaneCount };

    CMainFrame() = default;
    // Makes the window (hidden): the frame with menu, icon and title of resource 2, the toolbar,
    // the status bar, then the start-up screen runs modally. False when a part cannot be made.
    bool Create();

    wxStatusBar* StatusBar() const { return m_wndStatusBar; }
    wxToolBar* ToolBar() const { return m_wndToolBar; }
    // Shows TEXT (CP1252) in the user pane.
    void SetUserPaneText(const std::string& text);

private:
    bool CreateToolBarFromResource();
    bool CreateStatusBarPanes();
    void UpdateIndicators();

    void OnIdle(wxIdleEvent& event);
    void OnViewToolBar(wxCommandEvent& event);
    void OnViewStatusBar(wxCommandEvent& event);
    void OnUpdateViewToolBar(wxUpdateUIEvent& event);
    void OnUpdateViewStatusBar(wxUpdateUIEvent& event);
    void OnExit(wxCommandEvent& event);

    wxStatusBar* m_wndStatusBar = nullptr;
    wxToolBar* m_wndToolBar = nullptr;
    std::array<bool, 3> m_indicators{};
    bool m_indicatorsShown = false;
};

} // namespace zorvik
