// Users and passwords: the user record (also the owner record of every phonebook file), its
// 32-byte stored form, the password form, the process-wide user list with its file "USER.DAT",
// and the decisions of the login and password dialogs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

inline constexpr const char* kUserFileName = "USER.DAT";
inline constexpr size_t kUserRecordSize = 32;
inline constexpr size_t kUserNameMax = 19;
inline constexpr size_t kPasswordMax = 9;
// The change-password boxes take one character more, so that a password too long is refused.
inline constexpr size_t kChangePasswordBoxMax = 10;
inline constexpr size_t kPasswordFormSize = 10;
// Only this many bytes of two password forms are compared.
inline constexpr size_t kPasswordCompareSize = 9;
inline constexpr uint8_t kFlagProtected = 0x42;   // 'B'
inline constexpr uint8_t kFlagUnprotected = 0x54; // 'T'

// Resource ids of the user dialogs and their messages.
inline constexpr uint32_t kStrUserCaption = 61231;
inline constexpr uint32_t kMsgWrongPassword = 61232;
inline constexpr uint32_t kMsgNameTaken = 61234;
inline constexpr uint32_t kMsgUnknownUser = 61235;
inline constexpr uint32_t kMsgEmptyName = 61236;
inline constexpr uint32_t kStrFirstUserCaption = 61237;
inline constexpr uint32_t kStrUserPane = 61242;
inline constexpr uint32_t kMsgPasswordsDiffer = 61271;
inline constexpr uint32_t kStrDeleteUserCaption = 61285;
inline constexpr uint32_t kMsgDeleteUserQuestion = 61286;

using PasswordFormBytes = std::array<uint8_t, kPasswordFormSize>;

// One user: name (at most 19 characters), password form, protection flag. A new record is all
// zero; copying copies everything.
class CUserRecord {
public:
    CUserRecord() = default;
    CUserRecord(const CUserRecord&) = default;
    CUserRecord& operator=(const CUserRecord&) = default;
    virtual ~CUserRecord();

    std::string GetName() const;
    // Takes at most 19 characters of NAME (up to a NUL) with its terminating zero.
    void SetName(std::string_view name);
    const PasswordFormBytes& GetPasswordForm() const { return form_; }
    void SetPasswordForm(const PasswordFormBytes& form) { form_ = form; }
    // 'B' when protected, 'T' when not.
    void SetProtected(bool on) { flag_ = on ? kFlagProtected : kFlagUnprotected; }
    bool IsProtected() const { return flag_ == kFlagProtected; }
    uint8_t GetFlag() const { return flag_; }
    void SetFlag(uint8_t flag) { flag_ = flag; }
    uint8_t GetSpare() const { return spare_; }
    void SetSpare(uint8_t spare) { spare_ = spare; }

    // The names are byte for byte equal (letter case counts).
    bool SameName(const CUserRecord& other) const;
    // The first 9 bytes of both password forms are equal.
    bool SamePasswordForm(const CUserRecord& other) const;

private:
    std::array<uint8_t, kUserNameMax + 1> name_{};
    PasswordFormBytes form_{};
    uint8_t flag_ = 0;
    uint8_t spare_ = 0;
};

// The password form of PASSWORD (at most 9 characters are used) for the user USERNAME: 10 bytes
// of an Argon2id hash salted from the user name. The password never leaves this function in any
// other form.
PasswordFormBytes PasswordForm(std::string_view userName, std::string_view password);
// The same into FORM; false (FORM unchanged, the error reported) when the hash fails. Where a
// form is to be stored, this one is used: PasswordForm then gives a form that matches nothing.
bool TryPasswordForm(std::string_view userName, std::string_view password, PasswordFormBytes& form);
// Whether PASSWORD is the password of RECORD (first 9 bytes of the forms).
bool PasswordMatches(const CUserRecord& record, std::string_view password);
// The older tool's password form (its owner records only): the password padded with a filler
// byte and scrambled. Used to check a password against such a record, never stored.
PasswordFormBytes OlderToolPasswordForm(std::string_view password);
// Whether PASSWORD is the password of an owner record from the older tool's files.
bool OlderToolPasswordMatches(const CUserRecord& record, std::string_view password);

// Cost of the password hash: the production cost, or a lower one for tests.
void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit);
void ResetPasswordHashCost();

// The 32-byte stored form: 19 name bytes, 9 password form bytes and 2 filler bytes scrambled as
// one block of 30, then the flag and the spare byte in clear.
std::array<uint8_t, kUserRecordSize> EncodeUserRecord(const CUserRecord& record);
CUserRecord DecodeUserRecord(const uint8_t* stored);

// Whether NAME holds a control character (below 0x20, or 0x7F); such a name is refused for a new
// user, so that it cannot break a line where it is shown.
bool HasControlCharacter(std::string_view name);

// How a save of the user list to its own file ended.
enum class UserFileSave {
    Stored,  // every change of this list is in the file
    Refused, // written, but a change met a user that another process had changed meanwhile
    Failed,  // not written; the file is as it was and the changes are kept
};

// The ordered list of users and the logged-in user. The list keeps the changes made since it
// was read (new users, deletions, password changes); saving to the file it was read from applies
// only those onto the file's current contents, under an exclusive flock on "USER.DAT.lock"
// beside it, so that users stored meanwhile by other processes stay.
class CUserList {
public:
    // Index of the first user with the record's name, or -1.
    int FindUser(const CUserRecord& record) const;
    // False when the name is taken or holds a control character; otherwise appends a copy,
    // which becomes the logged-in user.
    bool AddUser(const CUserRecord& record);
    // Index of the user with the record's name; -1 for none; -2 when the password forms differ.
    int CheckLogin(const CUserRecord& record) const;
    void LogIn(int index);
    void LogOut() { current_ = nullptr; }
    // Removes the user at INDEX; deleting the logged-in user logs out.
    void Delete(int index);
    int GetCount() const { return static_cast<int>(users_.size()); }
    // The user at INDEX, or null.
    const CUserRecord* GetUser(int index) const;
    bool IsLoggedIn() const { return current_ != nullptr; }
    // The logged-in user, or null.
    const CUserRecord* CurrentUser() const { return current_; }
    // Replaces the logged-in user's password form; false when nobody is logged in.
    bool SetCurrentPasswordForm(const PasswordFormBytes& form);
    // False when nobody is logged in.
    bool CopyCurrentUser(CUserRecord& out) const;
    // Someone is logged in, the record names that user and, when protected, carries the same
    // password form.
    bool MatchesCurrentUser(const CUserRecord& record) const;
    // Empties the list and logs out.
    void Clear();

    // Replaces the list by the users of the file at PATH (nobody logged in). A missing or
    // unreadable file gives an empty list; a partial last record is ignored.
    void LoadFrom(const std::string& path);
    // Reads the file the list was read from again, so that users other processes have added,
    // changed or deleted meanwhile show; this list's own changes not yet stored are applied onto
    // it again (and stay to be stored). The logged-in user stays when he is still there. Does
    // nothing for a list read from no file.
    void Refresh();
    // Writes the user file at PATH. For the file the list was read from: under the lock, the
    // file is read again, this list's changes are applied onto it in order (a new user whose
    // name is taken, or a password change or deletion of a user whose password form is no
    // longer the one this list knew, is refused), the result is written and becomes the list
    // (the logged-in user stays when he is still there). Any other file gets the list as it
    // is. The old file stays whole when the new one cannot be written or the file may not be
    // written.
    UserFileSave Store(const std::string& path);
    // Store, true when it stored everything.
    bool SaveTo(const std::string& path) { return Store(path) == UserFileSave::Stored; }

private:
    struct Change {
        enum class Kind { Add, Remove, Password } kind;
        CUserRecord record;         // the user as the change leaves him (Remove: as he was)
        PasswordFormBytes before{}; // Remove, Password: the password form the change was made on
    };
    // Applies CHANGE onto USERS; false when it is refused.
    static bool Apply(std::vector<CUserRecord>& users, const Change& change);
    // Makes RESULT the list, keeping the logged-in user while he is still there.
    void Become(const std::vector<CUserRecord>& result);

    std::vector<std::unique_ptr<CUserRecord>> users_;
    CUserRecord* current_ = nullptr;
    std::vector<Change> changes_;
    std::string source_; // the file the list was read from
};

// The process-wide user list.
CUserList& Users();
// Path of "USER.DAT" in the data directory.
std::string UserFilePath();
// Start-up: the user list from the user file.
void LoadUsers();
// Writes the process-wide list to the user file (see CUserList::Store), making its directory
// first.
UserFileSave StoreUsers();
// Exit: writes the user file (failures are silent) and empties the list.
void SaveUsers();
// MatchesCurrentUser of the process-wide list.
bool MatchesCurrentUser(const CUserRecord& record);

// --- Decisions of the user dialogs (the windows call these) ---

enum class LoginMode { Login, FirstUser };
enum class DialogFocus { Unchanged, Name, Password, NewPassword, RepeatedPassword };

// What a dialog does after OK: show MESSAGEID (caption 61231) when not 0, move the focus, and
// close when CLOSE is set. CONFIRM asks the login dialog to run the password confirmation for
// RECORD before the new user is added.
struct DialogStep {
    uint32_t messageId = 0;
    DialogFocus focus = DialogFocus::Unchanged;
    bool close = false;
    bool confirm = false;
    CUserRecord record;
};

// What the user list dialog answered, and what the login dialog does with it.
enum class UserListChoice { Name, Nothing, NewUser };
struct UserListStep {
    LoginMode mode;    // NewUser switches to first-user mode (caption 61237, no list button)
    DialogFocus focus; // Password after a chosen name, else Name
    bool takeName;     // put the chosen name into the name box
    bool clearName;    // empty the name box
};
UserListStep AfterUserList(LoginMode mode, UserListChoice choice);

// First-user mode when the list is empty, else login mode.
LoginMode LoginModeFor(const CUserList& users);
// The login dialog's OK with the texts of its name and password boxes (cut to 19 and 9
// characters). In login mode a right password logs the user in.
DialogStep LoginOk(CUserList& users, LoginMode mode, std::string_view nameBox,
                   std::string_view passwordBox);
// After the confirmation of a new user ended with OK: adds and logs in the user.
bool AddConfirmedUser(CUserList& users, const CUserRecord& record);
// The confirm and query dialogs' OK: closes when TYPED is the record's password, else 61232.
DialogStep PasswordCheckOk(const CUserRecord& record, std::string_view typed);
// The change-password dialog's OK: the new password must have 1 to 9 characters (61232) and its
// repetition must be the same (61271); then the logged-in user's password form is replaced.
DialogStep ChangePasswordOk(CUserList& users, std::string_view newPassword,
                            std::string_view repeated);
// The delete-user command after Yes: logs the logged-in user out and deletes him. False when
// nobody is logged in.
bool DeleteCurrentUser(CUserList& users);
// Text of the user pane: string 61242 followed by the logged-in user's name.
std::string UserPaneText(const CUserList& users);

} // namespace zorvik
