/*
 * Shows the user dialogs, passes what was typed to the decision functions and carries out the step
 * they return. Each Create loads a resource, looks for the controls it needs, binds handlers and
 * finishes the layout; it has to succeed before ShowModal is called. The login dialog nests two
 * others: the user list, whose choice can switch its mode, and the password confirmation, which
 * has to end with OK before a new user is added. Text is converted between wxString and CP1252 at
 * this border.
 */
#include "Common/userdlg_wx.h"

#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace zorvik {

namespace {

// Finds the edit box and limits its length in one step. Null means that the control is missing or
// no text control, which the Create methods treat as failure.
wxTextCtrl* TextBox(wxWindow* dialog, uint32_t id, size_t maxLength) {
    auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(static_cast<int>(id)));
    if (box)
        box->SetMaxLength(static_cast<unsigned long>(maxLength));
    return box;
}

// A missing box reads as empty text, so the result alone does not tell it from a box left blank.
std::string TextOf(const wxWindow* dialog, uint32_t id) {
    auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(static_cast<int>(id)));
    return box ? ToCp1252(box->GetValue()) : std::string();
}

// Moves the focus to the box a dialog decision names.
void FocusBox(wxWindow* dialog, DialogFocus focus) {
    uint32_t id = 0;
    switch (focus) {
    case DialogFocus::Name:
        id = IDC_USER_NAME;
        break;
    case DialogFocus::Password:
        id = IDC_PASSWORD;
        break;
    case DialogFocus::NewPassword:
        id = IDC_NEW_PASSWORD;
        break;
    case DialogFocus::RepeatedPassword:
        id = IDC_REPEATED_PASSWORD;
        break;
    case DialogFocus::Unchanged:
        return;
    }
    if (wxWindow* box = dialog->FindWindow(static_cast<int>(id)))
        box->SetFocus();
}

// Acts on a decision of the core: shows its message (caption 61231), moves the focus, and ends
// DIALOG with OK when it closes.
void ApplyStep(wxDialog* dialog, const DialogStep& step) {
    // The message box is modal and takes the focus while it shows, so the focus is placed only
    // after it has gone. A step that does not close the dialog leaves it open for another try.
    if (step.messageId)
        ShowUserMessage(step.messageId);
    FocusBox(dialog, step.focus);
    if (step.close)
        dialog->EndModal(wxID_OK);
}

// The end of a dialog's set-up: BOX (if any) takes the focus when the dialog shows; the dialog
// is sized to its controls and centred over its parent.
void FinishSetUp(wxDialog* dialog, wxWindow* box) {
    if (box)
        dialog->Bind(wxEVT_INIT_DIALOG, [box](wxInitDialogEvent& event) {
            // Skipping lets the default handling of the event run as well.
            event.Skip();
            box->SetFocus();
        });
    // The size has to be settled before centring, since the centred position depends on it.
    dialog->Fit();
    dialog->CentreOnParent();
}

void SetStaticText(wxWindow* dialog, uint32_t id, const std::string& text) {
    if (auto* label = dynamic_cast<wxStaticText*>(dialog->FindWindow(static_cast<int>(id))))
        label->SetLabel(FromCp1252(text));
}

} // namespace

void ShowUserMessage(uint32_t messageId) {
    UserInterface().MessageBoxById(kStrUserCaption, messageId, MB_OK | MB_ICONEXCLAMATION);
}

// ---- login dialog ----------------------------------------------------------------------------

bool CLoginDlg::Create(wxWindow* parent, LoginMode mode) {
    if (!LoadDialogResource(this, parent, IDD_LOGIN))
        return false;
    m_name = TextBox(this, IDC_USER_NAME, kUserNameMax);
    m_password = TextBox(this, IDC_PASSWORD, kPasswordMax);
    // The handlers use both pointers without testing them, so the dialog must not come up unless
    // both boxes exist.
    if (!m_name || !m_password)
        return false;
    // Saved before SetMode can replace the title, so that a return to login mode can restore it.
    m_loginCaption = GetTitle();
    SetMode(mode);
    Bind(wxEVT_INIT_DIALOG, &CLoginDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &CLoginDlg::OnUserList, this, IDC_LOGIN_USER_LIST);
    Bind(wxEVT_BUTTON, &CLoginDlg::OnOk, this, wxID_OK);
    FinishSetUp(this, nullptr);
    return true;
}

// Title and list button follow from the mode alone, so this serves the first set-up as well as a
// later switch made by the user list.
void CLoginDlg::SetMode(LoginMode mode) {
    m_mode = mode;
    const bool firstUser = mode == LoginMode::FirstUser;
    SetTitle(firstUser ? ResString(kStrFirstUserCaption) : m_loginCaption);
    if (wxWindow* list = FindWindow(static_cast<int>(IDC_LOGIN_USER_LIST)))
        list->Enable(!firstUser);
}

void CLoginDlg::OnInitDialog(wxInitDialogEvent& event) {
    event.Skip();
    m_name->SetFocus();
    // In login mode the user list comes up on top of the shown dialog, as if its button had
    // been pressed.
    if (m_mode == LoginMode::Login)
        CallAfter([this] {
            // The queued call runs from the event loop after this handler has returned. If the
            // dialog has been ended by then, the list stays away.
            if (IsModal())
                RunUserListStep();
        });
}

void CLoginDlg::OnUserList(wxCommandEvent&) {
    RunUserListStep();
}

void CLoginDlg::RunUserListStep() {
    CUserListDlg list;
    // These values stand when the list cannot be created, so that case is decided like a list
    // closed without a choice.
    UserListChoice choice = UserListChoice::Nothing;
    std::string name;
    if (list.Create(this)) {
        list.ShowModal();
        choice = list.Choice();
        name = list.ChosenName();
    }
    const UserListStep step = AfterUserList(m_mode, choice);
    // The mode is switched before the boxes are touched and the focus comes last. FocusBox
    // therefore acts on the final state of the dialog.
    if (step.mode != m_mode)
        SetMode(step.mode);
    if (step.clearName)
        m_name->Clear();
    // Taking comes after clearing, so a step with both flags ends with the chosen name.
    // ChangeValue, unlike SetValue, sends no text event.
    if (step.takeName)
        m_name->ChangeValue(FromCp1252(name));
    FocusBox(this, step.focus);
}

void CLoginDlg::OnOk(wxCommandEvent&) {
    // Users another process has stored since the list was read count too.
    Users().Refresh();
    const DialogStep step =
        LoginOk(Users(), m_mode, ToCp1252(m_name->GetValue()), ToCp1252(m_password->GetValue()));
    // A step with confirm set carries the record of a user who is not stored yet. Other outcomes,
    // refusals included, are complete in the step and go through ApplyStep.
    if (!step.confirm) {
        ApplyStep(this, step);
        return;
    }
    // The new user types his password again; cancelling leaves this dialog open.
    CPasswordConfirmDlg confirm;
    // The order of the conditions matters: the record is added only after the confirmation ended
    // with OK, and this dialog closes only if adding succeeded.
    if (confirm.Create(this, step.record) && confirm.ShowModal() == wxID_OK &&
        AddConfirmedUser(Users(), step.record))
        EndModal(wxID_OK);
}

// ---- user list -------------------------------------------------------------------------------

bool CUserListDlg::Create(wxWindow* parent) {
    if (!LoadDialogResource(this, parent, IDD_USER_LIST))
        return false;
    m_list = dynamic_cast<wxListBox*>(FindWindow(static_cast<int>(IDC_USER_LIST)));
    if (!m_list)
        return false;
    const CUserList& users = Users();
    for (int i = 0; i < users.GetCount(); ++i)
        m_list->Append(FromCp1252(users.GetUser(i)->GetName()));
    // The first name is preselected, so pressing OK at once takes it. With an empty list there is
    // no selection, and OK answers UserListChoice::Nothing.
    if (!m_list->IsEmpty()) {
        m_list->SetSelection(0);
        m_list->SetFocus();
    }
    // A double click does the same as selecting a name and pressing OK.
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        ChooseSelected();
        EndModal(wxID_OK);
    });
    Bind(wxEVT_BUTTON, &CUserListDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CUserListDlg::OnNewUser, this, IDC_USER_LIST_NEW);
    FinishSetUp(this, nullptr);
    return true;
}

void CUserListDlg::ChooseSelected() {
    const int selected = m_list->GetSelection();
    if (selected == wxNOT_FOUND) {
        m_choice = UserListChoice::Nothing;
        return;
    }
    m_choice = UserListChoice::Name;
    m_name = ToCp1252(m_list->GetString(static_cast<unsigned>(selected)));
}

void CUserListDlg::OnOk(wxCommandEvent&) {
    ChooseSelected();
    EndModal(wxID_OK);
}

void CUserListDlg::OnNewUser(wxCommandEvent&) {
    // This also ends with wxID_OK, so the caller has to look at Choice(); the modal result does
    // not tell a new user from a chosen name.
    m_choice = UserListChoice::NewUser;
    EndModal(wxID_OK);
}

// ---- password confirmation and query ---------------------------------------------------------

bool CPasswordConfirmDlg::Create(wxWindow* parent, const CUserRecord& record) {
    if (!LoadDialogResource(this, parent, IDD_PASSWORD_CONFIRM))
        return false;
    wxTextCtrl* box = TextBox(this, IDC_PASSWORD, kPasswordMax);
    if (!box)
        return false;
    // The record is copied, so the check in OnOk does not depend on the caller's object.
    m_record = record;
    Bind(wxEVT_BUTTON, &CPasswordConfirmDlg::OnOk, this, wxID_OK);
    FinishSetUp(this, box);
    return true;
}

void CPasswordConfirmDlg::OnOk(wxCommandEvent&) {
    ApplyStep(this, PasswordCheckOk(m_record, TextOf(this, IDC_PASSWORD)));
}

bool CPasswordQueryDlg::Create(wxWindow* parent, const std::string& ownerName,
                               const CUserRecord* owner) {
    if (!LoadDialogResource(this, parent, IDD_PASSWORD_QUERY))
        return false;
    wxTextCtrl* box = TextBox(this, IDC_PASSWORD, kPasswordMax);
    if (!box)
        return false;
    SetStaticText(this, IDC_QUERY_OWNER, ownerName);
    // m_owner is a value and cannot be null, so this flag remembers whether a record was given.
    // Without one, m_owner stays at its default and must not be compared against.
    m_check = owner != nullptr;
    if (owner)
        m_owner = *owner;
    Bind(wxEVT_BUTTON, &CPasswordQueryDlg::OnOk, this, wxID_OK);
    FinishSetUp(this, box);
    return true;
}

std::string CPasswordQueryDlg::Password() const {
    // Reads the control itself, so the text is available after ShowModal for as long as the dialog
    // object lives.
    return TextOf(this, IDC_PASSWORD);
}

void CPasswordQueryDlg::OnOk(wxCommandEvent&) {
    // Without the owner's record the caller checks the answer.
    if (!m_check) {
        EndModal(wxID_OK);
        return;
    }
    ApplyStep(this, PasswordCheckOk(m_owner, Password()));
}

// ---- password change -------------------------------------------------------------------------

bool CChangePasswordDlg::Create(wxWindow* parent) {
    if (!LoadDialogResource(this, parent, IDD_CHANGE_PASSWORD))
        return false;
    // TextBox is called here for its length limit and its check; the pointers are not kept, and
    // OnOk finds the boxes again by id.
    if (!TextBox(this, IDC_NEW_PASSWORD, kChangePasswordBoxMax) ||
        !TextBox(this, IDC_REPEATED_PASSWORD, kChangePasswordBoxMax))
        return false;
    const CUserRecord* user = Users().CurrentUser();
    // With nobody logged in the name is shown blank and the dialog still opens.
    SetStaticText(this, IDC_CHANGE_PASSWORD_USER, user ? user->GetName() : std::string());
    Bind(wxEVT_BUTTON, &CChangePasswordDlg::OnOk, this, wxID_OK);
    FinishSetUp(this, nullptr);
    return true;
}

void CChangePasswordDlg::OnOk(wxCommandEvent&) {
    ApplyStep(this, ChangePasswordOk(Users(), TextOf(this, IDC_NEW_PASSWORD),
                                     TextOf(this, IDC_REPEATED_PASSWORD)));
}

} // namespace zorvik
