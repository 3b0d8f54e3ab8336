// What the phonebook documents need of the users: the logged-in user, the owner rule, the
// password query for a file's owner, and the owner record's stored form in the file header.
#pragma once

#include "Common/security.h"

#include <cstdint>
#include <string>

namespace zorvik {

bool IsUserLoggedIn();
// A copy of the logged-in user's record; false when nobody is logged in.
bool CopyCurrentUser(CUserRecord& out);
// Whether the logged-in user may open a file of OWNER without a question.
bool OwnerMatchesCurrentUser(const CUserRecord& owner);
// Asks for OWNER's password until it is right (message 61232 after a wrong one) or the user
// cancels; true when it was right.
bool QueryOwnerPassword(const CUserRecord& owner);

// The user list as the command-line front end and the tests drive it.
void LoadUserList();
// Writes the user list to the user file; false when it cannot be written.
bool SaveUserList();
// Logs NAME in with PASSWORD: the user's index, -1 for an unknown name, -2 for a wrong password.
int LoginUser(const std::string& name, const std::string& password);
// Adds the user NAME with PASSWORD and logs him in; false when the name is taken.
bool AddNewUser(const std::string& name, const std::string& password);
// Replaces the logged-in user's password; false when nobody is logged in.
bool ChangeCurrentPassword(const std::string& password);
// Logs the logged-in user out and deletes him; false when nobody is logged in.
bool DeleteLoggedInUser();
// Logs out whoever is logged in.
void LogoutUser();

CUserRecord DecodeOwnerRecord(const uint8_t* stored32);
void EncodeOwnerRecord(const CUserRecord& owner, uint8_t* stored32);
bool SameUserName(const CUserRecord& a, const CUserRecord& b);
void CopyPasswordForm(CUserRecord& to, const CUserRecord& from);
void SetOwnerProtection(CUserRecord& owner, bool protect);
bool IsOwnerProtected(const CUserRecord& owner);
std::string OwnerName(const CUserRecord& owner);

} // namespace zorvik
