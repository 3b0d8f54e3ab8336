/*
 * Tests the registry calls against a real database file whose directory comes from an environment
 * variable. The fixture points that variable at a new temporary directory, so tests share no keys,
 * and a test that needs another place or a list of serial ports nests a further override that is
 * undone first. Most tests use one thread and check return codes, sizes and stored bytes exactly.
 * The last one lets three threads and a second process write while two threads read. For that, the
 * program starts itself again, and a static initializer turns the new process into a writer before
 * main runs.
 */
#include "Platform/registry/registry.h"

#include "Platform/base/dirs.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; the callers
    // pass constants. The value is copied by setenv, so a temporary will do.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again rather than set to empty; m_had tells the two
    // apart. Nested objects for the same variable restore correctly because they end in reverse
    // order.
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// A fresh database for each test.
class Registry : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one gets its own directory,
    // and the variable is in place before the test body makes its first registry call.
    Registry() : m_env(kEnvConfigDir, test::MakeTempDir("config")) {}

    // Creates or opens the key under HKEY_CURRENT_USER with full access. A failure is recorded
    // without ending the test, so callers check for null themselves; they also close the handle.
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Stores exactly the bytes of the text, without a terminating zero: "Sub" becomes three bytes.
    // The size checks below count on this.
    static LONG SetText(HKEY key, const char* name, const std::string& text) {
        return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<DWORD>(text.size()));
    }
    // Returns the raw data, zeros included, since the length comes from the call and not from a
    // terminator. Any failure, also a value over 256 bytes, gives "<error>", so no test may store
    // that text as a value.
    static std::string Query(HKEY key, const char* name, DWORD* type = nullptr) {
        uint8_t buf[256];
        DWORD size = sizeof buf;
        if (RegQueryValueEx(key, name, nullptr, type, buf, &size) != ERROR_SUCCESS)
            return "<error>";
        return std::string(reinterpret_cast<char*>(buf), size);
    }

    ScopedEnv m_env;
};

TEST_F(Registry, KeysAndTypedValuesRoundTrip) {
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test\\Sub", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    // The bytes of 0x12345678, lowest first. The test compares them as bytes, so it does not
    // depend on the byte order of the machine.
    const uint8_t dword[4] = {0x78, 0x56, 0x34, 0x12};
    const uint8_t bytes[3] = {0, 0xFF, 7};
    EXPECT_EQ(SetText(key, nullptr, "Sub"), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, "Name", "M\xFCller"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Number", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Bytes", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    DWORD type = 0;
    // The value was set with a null name and is read with an empty one: both mean the unnamed
    // value of the key.
    EXPECT_EQ(Query(key, "", &type), "Sub");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(Query(key, "name", &type), "M\xFCller"); // names ignore case
    EXPECT_EQ(Query(key, "Number", &type), std::string("\x78\x56\x34\x12", 4));
    EXPECT_EQ(type, REG_DWORD);
    // The length is given because the data begins with a zero byte; without it the expected string
    // would be empty.
    EXPECT_EQ(Query(key, "Bytes", &type), std::string("\0\xFF\x07", 3));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(Query(key, "Empty", &type), "");

    // Size query, a buffer too small, a missing value.
    DWORD size = 0;
    // With no buffer the call succeeds and only reports the size: "M\xFCller" is six bytes, as
    // \xFC is a single one.
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    uint8_t small[2];
    size = sizeof small;
    // The size goes in as the room available, 2, and comes back as the room needed, 6, so a caller
    // can allocate and try again.
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    // Overwriting changes type and data.
    EXPECT_EQ(SetText(key, "Number", "x"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Number", &type), "x");
    EXPECT_EQ(type, REG_SZ);

    // Enumeration: the unnamed value first, then by name.
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // The call replaces the buffer size with the length of the name, so it is set again for
        // each value. Left alone, the 0 from the unnamed value would be the room offered for
        // "Bytes".
        DWORD n = sizeof name;
        LONG rc = RegEnumValue(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        names.emplace_back(name, n);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "Bytes", "Empty", "Name", "Number"}));
    // Index 3 is "Name", whose four characters do not fit in three.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumValue(key, 3, name, &tiny, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    // The 9 is a value the call must overwrite: a subkey count left untouched would fail the check
    // for 0.
    DWORD subKeys = 9, maxKey = 9, values = 0, maxName = 0, maxData = 0;
    EXPECT_EQ(RegQueryInfoKey(key, &subKeys, &maxKey, &values, &maxName, &maxData), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 5u);
    // The longest name is "Number", six characters. Its data is now the single byte "x", so it
    // does not affect the largest data size.
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 6u); // "M\xFCller"

    EXPECT_EQ(RegDeleteValue(key, "Bytes"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "Bytes"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // Opening: existing (any case), missing, and the parent's subkeys.
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\test", 0, KEY_READ, &parent),
              ERROR_SUCCESS);
    DWORD n = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(parent, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // Built without a length, so this also checks that the name is zero-terminated in the buffer.
    EXPECT_EQ(std::string(name), "Sub");
    n = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(parent, 1, name, &n, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(SetText(parent, "x", "y"), ERROR_ACCESS_DENIED); // opened for reading only
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test\\Nope", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    // A key with subkeys cannot be deleted; a deleted key's handle says so.
    HKEY sub = nullptr;
    // Access belongs to each handle and is not inherited: the parent was opened for reading only,
    // yet Sub can be opened through it with full access, and deleted through it below.
    ASSERT_EQ(RegOpenKeyEx(parent, "Sub", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Test"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(parent, "Sub"), ERROR_SUCCESS);
    // The handle was opened before the deletion and stays a valid handle, so the answer is
    // ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE. It still has to be closed.
    EXPECT_EQ(RegQueryValueEx(sub, "Name", nullptr, nullptr, nullptr, &n), ERROR_KEY_DELETED);
    EXPECT_EQ(SetText(sub, "Name", "again"), ERROR_KEY_DELETED);
    RegCloseKey(sub);
    RegCloseKey(parent);

    // Re-creating an existing key opens it.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

// Each name holds a quote that would end a string literal if it were pasted into a statement. The
// value name would then match any row, so "other" would be found; opening the key again shows that
// its own name was stored and looked up whole.
TEST_F(Registry, NamesAreDataNotSql) {
    HKEY key = Create("Software\\x'); DROP TABLE vals; --");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(SetText(key, "a' OR '1'='1", "v"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "a' OR '1'='1"), "v");
    EXPECT_EQ(Query(key, "other"), "<error>");
    RegCloseKey(key);
    HKEY again = nullptr;
    EXPECT_EQ(
        RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\x'); DROP TABLE vals; --", 0, KEY_READ, &again),
        ERROR_SUCCESS);
    RegCloseKey(again);
}

TEST_F(Registry, UnusableDatabaseGivesCannotOpen) {
    // The config directory below a plain file can never be created.
    const std::string file = JoinPath(test::MakeTempDir("blocked"), "file");
    ASSERT_TRUE(test::WriteFile(file, "x"));
    // Hides the fixture's directory until the end of this test.
    ScopedEnv env(kEnvConfigDir, JoinPath(file, "config"));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_ALL_ACCESS, &key),
              ERROR_CANTOPEN);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_CANTOPEN);
    EXPECT_EQ(key, nullptr);
}

TEST_F(Registry, FirstUseWaitsForAnotherConnectionHoldingTheDatabase) {
    // Another thread or process starting at the same moment holds the new database for a while;
    // the first call here waits for it instead of failing.
    for (const char* hold : {"BEGIN; SELECT * FROM t", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        // A new directory for each pass, so that the registry meets a database it has not opened
        // before; in one already set up, the first-use path would not run again.
        ScopedEnv env(kEnvConfigDir, test::MakeTempDir("config"));
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(RegistryDatabasePath().c_str(), &other), SQLITE_OK);
        // Like every connection of the program, the other one waits for a lock held for a
        // moment instead of failing at once; otherwise its COMMIT can fail and keep its hold.
        sqlite3_busy_timeout(other, 10000);
        ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, hold, nullptr, nullptr, nullptr), SQLITE_OK) << hold;
        // Lets go after 200 ms, while the main thread is inside Create. The other connection's 10
        // s wait covers a COMMIT that meets a lock taken by the registry.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(other);
        });
        HKEY key = Create("Software\\First");
        // Not a fatal check: returning here would destroy a thread that is still joinable, which
        // ends the whole program.
        EXPECT_NE(key, nullptr) << hold;
        // The thread uses the connection until it ends, so the join must come before the close.
        release.join();
        sqlite3_close(other);
        if (key) {
            EXPECT_EQ(SetText(key, "v", "x"), ERROR_SUCCESS) << hold;
            EXPECT_EQ(Query(key, "v"), "x") << hold;
            RegCloseKey(key);
        }
    }
}

TEST_F(Registry, SerialDeviceMapListsThePorts) {
    ScopedEnv ports(kEnvSerialPorts, "/dev/ttyUSB0:/dev/ttyS0:/dev/ttyS9:/dev/pts/4:/dev/ttyACM0");
    HKEY key = nullptr;
    // Opened with full access, as the settings dialog does; writing is still refused.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_ALL_ACCESS,
                           &key),
              ERROR_SUCCESS);
    DWORD values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, &maxName, &maxData), ERROR_SUCCESS);
    EXPECT_EQ(values, 5u);
    // The longest name has 12 characters, so the name buffer below gets 13 bytes and the data
    // buffer 14.
    EXPECT_EQ(maxName, std::strlen("/dev/ttyUSB0"));
    // As the serial drivers store them: text with its terminating zero.
    EXPECT_EQ(maxData, std::strlen("/dev/ttyUSB0") + 1);

    // Read as the port list reads it: buffers one byte longer than the longest name and data,
    // zero-filled once and used for every value, the data taken as a zero-terminated text.
    std::vector<char> name(maxName + 1, '\0');
    std::vector<uint8_t> data(maxData + 1, 0);
    std::vector<std::pair<std::string, std::string>> seen;
    for (DWORD i = 0; i < values; ++i) {
        // Both sizes are set again for each value, as the call replaces them with the lengths it
        // returns.
        DWORD n = static_cast<DWORD>(name.size()), d = static_cast<DWORD>(data.size()), type = 0;
        ASSERT_EQ(RegEnumValue(key, i, name.data(), &n, nullptr, &type, data.data(), &d),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        // "COM1" is read over the longer "/dev/ttyACM0" left by the value before. Only its own
        // terminating zero keeps the old tail out of the text: the length is 4 and d must be 5.
        EXPECT_EQ(d, std::strlen(reinterpret_cast<char*>(data.data())) + 1) << name.data();
        seen.emplace_back(std::string(name.data(), n), reinterpret_cast<char*>(data.data()));
    }
    char extra[64];
    DWORD n = sizeof extra;
    EXPECT_EQ(RegEnumValue(key, values, extra, &n, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // Sorted by name, not in the order of the variable. A ttyS port is shown as COM with its
    // number plus one, so ttyS9 is COM10; the others keep their path.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, std::string>>{{"/dev/pts/4", "/dev/pts/4"},
                                                                {"/dev/ttyACM0", "/dev/ttyACM0"},
                                                                {"/dev/ttyS0", "COM1"},
                                                                {"/dev/ttyS9", "COM10"},
                                                                {"/dev/ttyUSB0", "/dev/ttyUSB0"}}));
    // Five bytes, because Query returns the stored terminating zero as well.
    EXPECT_EQ(Query(key, "/dev/ttyS0"), std::string("COM1", 5));
    EXPECT_EQ(SetText(key, "/dev/ttyS1", "COM2"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &sub),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

constexpr int kCount = 150;
constexpr const char* kEnvWriter = "ZORVIK_TEST_REGISTRY_WRITER";

// Writes kCount values "<prefix><i>" = "<prefix><i>" under Software\Conc; false when a call fails.
bool WriteMany(const std::string& prefix) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Conc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (int i = 0; i < kCount && ok; ++i) {
        std::string name = prefix + std::to_string(i);
        ok = RegSetValueEx(key, name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const uint8_t*>(name.data()),
                           static_cast<DWORD>(name.size())) == ERROR_SUCCESS;
    }
    return RegCloseKey(key) == ERROR_SUCCESS && ok;
}

// This program started again as the second process of the concurrency test: it writes its
// values and ends before any test runs.
const bool g_writerProcess = [] {
    if (const char* prefix = std::getenv(kEnvWriter))
        _exit(WriteMany(prefix) ? 0 : 1);
    return false;
}();

TEST_F(Registry, ThreadsAndAProcessShareTheDatabase) {
    constexpr int kWriters = 3;
    HKEY key = Create("Software\\Conc");
    ASSERT_NE(key, nullptr);

    // A second process of this program writes at the same time as the threads.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child only, so the parent never takes itself for the writer.
        setenv(kEnvWriter, "p", 1);
        execl("/proc/self/exe", "registry-writer", static_cast<char*>(nullptr));
        // Reached only when exec fails; the status 127 then fails the exit check below.
        _exit(127);
    }

    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([w, &badReads] {
            // The underscore keeps names apart for any number of writers: without it, writer 1
            // with value 12 and writer 11 with value 2 would both write "t112".
            if (!WriteMany("t" + std::to_string(w) + "_"))
                ++badReads;
        });
    // Readers: every value seen is whole and consistent with its name.
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            HKEY k = nullptr;
            if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Conc", 0, KEY_READ, &k) !=
                ERROR_SUCCESS) {
                ++badReads;
                return;
            }
            while (!done.load()) {
                // Walks the values by index and starts over until the writers are done. Insertions
                // can shift the indexes during a walk, so only the match of name and data is
                // checked, not the count or order.
                for (DWORD i = 0;; ++i) {
                    char name[64];
                    uint8_t data[64];
                    DWORD n = sizeof name, d = sizeof data;
                    LONG rc = RegEnumValue(k, i, name, &n, nullptr, nullptr, data, &d);
                    if (rc == ERROR_NO_MORE_ITEMS)
                        break;
                    if (rc != ERROR_SUCCESS ||
                        std::string(name, n) != std::string(reinterpret_cast<char*>(data), d))
                        ++badReads;
                }
            }
            RegCloseKey(k);
        });
    // The writers were added first, so they are threads 0 to 2. The readers are stopped only after
    // these and the child have ended, so that they read during all of the writing.
    for (int w = 0; w < kWriters; ++w)
        threads[w].join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    done = true;
    for (size_t i = kWriters; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(badReads.load(), 0);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    // Four writers with different prefixes and 150 values each: 600, with none overwriting
    // another.
    EXPECT_EQ(values, static_cast<DWORD>((kWriters + 1) * kCount));
    for (const std::string prefix : {"p", "t0_", "t2_"}) {
        std::string name = prefix + std::to_string(kCount - 1);
        // Read through the handle opened before any writer started, which must see what the other
        // process wrote too.
        EXPECT_EQ(Query(key, name.c_str()), name);
    }
    RegCloseKey(key);
}

} // namespace
} // namespace zorvik
