/*
 * Answers registry calls from two trees: the user's keys and values, kept in an SQLite database,
 * and a fixed read-only machine path whose deepest key lists the serial ports. A handle is looked
 * up in a locked table and copied, and the call then works on the copy, branching on whether the
 * key belongs to the machine. User calls take the calling thread's own database connection, which
 * is opened and given its schema on first use. Creating and deleting keys run inside an immediate
 * write transaction, while setting or deleting a value is a single statement. A user handle holds
 * just a row id, so a key can be deleted while handles to it are open, and several calls check for
 * that and report it.
 */
#include "Platform/registry/registry.h"

#include "Platform/base/dirs.h"

#include <fcntl.h>
#include <libserialport.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zorvik {

namespace {

// Serves both as SQLite's busy timeout and as the limit of the retry loop in UseWal.
constexpr int kBusyTimeoutMs = 10000;
// Both name limits are compared with std::string sizes, so they count bytes, not characters.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr int kSchemaVersion = 1;
// Must equal the id that CreateSchema inserts for the root row. LookUp hands it out for
// HKEY_CURRENT_USER.
constexpr int64_t kUserRootId = 1;

// The machine's part: HKLM -> HARDWARE -> DEVICEMAP -> SERIALCOMM.
constexpr const char* kMachinePath[] = {"HARDWARE", "DEVICEMAP", "SERIALCOMM"};
// Must equal the number of names in kMachinePath, because a depth below it is used as an index
// into that array.
constexpr int kSerialCommDepth = 3;

// Both strings are reported by their size(), so the length given for the data includes the zero:
// "COM1" is delivered as 5 bytes.
struct PortValue {
    std::string name; // the device path
    std::string data; // the port name the serial layer opens, with its terminating zero
};

} // namespace

// An open key: a row of the user database, or a node of the machine's fixed tree.
struct RegistryKey {
    bool machine = false;
    int64_t id = 0; // user key: row id in keys
    int depth = 0;  // machine key: 0 root, 3 SERIALCOMM
    // The rights asked for at opening, stored as given and tested by later calls. Writes to a
    // machine key are refused whatever stands here.
    REGSAM sam = 0;
    std::vector<PortValue> ports; // SERIALCOMM: the ports as seen when the key was opened
};

namespace {

// ---- handles -------------------------------------------------------------------------------

std::mutex g_handleLock;
// The open keys. The table is never destroyed, so keys closed by static destructors (a settings
// store left set up at exit) still find it.
std::map<RegistryKey*, std::unique_ptr<RegistryKey>>& Handles() {
    static auto& handles = *new std::map<RegistryKey*, std::unique_ptr<RegistryKey>>;
    return handles;
}

// The object's address serves as both handle and map key, while the map's unique_ptr owns the
// object. The address has to be read before the pointer is moved away.
HKEY AddHandle(std::unique_ptr<RegistryKey> key) {
    std::lock_guard<std::mutex> g(g_handleLock);
    RegistryKey* raw = key.get();
    Handles().emplace(raw, std::move(key));
    return raw;
}

// A copy of what KEY stands for, or false when KEY is no valid handle.
bool LookUp(HKEY key, RegistryKey& out) {
    // The two predefined roots are constants that never enter the table, so they are answered
    // without the lock.
    if (key == HKEY_CURRENT_USER) {
        out = RegistryKey{false, kUserRootId, 0, KEY_ALL_ACCESS, {}};
        return true;
    }
    if (key == HKEY_LOCAL_MACHINE) {
        out = RegistryKey{true, 0, 0, KEY_READ, {}};
        return true;
    }
    std::lock_guard<std::mutex> g(g_handleLock);
    // The handle is only compared with the table's keys and not dereferenced, so a value that is
    // not in the table yields false instead of a bad read.
    auto it = Handles().find(key);
    if (it == Handles().end())
        return false;
    // The copy is made under the lock, so another thread may close the handle while the caller
    // still works with its copy.
    out = *it->second;
    return true;
}

// ---- names ---------------------------------------------------------------------------------

bool EqualNoCase(const std::string& a, const char* b) {
    // Folds ASCII letters only, as SQLite's NOCASE does for names in the user database:
    // "serialcomm" equals "SERIALCOMM", but bytes from 128 up must match exactly.
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && !(x < 128 && y < 128 && std::tolower(x) == std::tolower(y)))
            return false;
    }
    return true;
}

// Splits a key path at its backslashes; false when a part is too long.
bool SplitPath(const char* subKey, std::vector<std::string>& parts) {
    // Empty parts are dropped, so "\A\\B\" gives A and B. A null or empty path gives no parts,
    // which callers take as the base key itself.
    parts.clear();
    if (!subKey)
        return true;
    std::string cur;
    // The terminating zero goes through the same branch as a backslash, so the last part is stored
    // before the loop ends.
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!cur.empty())
                parts.push_back(std::move(cur));
            // A moved-from string has unspecified contents; clearing it makes the next part start
            // empty.
            cur.clear();
            if (*p == '\0')
                break;
        } else {
            cur += *p;
        }
    }
    for (const auto& s : parts)
        if (s.size() > kMaxKeyNameLength)
            return false;
    return true;
}

// A null name and an empty one both mean the key's unnamed value.
const char* ValueName(const char* name) {
    return name ? name : "";
}

// Copies a value into the caller's buffers as RegQueryValueEx does.
LONG DeliverValue(DWORD type, const uint8_t* bytes, size_t size, DWORD* typeOut, uint8_t* data,
                  DWORD* dataSize) {
    // A buffer without a size cannot be filled within bounds. A size without a buffer is fine and
    // asks just for the length.
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (typeOut)
        *typeOut = type;
    if (!dataSize)
        return ERROR_SUCCESS;
    // The caller's capacity must be read before the same variable receives the value's full size.
    // With room 3 and a 5-byte value, the caller gets ERROR_MORE_DATA, a size of 5 and no bytes,
    // and can retry with a larger buffer.
    const DWORD room = *dataSize;
    *dataSize = static_cast<DWORD>(size);
    if (!data)
        return ERROR_SUCCESS;
    if (room < size)
        return ERROR_MORE_DATA;
    if (size)
        std::memcpy(data, bytes, size);
    return ERROR_SUCCESS;
}

// Copies a name into the caller's buffer as RegEnumValue does.
LONG DeliverName(const std::string& n, char* name, DWORD* nameSize) {
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    // On entry the size counts the terminating zero, on return it does not: a 10-character name
    // needs 11 and reports 10. When the room is too small the size is left unchanged, unlike in
    // DeliverValue.
    if (*nameSize < n.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, n.data(), n.size());
    name[n.size()] = '\0';
    *nameSize = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

// ---- the machine's serial devices ------------------------------------------------------------

// The port name for a device path: "COMn" for /dev/ttyS(n-1), the path itself otherwise.
std::string PortNameFor(const std::string& device) {
    // "/dev/ttyS0" gives "COM1" and "/dev/ttyS11" gives "COM12", while "/dev/ttyUSB0" does not
    // have the prefix and stays as it is.
    const std::string prefix = "/dev/ttyS";
    if (device.size() > prefix.size() && device.compare(0, prefix.size(), prefix) == 0) {
        // The size test above guarantees at least one character here. The limit of four digits
        // keeps std::stoi within the range of int, so "/dev/ttyS12345" falls through to the plain
        // path.
        std::string digits = device.substr(prefix.size());
        if (digits.size() <= 4 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "COM" + std::to_string(std::stoi(digits) + 1);
    }
    return device;
}

// Builds the list afresh on each call. When the environment variable is set, even to an empty
// text, its colon-separated paths replace the search for devices entirely.
std::vector<PortValue> SerialPorts() {
    std::vector<std::string> devices;
    if (const char* list = std::getenv(kEnvSerialPorts)) {
        std::string cur;
        for (const char* p = list;; ++p) {
            if (*p == ':' || *p == '\0') {
                if (!cur.empty())
                    devices.push_back(cur);
                cur.clear();
                if (!*p)
                    break;
            } else {
                cur += *p;
            }
        }
    } else {
        // libserialport lists only ports that exist (a serial8250 port without a UART is left out).
        sp_port** ports = nullptr;
        if (sp_list_ports(&ports) == SP_OK && ports) {
            // The list ends with a null pointer. The names belong to it, so they are copied into
            // strings before it is freed.
            for (sp_port** p = ports; *p; ++p)
                if (const char* name = sp_get_port_name(*p))
                    devices.push_back(name);
            sp_free_port_list(ports);
        }
    }
    // Sorting brings duplicates together for std::unique and gives enumeration a fixed order. It
    // is text order, so "/dev/ttyS10" comes before "/dev/ttyS2".
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    std::vector<PortValue> values;
    // The serial drivers store their port names as text with the terminating zero, and readers
    // that reuse one buffer for every value rely on it.
    for (auto& d : devices)
        values.push_back({d, PortNameFor(d) + '\0'});
    return values;
}

// ---- the user database -----------------------------------------------------------------------

class Stmt {
public:
    // A failed prepare is remembered and returned by Step, so callers can chain their binds and
    // check one result. The object must be destroyed before its connection is closed.
    Stmt(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool Ok() const { return m_rc == SQLITE_OK && m_stmt; }
    // Parameters count from 1, while the columns read by Int and Text count from 0.
    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Stmt& Bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may
        // be bound.
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& BindBlob(int i, const uint8_t* p, size_t n) {
        // SQLite binds a null pointer as NULL, which the NOT NULL data column would refuse. A
        // value of no bytes therefore gets a real address with length 0 and is stored as an empty
        // blob.
        static const uint8_t empty = 0;
        sqlite3_bind_blob(m_stmt, i, n ? p : &empty, static_cast<int>(n), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return Ok() ? sqlite3_step(m_stmt) : m_rc; }
    int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }
    std::string Text(int col) {
        // Reading as a blob with an explicit length keeps zero bytes inside the data. SQLite
        // returns a null pointer for an empty blob, which becomes an empty string here.
        const void* p = sqlite3_column_blob(m_stmt, col);
        int n = sqlite3_column_bytes(m_stmt, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    bool IsNull(int col) { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CreateSchema(sqlite3* db) {
    {
        // The block ends this statement before BEGIN. Left standing on its row, it would keep a
        // read snapshot open, and the write lock could then be refused if another connection had
        // written since.
        Stmt v(db, "PRAGMA user_version");
        if (v.Step() == SQLITE_ROW && v.Int(0) == kSchemaVersion)
            return true;
    }
    // Two first starts can both read the old version. The second waits here, and then IF NOT
    // EXISTS and OR IGNORE turn its statements into no-ops.
    if (!Exec(db, "BEGIN IMMEDIATE"))
        return false;
    // AUTOINCREMENT keeps SQLite from giving a deleted key's id to a new one, so an old handle
    // finds no row instead of someone else's key. The root's parent is 0, an id that no key has.
    bool ok = Exec(db, "CREATE TABLE IF NOT EXISTS keys("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " parent INTEGER NOT NULL,"
                       " name TEXT NOT NULL COLLATE NOCASE,"
                       " UNIQUE(parent, name))") &&
              Exec(db, "CREATE TABLE IF NOT EXISTS vals("
                       " key_id INTEGER NOT NULL REFERENCES keys(id),"
                       " name TEXT NOT NULL COLLATE NOCASE,"
                       " type INTEGER NOT NULL,"
                       " data BLOB NOT NULL,"
                       " PRIMARY KEY(key_id, name)) WITHOUT ROWID") &&
              Exec(db, "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, 0, '')") &&
              Exec(db, "PRAGMA user_version = 1");
    // A failed COMMIT may leave the transaction open, so it is rolled back as well; otherwise the
    // connection would keep its lock.
    if (!ok || !Exec(db, "COMMIT")) {
        Exec(db, "ROLLBACK");
        return false;
    }
    return true;
}

// Puts the database into WAL mode. Changing the journal mode needs a lock for which SQLite does
// not call the busy handler, so while another connection (a first start in another thread or
// process) holds the database, the change is tried again until the busy timeout has passed.
bool UseWal(sqlite3* db) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        Stmt wal(db, "PRAGMA journal_mode=WAL");
        int rc = wal.Step();
        if (rc == SQLITE_ROW)
            return wal.Text(0) == "wal";
        // Extended result codes carry the basic code in their low 8 bits. Errors other than busy
        // or locked would not pass with time, so they end the loop at once.
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// One connection per thread. A child process after fork() leaves the inherited connection alone
// (it must not be used or closed there) and opens its own.
struct Connection {
    sqlite3* db = nullptr;
    std::string path;
    // The process that opened db. Drop compares it with getpid() to tell a connection inherited
    // through fork() from its own.
    pid_t pid = 0;

    void Drop() {
        if (db && pid == getpid())
            sqlite3_close_v2(db);
        db = nullptr;
    }
    ~Connection() { Drop(); }
};
// Its destructor closes the connection when the thread ends.
thread_local Connection t_connection;

sqlite3* Database() {
    // The path is worked out on every call, so a changed configuration directory makes the thread
    // drop its connection and open the other database.
    const std::string path = RegistryDatabasePath();
    Connection& c = t_connection;
    if (c.db && (c.pid != getpid() || c.path != path))
        c.Drop();
    if (c.db)
        return c.db;
    if (path.empty() || !EnsureDirectory(ConfigDirectory()))
        return nullptr;
    // The database is private to its owner; SQLite gives its -wal and -shm files the mode of
    // the database file.
    if (int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // The exclusive create above fails when the file already exists, which leaves that file's mode
    // alone. Its failure is not reported; the open below decides whether the database can be used.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a connection object even when opening fails, and it has to be
        // closed too.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Set before the first statement, so that the setup below already waits for other connections.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // RegSetValueEx needs the extended code to tell a foreign key failure from other constraint
    // errors.
    sqlite3_extended_result_codes(db, 1);
    bool ok = UseWal(db) && Exec(db, "PRAGMA synchronous=NORMAL") &&
              Exec(db, "PRAGMA foreign_keys=ON") && CreateSchema(db);
    if (!ok) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The connection is kept only once setup has succeeded, so after a failure the next call
    // starts over.
    c.db = db;
    c.path = path;
    c.pid = getpid();
    return db;
}

// Runs a write transaction; BEGIN IMMEDIATE takes the write lock at once, so the busy timeout
// covers waiting for another writer.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : m_db(db) { m_ok = Exec(db, "BEGIN IMMEDIATE"); }
    // Every early return between BEGIN and Commit is undone here. Statements declared after the
    // transaction object are destroyed first, so they are finished by then.
    ~WriteTransaction() {
        if (m_ok && !m_done)
            Exec(m_db, "ROLLBACK");
    }
    bool Ok() const { return m_ok; }
    bool Commit() {
        // Set before the attempt because a failed COMMIT is rolled back right here, and the
        // destructor must not do it again.
        m_done = true;
        if (Exec(m_db, "COMMIT"))
            return true;
        Exec(m_db, "ROLLBACK");
        return false;
    }

private:
    sqlite3* m_db;
    bool m_ok = false;
    bool m_done = false;
};

// The child PARENT/NAME: its id, 0 when it does not exist, -1 on a database error.
int64_t ChildId(sqlite3* db, int64_t parent, const std::string& name) {
    // The column's NOCASE collation makes the comparison ignore ASCII case, and UNIQUE(parent,
    // name) allows one match at most. The root has id 1, so 0 is free to mean "not found".
    Stmt s(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    s.Bind(1, parent).Bind(2, name);
    int rc = s.Step();
    if (rc == SQLITE_ROW)
        return s.Int(0);
    return rc == SQLITE_DONE ? 0 : -1;
}

// 1 when key ID exists, 0 when not, -1 on a database error.
int KeyExists(sqlite3* db, int64_t id) {
    Stmt s(db, "SELECT 1 FROM keys WHERE id = ?1");
    s.Bind(1, id);
    int rc = s.Step();
    if (rc == SQLITE_ROW)
        return 1;
    return rc == SQLITE_DONE ? 0 : -1;
}

// Resolves PARTS below user key BASE; ERROR_FILE_NOT_FOUND when a part is missing.
LONG ResolveUser(sqlite3* db, int64_t base, const std::vector<std::string>& parts, int64_t& id) {
    // The base is tested first, so a handle to a deleted key gives ERROR_KEY_DELETED rather than a
    // missing path. With no parts the base itself is the result.
    int exists = KeyExists(db, base);
    if (exists < 0)
        return ERROR_CANTREAD;
    if (exists == 0)
        return ERROR_KEY_DELETED;
    id = base;
    for (const auto& p : parts) {
        int64_t child = ChildId(db, id, p);
        if (child < 0)
            return ERROR_CANTREAD;
        if (child == 0)
            return ERROR_FILE_NOT_FOUND;
        id = child;
    }
    return ERROR_SUCCESS;
}

// ---- the machine's keys ----------------------------------------------------------------------

LONG ResolveMachine(int base, const std::vector<std::string>& parts, int& depth) {
    depth = base;
    for (const auto& p : parts) {
        // The depth test comes first and keeps the index inside kMachinePath. From depth 1, the
        // part "devicemap" matches entry 1 and leads to depth 2; below SERIALCOMM nothing is
        // found.
        if (depth >= kSerialCommDepth || !EqualNoCase(p, kMachinePath[depth]))
            return ERROR_FILE_NOT_FOUND;
        ++depth;
    }
    return ERROR_SUCCESS;
}

// The common start of opening and creating: the base key and the parts of the path below it.
LONG StartPath(HKEY key, const char* subKey, HKEY* result, RegistryKey& base,
               std::vector<std::string>& parts) {
    // Once the pointer is known to be usable, the result is set to null, so later failures leave
    // the caller with a null handle.
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!LookUp(key, base))
        return ERROR_INVALID_HANDLE;
    return SplitPath(subKey, parts) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

} // namespace

// Without a configuration directory the path is empty, which makes Database() return null and the
// calls report ERROR_CANTOPEN.
std::string RegistryDatabasePath() {
    std::string dir = ConfigDirectory();
    return dir.empty() ? std::string() : JoinPath(dir, kRegistryFileName);
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM sam, HKEY* result) {
    RegistryKey base;
    std::vector<std::string> parts;
    if (LONG rc = StartPath(key, subKey, result, base, parts); rc != ERROR_SUCCESS)
        return rc;
    auto opened = std::make_unique<RegistryKey>();
    // The requested rights are recorded without being compared with those of the base key.
    opened->sam = sam;
    if (base.machine) {
        opened->machine = true;
        LONG rc = ResolveMachine(base.depth, parts, opened->depth);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The ports are listed once, here, so indexes stay steady while the handle is open; a
        // device plugged in later shows up after the key is opened again. Machine keys above this
        // depth have no values.
        if (opened->depth == kSerialCommDepth)
            opened->ports = SerialPorts();
    } else {
        sqlite3* db = Database();
        if (!db)
            return ERROR_CANTOPEN;
        LONG rc = ResolveUser(db, base.id, parts, opened->id);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    *result = AddHandle(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, const char*, DWORD, REGSAM sam,
                    const void*, HKEY* result, DWORD* disposition) {
    RegistryKey base;
    std::vector<std::string> parts;
    if (LONG rc = StartPath(key, subKey, result, base, parts); rc != ERROR_SUCCESS)
        return rc;
    if (base.machine) {
        // The machine's keys are read-only: only existing ones can be "created".
        if (RegOpenKeyEx(key, subKey, 0, sam, result) != ERROR_SUCCESS)
            return ERROR_ACCESS_DENIED;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    // An empty path creates nothing and merely opens the base key again, so it does not need the
    // right to create subkeys.
    if (!parts.empty() && !(base.sam & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    // The write lock is taken before the first lookup, so no other writer can delete a parent or
    // insert the same child between the check and the insert.
    WriteTransaction tx(db);
    if (!tx.Ok())
        return ERROR_CANTWRITE;
    int exists = KeyExists(db, base.id);
    if (exists <= 0)
        return exists < 0 ? ERROR_CANTREAD : ERROR_KEY_DELETED;
    int64_t id = base.id;
    bool created = false;
    for (const auto& p : parts) {
        int64_t child = ChildId(db, id, p);
        if (child < 0)
            return ERROR_CANTREAD;
        if (child == 0) {
            Stmt ins(db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
            ins.Bind(1, id).Bind(2, p);
            if (ins.Step() != SQLITE_DONE)
                return ERROR_CANTWRITE;
            // The row id is kept per connection and each thread has its own, so inserts by other
            // threads cannot change it.
            child = sqlite3_last_insert_rowid(db);
            created = true;
        } else {
            created = false;
        }
        // After the loop, created speaks for the last part. With A present and B missing, "A\B"
        // reports a new key; called again, it reports an existing one.
        id = child;
    }
    if (!tx.Commit())
        return ERROR_CANTWRITE;
    // The handle is made after the commit, so a failed call leaves no handle to a key that was
    // rolled back.
    auto opened = std::make_unique<RegistryKey>();
    opened->id = id;
    opened->sam = sam;
    *result = AddHandle(std::move(opened));
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // The predefined roots are not in the table; closing them succeeds and changes nothing.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    // Declared outside the locked block, so the key and its port list are freed after the lock is
    // released.
    std::unique_ptr<RegistryKey> gone;
    {
        std::lock_guard<std::mutex> g(g_handleLock);
        auto it = Handles().find(key);
        if (it == Handles().end())
            return ERROR_INVALID_HANDLE;
        gone = std::move(it->second);
        Handles().erase(it);
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, uint8_t* data, DWORD* size) {
    RegistryKey k;
    if (!LookUp(key, k))
        return ERROR_INVALID_HANDLE;
    if (!(k.sam & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const std::string n = ValueName(name);
    if (k.machine) {
        // The list is filled for SERIALCOMM alone, so at other depths the loop finds nothing and
        // the value is reported missing.
        for (const auto& p : k.ports)
            if (EqualNoCase(p.name, n.c_str()))
                return DeliverValue(REG_SZ, reinterpret_cast<const uint8_t*>(p.data.data()),
                                    p.data.size(), type, data, size);
        return ERROR_FILE_NOT_FOUND;
    }
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    Stmt s(db, "SELECT type, data FROM vals WHERE key_id = ?1 AND name = ?2");
    s.Bind(1, k.id).Bind(2, n);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        // The string holds the bytes until DeliverValue has copied them into the caller's buffer.
        std::string bytes = s.Text(1);
        return DeliverValue(static_cast<DWORD>(s.Int(0)),
                            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), type,
                            data, size);
    }
    if (rc != SQLITE_DONE)
        return ERROR_CANTREAD;
    // No row has two possible causes: the key lacks this value, or the key itself is gone. A
    // second query tells them apart.
    int exists = KeyExists(db, k.id);
    if (exists < 0)
        return ERROR_CANTREAD;
    return exists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const uint8_t* data, DWORD size) {
    RegistryKey k;
    if (!LookUp(key, k))
        return ERROR_INVALID_HANDLE;
    if (k.machine || !(k.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const std::string n = ValueName(name);
    if (n.size() > kMaxValueNameLength || (size && !data))
        return ERROR_INVALID_PARAMETER;
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    // Insert and update are one statement, so two writers of the same name cannot collide between
    // a check and a write. An update changes type and data but keeps the stored spelling: setting
    // "PORT" over "Port" leaves "Port".
    Stmt s(db,
           "INSERT INTO vals(key_id, name, type, data) VALUES(?1, ?2, ?3, ?4)"
           " ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.Bind(1, k.id).Bind(2, n).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data, size);
    int rc = s.Step();
    if (rc == SQLITE_DONE)
        return ERROR_SUCCESS;
    // The foreign key on key_id refuses a value whose key row no longer exists, which is how a
    // deleted key is noticed without a query beforehand.
    return rc == SQLITE_CONSTRAINT_FOREIGNKEY ? ERROR_KEY_DELETED : ERROR_CANTWRITE;
}

LONG RegDeleteValue(HKEY key, const char* name) {
    RegistryKey k;
    if (!LookUp(key, k))
        return ERROR_INVALID_HANDLE;
    if (k.machine || !(k.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    Stmt s(db, "DELETE FROM vals WHERE key_id = ?1 AND name = ?2");
    s.Bind(1, k.id).Bind(2, std::string(ValueName(name)));
    // The statement also ends with SQLITE_DONE when nothing matched, so the number of changed rows
    // decides whether the value existed.
    if (s.Step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
    RegistryKey base;
    if (!LookUp(key, base))
        return ERROR_INVALID_HANDLE;
    if (base.machine)
        return ERROR_ACCESS_DENIED;
    std::vector<std::string> parts;
    // A path without parts would name the base key itself. Refusing it also keeps the root row
    // from being deleted.
    if (!SplitPath(subKey, parts) || parts.empty())
        return ERROR_INVALID_PARAMETER;
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    // The lock is held from the lookup to the commit, so no child or value can be added to the key
    // after it was found empty of children.
    WriteTransaction tx(db);
    if (!tx.Ok())
        return ERROR_CANTWRITE;
    int64_t id = 0;
    LONG rc = ResolveUser(db, base.id, parts, id);
    if (rc != ERROR_SUCCESS)
        return rc;
    {
        // Keys are not deleted recursively. One child is enough to refuse, which keeps rows from
        // pointing to a parent that is gone.
        Stmt children(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        children.Bind(1, id);
        int c = children.Step();
        if (c == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (c != SQLITE_DONE)
            return ERROR_CANTREAD;
    }
    Stmt delVals(db, "DELETE FROM vals WHERE key_id = ?1");
    delVals.Bind(1, id);
    Stmt delKey(db, "DELETE FROM keys WHERE id = ?1");
    delKey.Bind(1, id);
    // The values go first because their foreign key would block deleting the key row. The chain
    // stops at the first failure, and the transaction is then rolled back.
    if (delVals.Step() != SQLITE_DONE || delKey.Step() != SQLITE_DONE || !tx.Commit())
        return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type,
                  uint8_t* data, DWORD* dataSize) {
    RegistryKey k;
    if (!LookUp(key, k))
        return ERROR_INVALID_HANDLE;
    if (!(k.sam & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (k.machine) {
        if (index >= k.ports.size())
            return ERROR_NO_MORE_ITEMS;
        const PortValue& p = k.ports[index];
        // The name is delivered before the data. If the data buffer is too small, the name and its
        // size have already been written, so the caller must set both sizes again before a retry.
        LONG rc = DeliverName(p.name, name, nameSize);
        if (rc != ERROR_SUCCESS)
            return rc;
        return DeliverValue(REG_SZ, reinterpret_cast<const uint8_t*>(p.data.data()), p.data.size(),
                            type, data, dataSize);
    }
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    // The index is a position in name order at the moment of the call. With values A, B and C,
    // deleting A after reading index 0 makes index 1 return C, so B is skipped.
    Stmt s(db,
           "SELECT name, type, data FROM vals WHERE key_id = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    s.Bind(1, k.id).Bind(2, static_cast<int64_t>(index));
    int rc = s.Step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return ERROR_CANTREAD;
    LONG r = DeliverName(s.Text(0), name, nameSize);
    if (r != ERROR_SUCCESS)
        return r;
    std::string bytes = s.Text(2);
    return DeliverValue(static_cast<DWORD>(s.Int(1)),
                        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), type, data,
                        dataSize);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char* className,
                  DWORD* classSize, void*) {
    RegistryKey k;
    if (!LookUp(key, k))
        return ERROR_INVALID_HANDLE;
    if (!(k.sam & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    // Classes are not stored, so the class is reported as empty; the buffer is touched only if it
    // has room for the zero.
    if (className && classSize && *classSize)
        className[0] = '\0';
    if (classSize)
        *classSize = 0;
    if (k.machine) {
        // Each machine key above SERIALCOMM has exactly one child, the next name in kMachinePath:
        // index 0 at depth 0 gives "HARDWARE", and index 1 ends the enumeration.
        if (k.depth >= kSerialCommDepth || index > 0)
            return ERROR_NO_MORE_ITEMS;
        return DeliverName(kMachinePath[k.depth], name, nameSize);
    }
    sqlite3* db = Database();
    if (!db)
        return ERROR_CANTOPEN;
    Stmt s(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    s.Bind(1, k.id).Bind(2, static_cast<int64_t>(index));
    int rc = s.Step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return ERROR_CANTREAD;
    return DeliverName(s.Text(0), name, nameSize);
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen) {
    RegistryKey k;
    if (!LookUp(key, k))
        return ERROR_INVALID_HANDLE;
    if (!(k.sam & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    DWORD nKeys = 0, keyLen = 0, nValues = 0, nameLen = 0, dataLen = 0;
    if (k.machine) {
        if (k.depth < kSerialCommDepth) {
            nKeys = 1;
            // Name lengths leave out the terminating zero, so a caller sizing a buffer for the
            // enumeration calls must add 1.
            keyLen = static_cast<DWORD>(std::strlen(kMachinePath[k.depth]));
        }
        nValues = static_cast<DWORD>(k.ports.size());
        for (const auto& p : k.ports) {
            nameLen = std::max(nameLen, static_cast<DWORD>(p.name.size()));
            dataLen = std::max(dataLen, static_cast<DWORD>(p.data.size()));
        }
    } else {
        sqlite3* db = Database();
        if (!db)
            return ERROR_CANTOPEN;
        // Both counts in one statement, so they come from one snapshot.
        Stmt s(db,
               "SELECT (SELECT COUNT(*) FROM keys WHERE parent = ?1),"
               " (SELECT IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1),"
               " (SELECT COUNT(*) FROM vals WHERE key_id = ?1),"
               " (SELECT IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0) FROM vals WHERE key_id = ?1),"
               " (SELECT IFNULL(MAX(LENGTH(data)), 0) FROM vals WHERE key_id = ?1),"
               " EXISTS(SELECT 1 FROM keys WHERE id = ?1)");
        // One bind serves all six subqueries. The casts to BLOB make LENGTH count bytes rather
        // than characters, and IFNULL turns the maximum over no rows into 0.
        s.Bind(1, k.id);
        if (s.Step() != SQLITE_ROW)
            return ERROR_CANTREAD;
        // A deleted key and an empty one both give zero counts; the EXISTS column separates them.
        if (s.Int(5) == 0)
            return ERROR_KEY_DELETED;
        nKeys = static_cast<DWORD>(s.Int(0));
        keyLen = static_cast<DWORD>(s.Int(1));
        nValues = static_cast<DWORD>(s.Int(2));
        nameLen = static_cast<DWORD>(s.Int(3));
        dataLen = static_cast<DWORD>(s.Int(4));
    }
    // The results are written after all checks have passed, so a failed call leaves the caller's
    // variables untouched. Null pointers mark results that are not wanted.
    if (subKeys)
        *subKeys = nKeys;
    if (maxSubKeyLen)
        *maxSubKeyLen = keyLen;
    if (values)
        *values = nValues;
    if (maxValueNameLen)
        *maxValueNameLen = nameLen;
    if (maxValueLen)
        *maxValueLen = dataLen;
    return ERROR_SUCCESS;
}

} // namespace zorvik
