// The users' dialogs: login (with its first-user mode), the user list, the password
// confirmation of a new user, the password query for a file's owner and the password change.
// Their decisions are the functions of Common/security.h; these windows only show them.
#pragma once

#include "Common/security.h"

#include <wx/dialog.h>

#include <string>

class wxListBox;
class wxTextCtrl;

namespace zorvik {

// Dialog 103: name 1016 (19 characters), password 1017 (9), button 1033 for the user list.
// In login mode the user list opens on top of it at once.
class CLoginDlg : public wxDialog {
public:
    bool Create(wxWindow* parent, LoginMode mode);
    LoginMode Mode() const { return m_mode; }

private:
    void SetMode(LoginMode mode);
    void RunUserListStep();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnUserList(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    LoginMode m_mode = LoginMode::Login;
    wxString m_loginCaption;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_password = nullptr;
};

// Dialog 112: the user names in list order (list 1034), button 1080 asks for a new user.
class CUserListDlg : public wxDialog {
public:
    bool Create(wxWindow* parent);
    // After ShowModal: what was chosen, and the name when it was a name.
    UserListChoice Choice() const { return m_choice; }
    const std::string& ChosenName() const { return m_name; }

private:
    void ChooseSelected();
    void OnOk(wxCommandEvent& event);
    void OnNewUser(wxCommandEvent& event);

    wxListBox* m_list = nullptr;
    UserListChoice m_choice = UserListChoice::Nothing;
    std::string m_name;
};

// Dialog 113: the password of the user being made, typed again (edit 1017). Ends with OK only
// when it is that user's password.
class CPasswordConfirmDlg : public wxDialog {
public:
    bool Create(wxWindow* parent, const CUserRecord& record);

private:
    void OnOk(wxCommandEvent& event);

    CUserRecord m_record;
};

// Dialog 115: the owner's name (1037) and the password (edit 1017). Given the owner's record it
// ends with OK only for the right password; given only a name it hands the typed text back.
class CPasswordQueryDlg : public wxDialog {
public:
    bool Create(wxWindow* parent, const std::string& ownerName, const CUserRecord* owner);
    std::string Password() const;

private:
    void OnOk(wxCommandEvent& event);

    bool m_check = false;
    CUserRecord m_owner;
};

// Dialog 109: the logged-in user's name (1021), the new password (1019) and its repetition
// (1020), each taking 10 characters.
class CChangePasswordDlg : public wxDialog {
public:
    bool Create(wxWindow* parent);

private:
    void OnOk(wxCommandEvent& event);
};

// Shows the message MESSAGEID of the user dialogs (caption 61231).
void ShowUserMessage(uint32_t messageId);

} // namespace zorvik
