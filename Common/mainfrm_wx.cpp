/*
 * Builds the main window from the language resources and then keeps its bars current. Create has
 * to come first: it makes the frame, menu, toolbar and status bar, binds the handlers and finally
 * runs the start-up screen. The two bar pointers are null until their bars exist, and the code
 * that runs later tests them before use. Idle events refresh the lock-key panes, while the view
 * commands show or hide a bar and the update events copy its visibility into the menu's check
 * marks.
 */
#include "Common/mainfrm_wx.h"

#include "Common/aboutdlg_wx.h"
#include "Common/commands_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/settingsdlg_wx.h"
#include "Common/usercmds_wx.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>

namespace zorvik {

bool CMainFrame::Create() {
    wxString title = ResStringPart(IDR_MAINFRAME, 0);
    wxMenuBar* menu = LoadMenuBarResource(IDR_MAINFRAME);
    if (!menu)
        return false;
    if (!wxMDIParentFrame::Create(nullptr, wxID_ANY, title.empty() ? wxString("ZorvikE") : title,
                                  wxDefaultPosition, wxSize(900, 640),
                                  wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU)) {
        // The frame takes ownership of the menu bar only in SetMenuBar, so a frame that fails to
        // come up leaves it to be freed here.
        delete menu;
        return false;
    }
    SetMenuBar(menu);
    wxIcon icon = LoadIconResource(IDR_MAINFRAME);
    if (icon.IsOk())
        SetIcon(icon);

    if (!CreateToolBarFromResource() || !CreateStatusBarPanes())
        return false;

    Bind(wxEVT_IDLE, &CMainFrame::OnIdle, this);
    Bind(wxEVT_MENU, &CMainFrame::OnViewToolBar, this, WxIdFromCommand(ID_VIEW_TOOLBAR));
    Bind(wxEVT_MENU, &CMainFrame::OnViewStatusBar, this, WxIdFromCommand(ID_VIEW_STATUS_BAR));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewToolBar, this, WxIdFromCommand(ID_VIEW_TOOLBAR));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewStatusBar, this,
         WxIdFromCommand(ID_VIEW_STATUS_BAR));
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, WxIdFromCommand(ID_APP_EXIT));
    // Users and settings.
    BindUserCommands(this);
    BindSettingsCommand(this);

    // The start-up screen; its result does not matter.
    CSplashDlg splash;
    // ShowModal blocks, so Create returns only after the screen has closed; if the screen cannot
    // be made it is skipped and Create still succeeds.
    if (splash.Create(this))
        splash.ShowModal();
    return true;
}

bool CMainFrame::CreateToolBarFromResource() {
    m_wndToolBar =
        CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TOP, WxIdFromCommand(ID_VIEW_TOOLBAR));
    if (!m_wndToolBar)
        return false;
    if (!LoadToolBarResource(m_wndToolBar, IDR_MAINFRAME)) {
        // Detached first, so that the frame keeps no pointer to the destroyed toolbar.
        SetToolBar(nullptr);
        m_wndToolBar->Destroy();
        m_wndToolBar = nullptr;
        return false;
    }
    return true;
}

bool CMainFrame::CreateStatusBarPanes() {
    m_wndStatusBar =
        CreateStatusBar(kPaneCount, wxSTB_DEFAULT_STYLE, WxIdFromCommand(ID_VIEW_STATUS_BAR));
    if (!m_wndStatusBar)
        return false;
    // Pane 0 takes the rest; the user pane and the indicators are sized for their texts (the
    // user pane for its label and a name of 19 characters).
    int widths[kPaneCount] = {-1, 0, 0, 0, 0};
    // A text of 200 pixels gives 216; one of 150 gives 166 and is raised to the minimum of 180.
    widths[kPaneUser] = std::max(
        180, m_wndStatusBar->GetTextExtent(ResString(IDS_USER_PANE) + wxString('n', 19)).x + 16);
    for (int pane = kPaneCaps; pane <= kPaneScroll; ++pane) {
        // Relies on the indicator strings being numbered in pane order: kPaneNum gives 59137 + (3
        // - 2) = 59138. An empty string still gets a usable width from "XXXX".
        wxString text = ResString(ID_INDICATOR_CAPS + (pane - kPaneCaps));
        widths[pane] = m_wndStatusBar->GetTextExtent(text.empty() ? "XXXX" : text).x + 16;
    }
    m_wndStatusBar->SetStatusWidths(kPaneCount, widths);
    SetStatusBarPane(kPaneMessage);
    SetStatusText(ResString(IDS_IDLE_MESSAGE), kPaneMessage);
    UpdateIndicators();
    return true;
}

// Text set before the status bar exists is dropped, not kept for later.
void CMainFrame::SetUserPaneText(const std::string& text) {
    if (m_wndStatusBar)
        m_wndStatusBar->SetStatusText(FromCp1252(text), kPaneUser);
}

// Runs on every idle event, so it rewrites only panes whose key state changed; m_indicatorsShown
// makes the first pass write all three.
void CMainFrame::UpdateIndicators() {
    if (!m_wndStatusBar)
        return;
    static constexpr wxKeyCode kKeys[3] = {WXK_CAPITAL, WXK_NUMLOCK, WXK_SCROLL};
    for (int i = 0; i < 3; ++i) {
        bool on = wxGetKeyState(kKeys[i]);
        if (m_indicatorsShown && on == m_indicators[i])
            continue;
        m_indicators[i] = on;
        m_wndStatusBar->SetStatusText(on ? ResString(ID_INDICATOR_CAPS + i) : wxString(),
                                      kPaneCaps + i);
    }
    m_indicatorsShown = true;
}

void CMainFrame::OnIdle(wxIdleEvent& event) {
    UpdateIndicators();
    event.Skip();
}

void CMainFrame::OnViewToolBar(wxCommandEvent&) {
    if (m_wndToolBar) {
        m_wndToolBar->Show(!m_wndToolBar->IsShown());
        // Show alone does not lay the frame out again; the size event makes the client area take
        // up or give back the bar's space.
        SendSizeEvent();
    }
}

void CMainFrame::OnViewStatusBar(wxCommandEvent&) {
    if (m_wndStatusBar) {
        m_wndStatusBar->Show(!m_wndStatusBar->IsShown());
        SendSizeEvent();
    }
}

void CMainFrame::OnUpdateViewToolBar(wxUpdateUIEvent& event) {
    event.Enable(m_wndToolBar != nullptr);
    event.Check(m_wndToolBar && m_wndToolBar->IsShown());
}

void CMainFrame::OnUpdateViewStatusBar(wxUpdateUIEvent& event) {
    event.Enable(m_wndStatusBar != nullptr);
    event.Check(m_wndStatusBar && m_wndStatusBar->IsShown());
}

void CMainFrame::OnExit(wxCommandEvent&) {
    // Goes through the normal close event, which a handler can veto.
    Close();
}

} // namespace zorvik
