// The user commands: user add, user passwd and user del.
#include "Common/security.h"
#include "DocVwIF/docusers.h"
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"

#include <string>

namespace zorvik::cli {
namespace {

// Applies the change onto the user file as it is now, under its lock; the exit status. ADDED:
// the change adds the user NAME.
int StoreChange(const std::string& name, bool added) {
    switch (StoreUsers()) {
    case UserFileSave::Stored:
        return 0;
    case UserFileSave::Refused:
        Error(added ? "the user " + name + " exists already (added meanwhile)"
                    : "the user " + name +
                          " was changed or deleted meanwhile by another process; nothing "
                          "was changed");
        return kExitFailure;
    case UserFileSave::Failed:
        break;
    }
    Error("cannot write the user file " + UserFilePath());
    return kExitFailure;
}

int RunAdd(CSession& s, const std::string& name) {
    std::string stored;
    if (!UserNameFromTerminal(name, stored))
        return kExitFailure;
    if (stored.empty() || stored.size() > kUserNameMax) {
        Error("a user name has 1 to 19 characters");
        return kExitFailure;
    }
    if (HasControlCharacter(stored)) {
        Error("a user name may not hold a control character (such as a tab or a line break)");
        return kExitFailure;
    }
    CUserRecord probe;
    probe.SetName(stored);
    if (Users().FindUser(probe) >= 0) {
        Error("the user " + name + " exists already");
        return kExitFailure;
    }
    std::string pw;
    if (!s.NewPassword(pw) || !AddNewUser(stored, pw))
        return kExitFailure;
    return StoreChange(name, true);
}

int RunPasswd(CSession& s, const std::string& name) {
    std::string pw;
    if (!s.Login(name, "Current password for ") || !s.NewPassword(pw) || !ChangeCurrentPassword(pw))
        return kExitFailure;
    return StoreChange(name, false);
}

int RunDel(CSession& s, const std::string& name) {
    if (!s.Login(name) || !DeleteLoggedInUser())
        return kExitFailure;
    return StoreChange(name, false);
}

} // namespace

void AddUserCommands(CCommandSet& commands) {
    CLI::App& user =
        commands.AddGroup("user", "Add, change or delete a user", "add|passwd|del NAME");
    commands.AddEach({{"add", "Add a user", RunAdd},
                      {"passwd", "Change the password of NAME", RunPasswd},
                      {"del", "Delete the user NAME", RunDel}},
                     "NAME", "The user name", &user);
}

} // namespace zorvik::cli
