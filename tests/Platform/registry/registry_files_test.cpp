// The files of the settings database: private to their owner whatever the umask.
#include "Platform/registry/registry.h"

#include "Platform/base/dirs.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace zorvik {
namespace {

// A fresh config directory and the usual umask for each test.
class RegistryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv(kEnvConfigDir))
            oldDir = old, hadDir = true;
        setenv(kEnvConfigDir, test::MakeTempDir("privateconfig").c_str(), 1);
        oldMask = umask(022);
    }
    void TearDown() override {
        umask(oldMask);
        if (hadDir)
            setenv(kEnvConfigDir, oldDir.c_str(), 1);
        else
            unsetenv(kEnvConfigDir);
    }
    std::string oldDir;
    bool hadDir = false;
    mode_t oldMask = 0;
};

TEST_F(RegistryFiles, DatabaseAndItsWalAndShmFilesAreCreatedPrivate) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Private", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const uint8_t value[] = {'x'};
    ASSERT_EQ(RegSetValueEx(key, "v", 0, REG_SZ, value, sizeof value), ERROR_SUCCESS);
    // The connection stays open, so the write-ahead log and its index are there.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string path = RegistryDatabasePath() + suffix;
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    RegCloseKey(key);
}

} // namespace
} // namespace zorvik
