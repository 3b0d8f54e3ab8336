#include "Common/usercmds_wx.h"

#include "Common/commands_wx.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/uiface.h"
#include "Common/userdlg_wx.h"
#include "DocVwIF/famdoc.h"
#include "ImportExport/importrun.h"
#include "Platform/framework/view.h"

#include <wx/app.h>
#include <wx/mdi.h>

#include <algorithm>
#include <vector>

namespace zorvik {

namespace {

CMainFrame* MainFrameWindow() {
    // Null also when the top window is of another class, so users of the result have to allow for
    // null.
    return wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
}

// The document window (MDI child frame) that holds VIEW, or null.
wxWindow* DocumentFrameOf(CView* view) {
    // The walk begins at the view's own window. The MDI test comes before the top-level test, so a
    // child frame that itself counts as top-level is still found.
    for (auto* w = dynamic_cast<wxWindow*>(view); w; w = w->GetParent()) {
        if (dynamic_cast<wxMDIChildFrame*>(w))
            return w;
        if (w->IsTopLevel())
            break;
    }
    return nullptr;
}

// Compares addresses only and does not dereference DOC, so it can be asked about a document that
// is already gone.
bool HoldsDocument(const CDocTemplate* tmpl, const CDocument* doc) {
    for (size_t i = 0; i < tmpl->GetDocumentCount(); ++i) {
        if (tmpl->GetDocument(i) == doc)
            return true;
    }
    return false;
}

void OnLogin(wxCommandEvent&) {
    RunLogin(MainFrameWindow());
}

void OnNewUser(wxCommandEvent&) {
    RunLoginDialog(MainFrameWindow(), LoginMode::FirstUser);
}

void OnChangePassword(wxCommandEvent&) {
    CChangePasswordDlg dlg;
    if (dlg.Create(MainFrameWindow()))
        dlg.ShowModal();
}

void OnDeleteUser(wxCommandEvent&) {
    // The menu item is disabled through update events, which can lag behind the login state, so
    // the handler tests again.
    if (!Users().IsLoggedIn())
        return;
    if (UserInterface().MessageBoxById(kStrDeleteUserCaption, kMsgDeleteUserQuestion,
                                       MB_YESNO | MB_ICONQUESTION) == IDYES)
        DeleteLoggedInUserAndCloseDocuments();
}

void OnUpdateNeedsUser(wxUpdateUIEvent& event) {
    event.Enable(Users().IsLoggedIn());
}

} // namespace

void BindUserCommands(CMainFrame* frame) {
    frame->Bind(wxEVT_MENU, &OnLogin, WxIdFromCommand(ID_LOGIN));
    frame->Bind(wxEVT_MENU, &OnNewUser, WxIdFromCommand(ID_NEW_USER));
    frame->Bind(wxEVT_MENU, &OnChangePassword, WxIdFromCommand(ID_CHANGE_PASSWORD));
    frame->Bind(wxEVT_MENU, &OnDeleteUser, WxIdFromCommand(ID_DELETE_USER));
    frame->Bind(wxEVT_UPDATE_UI, &OnUpdateNeedsUser, WxIdFromCommand(ID_CHANGE_PASSWORD));
    frame->Bind(wxEVT_UPDATE_UI, &OnUpdateNeedsUser, WxIdFromCommand(ID_DELETE_USER));
}

bool RunLoginDialog(wxWindow* parent, LoginMode mode) {
    CLoginDlg dlg;
    if (dlg.Create(parent, mode))
        dlg.ShowModal();
    UpdateUserPane();
    // The answer is the login state, not the button pressed: cancelling while somebody is already
    // logged in still gives true.
    return Users().IsLoggedIn();
}

bool RunLogin(wxWindow* parent) {
    return RunLoginDialog(parent, LoginModeFor(Users()));
}

bool AskOwnerPassword(wxWindow* parent, const std::string& ownerName, std::string& password) {
    CPasswordQueryDlg dlg;
    // The null record means that the dialog does not check the password, so the text goes back
    // unverified. PASSWORD is left as it was on cancel.
    if (!dlg.Create(parent, ownerName, nullptr) || dlg.ShowModal() != wxID_OK)
        return false;
    password = dlg.Password();
    return true;
}

void CloseAllDocumentsWithoutAsking() {
    // The phonebook of an import in progress is the worker's until the import has ended.
    AbortImport();
    CDocManager* manager = AppDocManager();
    if (!manager)
        return;
    for (size_t t = 0; t < manager->GetTemplateCount(); ++t) {
        CDocTemplate* tmpl = manager->GetTemplate(t);
        while (tmpl->GetDocumentCount() > 0) {
            CDocument* doc = tmpl->GetDocument(tmpl->GetDocumentCount() - 1);
            // Nothing is to be saved: no window asks about changes on its way out.
            doc->SetModifiedFlag(false);
            std::vector<wxWindow*> frames;
            for (size_t v = 0; v < doc->GetViewCount(); ++v) {
                wxWindow* frame = DocumentFrameOf(doc->GetView(v));
                if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
                    frames.push_back(frame);
            }
            // The windows go (hidden now, deleted when idle); the document detaches their views.
            for (wxWindow* frame : frames)
                frame->Destroy();
            if (HoldsDocument(tmpl, doc))
                tmpl->DiscardDocument(doc);
        }
    }
}

void DeleteLoggedInUserAndCloseDocuments() {
    CloseAllDocumentsWithoutAsking();
    DeleteCurrentUser(Users());
    UpdateUserPane();
}

void UpdateUserPane() {
    if (CMainFrame* frame = MainFrameWindow())
        frame->SetUserPaneText(UserPaneText(Users()));
}

} // namespace zorvik
