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
#include <sys/file.h>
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

// Writes BYTES to FD from its current offset and flushes them to the disk; false when a step
// fails.
bool WriteAndSync(int fd, const std::vector<uint8_t>& bytes) {
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    return fsync(fd) == 0 && ok;
}

// An open file descriptor, closed (and its flock released) with the object.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : fd_(fd) {}
    ~CFileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// flock with OPERATION, waiting through signals.
bool Flock(int fd, int operation) {
    int r;
    while ((r = flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

// The records of the user file open at FD, read from its start up to the last whole record.
std::vector<CUserRecord> ReadRecords(int fd) {
    std::vector<CUserRecord> records;
    uint8_t block[kUserRecordSize];
    size_t have = 0;
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, block + have, sizeof block - have, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
        have += static_cast<size_t>(n);
        if (have == sizeof block) {
            records.push_back(DecodeUserRecord(block));
            have = 0;
        }
    }
    return records;
}

// The records of the user file at PATH (none when it cannot be read), read under a shared
// flock on the file so that an in-place rewrite is not seen half-done.
std::vector<CUserRecord> ReadUserFile(const std::string& path) {
    const CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || !Flock(fd.get(), LOCK_SH))
        return {};
    return ReadRecords(fd.get());
}

// The exclusive lock of every change of a user file: an flock on PATH + ".lock" (made 0600).
// Where that file cannot be made (the directory takes no new file, so the user file can only be
// rewritten in place), the user file itself is opened for writing and locked.
class CUserFileLock {
public:
    explicit CUserFileLock(const std::string& path)
        : lock_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (lock_.get() < 0) {
            file_ = std::make_unique<CFileDescriptor>(open(path.c_str(), O_RDWR | O_CLOEXEC));
            locked_ = file_->get() >= 0 && Flock(file_->get(), LOCK_EX);
        } else {
            locked_ = Flock(lock_.get(), LOCK_EX);
        }
    }
    bool Locked() const { return locked_; }
    // The user file, locked and open for writing, where the user file itself is the lock; -1
    // otherwise.
    int LockedFile() const { return file_ ? file_->get() : -1; }

private:
    CFileDescriptor lock_;
    std::unique_ptr<CFileDescriptor> file_;
    bool locked_ = false;
};

// Rewrites the user file open at FD in place under an exclusive flock on it.
bool RewriteInPlace(int fd, const std::vector<uint8_t>& bytes) {
    return Flock(fd, LOCK_EX) && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 &&
           WriteAndSync(fd, bytes);
}

// Writes BYTES as the user file at PATH while LOCK is held: a temporary file beside it renamed
// over it, or, where the directory takes no new file, the file rewritten in place.
bool WriteUserFile(const std::string& path, const std::vector<uint8_t>& bytes,
                   const CUserFileLock& lock) {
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
    if (lock.LockedFile() >= 0)
        return RewriteInPlace(lock.LockedFile(), bytes);
    const CFileDescriptor in(open(path.c_str(), O_RDWR | O_CLOEXEC));
    return in.get() >= 0 && RewriteInPlace(in.get(), bytes);
}

// Index of the first of USERS named as RECORD, or -1.
int FindByName(const std::vector<CUserRecord>& users, const CUserRecord& record) {
    for (size_t i = 0; i < users.size(); ++i)
        if (users[i].SameName(record))
            return static_cast<int>(i);
    return -1;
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

bool HasControlCharacter(std::string_view name) {
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return true;
    }
    return false;
}

bool CUserList::AddUser(const CUserRecord& record) {
    if (FindUser(record) >= 0 || HasControlCharacter(record.GetName()))
        return false;
    users_.push_back(std::make_unique<CUserRecord>(record));
    current_ = users_.back().get();
    changes_.push_back({Change::Kind::Add, record, {}});
    return true;
}

bool CUserList::SetCurrentPasswordForm(const PasswordFormBytes& form) {
    if (!current_)
        return false;
    Change change{Change::Kind::Password, *current_, current_->GetPasswordForm()};
    change.record.SetPasswordForm(form);
    current_->SetPasswordForm(form);
    changes_.push_back(change);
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
    changes_.push_back({Change::Kind::Remove, *users_[index], users_[index]->GetPasswordForm()});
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
    changes_.clear();
    source_.clear();
}

void CUserList::Become(const std::vector<CUserRecord>& result) {
    // The logged-in user stays while he is the same.
    const CUserRecord* current = current_;
    CUserRecord* stays = nullptr;
    std::vector<std::unique_ptr<CUserRecord>> users;
    for (const CUserRecord& u : result) {
        users.push_back(std::make_unique<CUserRecord>(u));
        if (current && !stays && u.SameName(*current) && u.SamePasswordForm(*current))
            stays = users.back().get();
    }
    users_ = std::move(users);
    current_ = stays;
}

void CUserList::Refresh() {
    if (source_.empty())
        return;
    std::vector<CUserRecord> result = ReadUserFile(source_);
    for (const Change& change : changes_)
        Apply(result, change);
    Become(result);
}

void CUserList::LoadFrom(const std::string& path) {
    Clear();
    for (const CUserRecord& r : ReadUserFile(path))
        users_.push_back(std::make_unique<CUserRecord>(r));
    source_ = path;
}

bool CUserList::Apply(std::vector<CUserRecord>& users, const Change& change) {
    const int index = FindByName(users, change.record);
    // A user another process has given another password (or deleted and made anew) is not the
    // one this change was made on.
    const bool unchanged =
        index >= 0 && std::memcmp(users[index].GetPasswordForm().data(), change.before.data(),
                                  kPasswordCompareSize) == 0;
    switch (change.kind) {
    case Change::Kind::Add:
        if (index >= 0)
            return false;
        users.push_back(change.record);
        return true;
    case Change::Kind::Remove:
        if (index < 0)
            return true; // deleted meanwhile: gone as asked
        if (!unchanged)
            return false;
        users.erase(users.begin() + index);
        return true;
    case Change::Kind::Password:
        if (!unchanged)
            return false;
        users[index].SetPasswordForm(change.record.GetPasswordForm());
        return true;
    }
    return false;
}

UserFileSave CUserList::Store(const std::string& path) {
    const CUserFileLock lock(path);
    if (!lock.Locked())
        return UserFileSave::Failed;
    const bool merge = path == source_;
    std::vector<CUserRecord> result;
    bool refused = false;
    if (merge) {
        result = lock.LockedFile() >= 0 ? ReadRecords(lock.LockedFile()) : ReadUserFile(path);
        for (const Change& change : changes_)
            refused = !Apply(result, change) || refused;
    } else {
        for (const auto& u : users_)
            result.push_back(*u);
    }
    std::vector<uint8_t> bytes;
    for (const CUserRecord& u : result) {
        const auto stored = EncodeUserRecord(u);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
    }
    if (!WriteUserFile(path, bytes, lock))
        return UserFileSave::Failed;
    if (merge) {
        Become(result);
        changes_.clear();
    }
    return refused ? UserFileSave::Refused : UserFileSave::Stored;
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

UserFileSave StoreUsers() {
    const std::string path = UserFilePath();
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        EnsureDirectory(path.substr(0, slash));
    return Users().Store(path);
}

void SaveUsers() {
    StoreUsers();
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
        // A name with a control character is refused as no usable name.
        if (step.record.GetName().empty() || HasControlCharacter(step.record.GetName())) {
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
    const CUserRecord* user = users.CurrentUser();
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
    users.SetCurrentPasswordForm(form);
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
