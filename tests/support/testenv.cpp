/*
 * Gives the test process one private directory tree, points the program's environment variables
 * into it and removes it at the end. A static initializer registers the environment with
 * GoogleTest, so its set-up runs before the first test without a call from the tests. The root is
 * made on the first call of TestRoot, and the set-up and MakeTempDir both build on it. The other
 * functions read, write and list files, or give up capabilities.
 */
#include "tests/support/testenv.h"

#include "Platform/base/dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorvik::test {

namespace {

std::string CreateRoot() {
    std::string templ = (std::filesystem::temp_directory_path() / "zorvik-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the string's own buffer, so templ holds the final path
    // afterwards.
    if (!mkdtemp(templ.data()))
        std::abort();
    return templ;
}

// Points every location of the program into the test root before any test runs.
class PrivateDirectories : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string& root = TestRoot();
        for (auto [var, sub] : {std::pair{kEnvStateDir, "state"}, std::pair{kEnvDataDir, "data"},
                                std::pair{kEnvConfigDir, "config"}}) {
            std::string dir = JoinPath(root, sub);
            EnsureDirectory(dir);
            setenv(var, dir.c_str(), 1);
        }
        setenv("HOME", root.c_str(), 1);
        // With these unset, a lookup by the XDG rules falls back to paths below HOME, which is the
        // root by now.
        for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            unsetenv(xdg);
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of the tear-down.
        std::error_code ec;
        std::filesystem::remove_all(TestRoot(), ec);
    }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new PrivateDirectories);
    return true;
}();

} // namespace

const std::string& TestRoot() {
    static const std::string root = CreateRoot();
    return root;
}

std::string MakeTempDir(const std::string& stem) {
    std::string templ = JoinPath(TestRoot(), stem + "-XXXXXX");
    if (!mkdtemp(templ.data()))
        return {};
    return templ;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::set<std::string> NamesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

bool DropFileOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return false;
    for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // The capabilities are numbered 1, 2 and 3, so all sit in the first word, which covers 0
        // to 31; CAP_FOWNER (3) clears bit 0x8. Dropping them from the permitted set too keeps the
        // process from raising them again.
        caps[0].effective &= ~(1u << cap);
        caps[0].permitted &= ~(1u << cap);
        caps[0].inheritable &= ~(1u << cap);
    }
    return syscall(SYS_capset, &header, caps) == 0;
}

} // namespace zorvik::test
