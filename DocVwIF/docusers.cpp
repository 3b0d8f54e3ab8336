/*
 * Connects the phonebook documents to the shared user list, reached through Users(), and to the
 * record functions of the security code. Login, adding a user and password changes act on that one
 * list, so its logged-in user is shared state. The owner functions at the end work only on the
 * records or bytes they are given.
 */
#include "DocVwIF/docusers.h"

#include "Common/uiface.h"
#include "Platform/base/dirs.h"

#include <cstring>

namespace zorvik {

bool IsUserLoggedIn() {
    return Users().IsLoggedIn();
}

bool CopyCurrentUser(CUserRecord& out) {
    return Users().CopyCurrentUser(out);
}

bool OwnerMatchesCurrentUser(const CUserRecord& owner) {
    return MatchesCurrentUser(owner);
}

bool QueryOwnerPassword(const CUserRecord& owner) {
    CUserInterface& ui = UserInterface();
    // Left only by cancelling or by a password that closes the step; each wrong try shows a
    // message and asks again with an empty text.
    for (;;) {
        std::string typed;
        if (!ui.AskPassword(owner.GetName(), typed))
            return false;
        DialogStep step = PasswordCheckOk(owner, typed);
        if (step.close)
            return true;
        // A step that names no message of its own, id 0, gets the general wrong-password message.
        ui.MessageBoxById(kStrUserCaption, step.messageId ? step.messageId : kMsgWrongPassword,
                          MB_OK | MB_ICONEXCLAMATION);
    }
}

void LoadUserList() {
    LoadUsers();
}

bool SaveUserList() {
    // Each outcome other than Stored counts as a failure.
    return StoreUsers() == UserFileSave::Stored;
}

int LoginUser(const std::string& name, const std::string& password) {
    CUserRecord r;
    r.SetName(name);
    // The form is derived from the name as the record holds it, so the name has to be set first.
    // Characters beyond kPasswordMax are ignored, here and in AddNewUser alike, so both derive it
    // from the same text.
    r.SetPasswordForm(PasswordForm(r.GetName(), password.substr(0, kPasswordMax)));
    // Users another process has added or changed since the list was read can log in.
    Users().Refresh();
    // Looked up only after the refresh, so that the index belongs to the list LogIn uses. Negative
    // results go to the caller without changing who is logged in.
    int index = Users().CheckLogin(r);
    if (index >= 0)
        Users().LogIn(index);
    return index;
}

bool AddNewUser(const std::string& name, const std::string& password) {
    CUserRecord r;
    r.SetName(name);
    // Filled by TryPasswordForm; an empty name or a password without a form ends here, before the
    // list is touched.
    PasswordFormBytes form{};
    if (r.GetName().empty() ||
        !TryPasswordForm(r.GetName(), password.substr(0, kPasswordMax), form))
        return false;
    r.SetPasswordForm(form);
    return Users().AddUser(r);
}

bool ChangeCurrentPassword(const std::string& password) {
    return ChangePasswordOk(Users(), password, password).close;
}

bool DeleteLoggedInUser() {
    return DeleteCurrentUser(Users());
}

void LogoutUser() {
    Users().LogOut();
}

CUserRecord DecodeOwnerRecord(const uint8_t* stored32) {
    return DecodeUserRecord(stored32);
}

void EncodeOwnerRecord(const CUserRecord& owner, uint8_t* stored32) {
    auto stored = EncodeUserRecord(owner);
    // STORED32 must have room for the whole encoded record; its size is not checked here.
    std::memcpy(stored32, stored.data(), stored.size());
}

bool SameUserName(const CUserRecord& a, const CUserRecord& b) {
    return a.SameName(b);
}

void CopyPasswordForm(CUserRecord& to, const CUserRecord& from) {
    to.SetPasswordForm(from.GetPasswordForm());
}

void SetOwnerProtection(CUserRecord& owner, bool protect) {
    owner.SetProtected(protect);
}

bool IsOwnerProtected(const CUserRecord& owner) {
    return owner.IsProtected();
}

std::string OwnerName(const CUserRecord& owner) {
    return owner.GetName();
}

} // namespace zorvik
