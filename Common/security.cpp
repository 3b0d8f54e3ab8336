#include "Common/security.h"

#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/scramble.h"
#include "Platform/base/dirs.h"
#include "Platform/framework/document.h"

#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace zorvik {

namespace {

// Error numbers of this module in the error log.
constexpr int kErrNoDataDirectory = 4;
constexpr int kErrPasswordHash = 30;

// Context of the salt derived from a user name.
constexpr std::string_view kSaltContext = "ZorvikE user password salt v1";
// Filler of the older tool's password form.
constexpr uint8_t kOlderPasswordFiller = 0xA7;
// The two filler bytes of the stored record form.
constexpr uint8_t kStoredFiller[2] = {0x3C, 0xC3};
constexpr size_t kScrambledPart = 30;

std::atomic<unsigned long long> g_opsLimit{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<size_t> g_memLimit{crypto_pwhash_MEMLIMIT_INTERACTIVE};

// TEXT up to its first NUL, at most MAX characters.
std::string_view Cut(std::string_view text, size_t max) {
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    return text.substr(0, std::min(text.size(), max));
}

// Writes BYTES to FD, flushes them to the disk and closes FD; false when any step fails.
bool WriteAndClose(int fd, const std::vector<uint8_t>& bytes) {
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    return close(fd) == 0 && ok;
}

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

CUserRecord::~CUserRecord() = default;

std::string CUserRecord::GetName() const {
    const char* p = reinterpret_cast<const char*>(name_.data());
    return std::string(p, strnlen(p, name_.size()));
}

void CUserRecord::SetName(std::string_view name) {
    name = Cut(name, kUserNameMax);
    name_.fill(0);
    std::memcpy(name_.data(), name.data(), name.size());
}

bool CUserRecord::SameName(const CUserRecord& other) const {
    return GetName() == other.GetName();
}

bool CUserRecord::SamePasswordForm(const CUserRecord& other) const {
    return std::memcmp(form_.data(), other.form_.data(), kPasswordCompareSize) == 0;
}

void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit) {
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

void ResetPasswordHashCost() {
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

bool TryPasswordForm(std::string_view userName, std::string_view password,
                     PasswordFormBytes& form) {
    const std::string_view name = Cut(userName, kUserNameMax);
    const std::string_view pw = Cut(password, kPasswordMax);

    uint8_t salt[crypto_pwhash_SALTBYTES];
    uint8_t hash[crypto_pwhash_BYTES_MIN];
    static_assert(sizeof hash >= kPasswordFormSize);
    bool ok = SodiumReady();
    if (ok) {
        std::string message(kSaltContext);
        message.push_back('\0');
        message.append(name);
        crypto_generichash(salt, sizeof salt, reinterpret_cast<const uint8_t*>(message.data()),
                           message.size(), nullptr, 0);
        ok = crypto_pwhash(hash, sizeof hash, pw.data(), pw.size(), salt, g_opsLimit, g_memLimit,
                           crypto_pwhash_ALG_ARGON2ID13) == 0;
    }
    if (ok)
        std::memcpy(form.data(), hash, form.size());
    else
        ZORVIK_REPORT_ERROR(kErrPasswordHash);
    sodium_memzero(hash, sizeof hash);
    return ok;
}

PasswordFormBytes PasswordForm(std::string_view userName, std::string_view password) {
    PasswordFormBytes form{};
    if (!TryPasswordForm(userName, password, form)) {
        // A form that matches no password: a failed hash must never admit anybody.
        std::random_device random;
        for (auto& b : form)
            b = static_cast<uint8_t>(random());
    }
    return form;
}

bool PasswordMatches(const CUserRecord& record, std::string_view password) {
    CUserRecord typed;
    typed.SetPasswordForm(PasswordForm(record.GetName(), password));
    return typed.SamePasswordForm(record);
}

PasswordFormBytes OlderToolPasswordForm(std::string_view password) {
    const std::string_view pw = Cut(password, kPasswordMax);
    PasswordFormBytes form;
    form.fill(kOlderPasswordFiller);
    std::memcpy(form.data(), pw.data(), pw.size());
    ScrambleBytes(form.data(), form.data(), form.size());
    return form;
}

bool OlderToolPasswordMatches(const CUserRecord& record, std::string_view password) {
    CUserRecord typed;
    typed.SetPasswordForm(OlderToolPasswordForm(password));
    return typed.SamePasswordForm(record);
}

std::array<uint8_t, kUserRecordSize> EncodeUserRecord(const CUserRecord& record) {
    std::array<uint8_t, kUserRecordSize> out{};
    const std::string name = record.GetName();
    std::memcpy(out.data(), name.data(), name.size());
    std::memcpy(out.data() + kUserNameMax, record.GetPasswordForm().data(), kPasswordCompareSize);
    out[28] = kStoredFiller[0];
    out[29] = kStoredFiller[1];
    ScrambleBytes(out.data(), out.data(), kScrambledPart);
    out[30] = record.GetFlag();
    out[31] = record.GetSpare();
    return out;
}

CUserRecord DecodeUserRecord(const uint8_t* stored) {
    uint8_t plain[kScrambledPart];
    UnscrambleBytes(plain, stored, kScrambledPart);
    CUserRecord record;
    record.SetName(std::string_view(reinterpret_cast<const char*>(plain), kUserNameMax));
    PasswordFormBytes form{};
    std::memcpy(form.data(), plain + kUserNameMax, kPasswordCompareSize);
    record.SetPasswordForm(form);
    record.SetFlag(stored[30]);
    record.SetSpare(stored[31]);
    return record;
}

// --- CUserList ---

int CUserList::FindUser(const CUserRecord& record) const {
    for (size_t i = 0; i < users_.size(); ++i)
        if (users_[i]->SameName(record))
            return static_cast<int>(i);
    return -1;
}

bool CUserList::AddUser(const CUserRecord& record) {
    if (FindUser(record) >= 0)
        return false;
    users_.push_back(std::make_unique<CUserRecord>(record));
    current_ = users_.back().get();
    return true;
}

int CUserList::CheckLogin(const CUserRecord& record) const {
    const int index = FindUser(record);
    if (index < 0)
        return -1;
    return users_[index]->SamePasswordForm(record) ? index : -2;
}

void CUserList::LogIn(int index) {
    if (index >= 0 && index < GetCount())
        current_ = users_[index].get();
}

void CUserList::Delete(int index) {
    if (index < 0 || index >= GetCount())
        return;
    if (users_[index].get() == current_)
        current_ = nullptr;
    users_.erase(users_.begin() + index);
}

const CUserRecord* CUserList::GetUser(int index) const {
    return index >= 0 && index < GetCount() ? users_[index].get() : nullptr;
}

bool CUserList::CopyCurrentUser(CUserRecord& out) const {
    if (!current_)
        return false;
    out = *current_;
    return true;
}

bool CUserList::MatchesCurrentUser(const CUserRecord& record) const {
    if (!current_ || !record.SameName(*current_))
        return false;
    return !record.IsProtected() || record.SamePasswordForm(*current_);
}

void CUserList::Clear() {
    current_ = nullptr;
    users_.clear();
}

void CUserList::LoadFrom(const std::string& path) {
    Clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    uint8_t block[kUserRecordSize];
    while (std::fread(block, 1, sizeof block, f) == sizeof block)
        users_.push_back(std::make_unique<CUserRecord>(DecodeUserRecord(block)));
    std::fclose(f);
}

bool CUserList::SaveTo(const std::string& path) const {
    std::vector<uint8_t> bytes;
    for (const auto& u : users_) {
        const auto stored = EncodeUserRecord(*u);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
    }
    // Written beside the file and renamed over it by the framework's save, so that a failed write
    // keeps the old file (and a file that may not be written is left as it is).
    int err = 0;
    if (WriteFileAtomically(
            path, [&](CFile& f) { return f.Write(bytes.data(), bytes.size()); }, &err))
        return true;
    // The directory takes no new file, but the file itself may be written: it is rewritten in
    // place. Any other failure keeps the old file.
    if ((err != EACCES && err != EPERM) || access(path.c_str(), W_OK) != 0)
        return false;
    const int in = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return in >= 0 && WriteAndClose(in, bytes);
}

CUserList& Users() {
    static CUserList list;
    return list;
}

std::string UserFilePath() {
    const std::string dir = DataDirectory();
    if (dir.empty()) {
        ZORVIK_REPORT_SYSTEM_ERROR(kErrNoDataDirectory, ENOENT);
        return kUserFileName;
    }
    return JoinPath(dir, kUserFileName);
}

void LoadUsers() {
    Users().LoadFrom(UserFilePath());
}

void SaveUsers() {
    const std::string path = UserFilePath();
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        EnsureDirectory(path.substr(0, slash));
    Users().SaveTo(path);
    Users().Clear();
}

bool MatchesCurrentUser(const CUserRecord& record) {
    return Users().MatchesCurrentUser(record);
}

// --- Dialog decisions ---

LoginMode LoginModeFor(const CUserList& users) {
    return users.GetCount() == 0 ? LoginMode::FirstUser : LoginMode::Login;
}

UserListStep AfterUserList(LoginMode mode, UserListChoice choice) {
    switch (choice) {
    case UserListChoice::NewUser:
        return {LoginMode::FirstUser, DialogFocus::Name, false, true};
    case UserListChoice::Name:
        return {mode, DialogFocus::Password, true, false};
    case UserListChoice::Nothing:
        break;
    }
    return {mode, DialogFocus::Name, false, false};
}

DialogStep LoginOk(CUserList& users, LoginMode mode, std::string_view nameBox,
                   std::string_view passwordBox) {
    DialogStep step;
    step.record.SetName(Cut(nameBox, kUserNameMax));
    // A failed hash has been reported: nobody logs in, no user is made, the dialog stays open.
    PasswordFormBytes form{};
    if (!TryPasswordForm(step.record.GetName(), Cut(passwordBox, kPasswordMax), form)) {
        step.focus = DialogFocus::Password;
        return step;
    }
    step.record.SetPasswordForm(form);
    if (mode == LoginMode::FirstUser) {
        if (step.record.GetName().empty()) {
            step.messageId = kMsgEmptyName;
            step.focus = DialogFocus::Name;
        } else if (users.FindUser(step.record) >= 0) {
            step.messageId = kMsgNameTaken;
            step.focus = DialogFocus::Name;
        } else {
            step.confirm = true;
        }
        return step;
    }
    const int index = users.CheckLogin(step.record);
    if (index == -2) {
        step.messageId = kMsgWrongPassword;
        step.focus = DialogFocus::Password;
    } else if (index < 0) {
        step.messageId = kMsgUnknownUser;
        step.focus = DialogFocus::Name;
    } else {
        users.LogIn(index);
        step.close = true;
    }
    return step;
}

bool AddConfirmedUser(CUserList& users, const CUserRecord& record) {
    return users.AddUser(record);
}

DialogStep PasswordCheckOk(const CUserRecord& record, std::string_view typed) {
    DialogStep step;
    if (PasswordMatches(record, Cut(typed, kPasswordMax))) {
        step.close = true;
    } else {
        step.messageId = kMsgWrongPassword;
        step.focus = DialogFocus::Password;
    }
    return step;
}

DialogStep ChangePasswordOk(CUserList& users, std::string_view newPassword,
                            std::string_view repeated) {
    DialogStep step;
    CUserRecord* user = users.CurrentUser();
    newPassword = Cut(newPassword, kChangePasswordBoxMax);
    repeated = Cut(repeated, kChangePasswordBoxMax);
    if (!user || newPassword.empty() || newPassword.size() > kPasswordMax) {
        step.messageId = kMsgWrongPassword;
        step.focus = DialogFocus::NewPassword;
        return step;
    }
    if (repeated != newPassword) {
        step.messageId = kMsgPasswordsDiffer;
        step.focus = DialogFocus::RepeatedPassword;
        return step;
    }
    // A failed hash has been reported; the old password stays and the dialog stays open.
    PasswordFormBytes form{};
    if (!TryPasswordForm(user->GetName(), newPassword, form))
        return step;
    user->SetPasswordForm(form);
    step.close = true;
    return step;
}

bool DeleteCurrentUser(CUserList& users) {
    const CUserRecord* current = users.CurrentUser();
    if (!current)
        return false;
    const int index = users.FindUser(*current);
    users.LogOut();
    users.Delete(index);
    return true;
}

std::string UserPaneText(const CUserList& users) {
    std::string text = LoadResString(kStrUserPane);
    if (const CUserRecord* u = users.CurrentUser())
        text += u->GetName();
    return text;
}

} // namespace zorvik
