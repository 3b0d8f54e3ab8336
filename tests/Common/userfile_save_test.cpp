// The user file is saved through the framework's atomic save: a save of "USER.DAT" killed half-way
// leaves its temporary file, and the next save of the user list removes it.
#include "Common/security.h"
#include "Platform/framework/document.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvik {
namespace {

TEST(UserFileSave, TheNextSaveRemovesTheTemporaryFileOfAKilledOne) {
    const std::string dir = test::MakeTempDir("userfile");
    const std::string path = dir + "/USER.DAT";
    const pid_t child = fork();
    if (child == 0) {
        WriteFileAtomically(path, [](CFile& f) {
            f.Write("partial", 7);
            raise(SIGKILL);
            return true;
        });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(test::NamesIn(dir).size(), 1u);
    EXPECT_EQ(test::NamesIn(dir).begin()->rfind(".USER.DAT.", 0), 0u);

    CUserList users;
    ASSERT_TRUE(users.SaveTo(path));
    // What stays is the file and the lock file beside it, which every change of the file takes.
    EXPECT_EQ(test::NamesIn(dir), (std::set<std::string>{"USER.DAT", "USER.DAT.lock"}));
}

} // namespace
} // namespace zorvik
