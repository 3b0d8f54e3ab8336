// The main window's user commands (log in, new user, change password, delete user), the login
// at start-up and the user pane that shows who is logged in.
#pragma once

#include "Common/security.h"

#include <string>

class wxWindow;

namespace zorvik {

class CMainFrame;

// Binds the four user commands and their enabling to FRAME: change password and delete user
// are enabled only while a user is logged in.
void BindUserCommands(CMainFrame* frame);

// Runs the login dialog in MODE over PARENT and then shows the logged-in user in the main
// window's user pane; true when a user is logged in afterwards.
bool RunLoginDialog(wxWindow* parent, LoginMode mode);
// The login of the start and of the log-in command: first-user mode when nobody exists yet.
bool RunLogin(wxWindow* parent);
// Asks for the password of the file owner OWNERNAME; false on cancel.
bool AskOwnerPassword(wxWindow* parent, const std::string& ownerName, std::string& password);
// Closes every open document of the registered templates and its windows, without a question
// about unsaved changes.
void CloseAllDocumentsWithoutAsking();
// The delete-user command after its question: closes every open phonebook without asking,
// deletes the logged-in user and updates the user pane.
void DeleteLoggedInUserAndCloseDocuments();
// Shows string 61242 and the logged-in user's name in the main window's user pane.
void UpdateUserPane();

} // namespace zorvik
