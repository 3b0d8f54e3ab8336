// The zorvik command line on inputs and outputs that are not regular files, on dangling links,
// and the modes of the files it creates.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvik::test {
namespace {

struct Result {
    int code;
    std::string out, err;
};

mode_t TypeOf(const std::string& path, bool followLink = true) {
    struct stat st {};
    if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ZorvikFiles : public ::testing::Test {
protected:
    void SetUp() override {
        oldMask = umask(022);
        dir = MakeTempDir("clifiles");
        setenv("ZORVIK_DATA_DIR", (dir + "/data").c_str(), 1);
        ASSERT_EQ(Run({"--password-stdin", "user", "add", "anna"}, "pw1\n").code, 0);
        ASSERT_EQ(As({"new", "--family", "lumetra", Path("in.pb")}).code, 0);
    }
    void TearDown() override { umask(oldMask); }

    // Runs the tool with ARGS, feeding INPUT on standard input. Its standard output is a pipe
    // (to cat), as at a shell prompt; a tool that hangs is stopped after a minute (code 124).
    Result Run(const std::vector<std::string>& args, const std::string& input = "") {
        const std::string in = dir + "/stdin", out = dir + "/stdout", err = dir + "/stderr",
                          code = dir + "/code";
        EXPECT_TRUE(WriteFile(in, input));
        std::string cmd = std::string("{ timeout -k 5 60 '") + ZORVIK_CLI_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " <'" + in + "' 2>'" + err + "'; echo $? >'" + code + "'; } | cat >'" + out + "'";
        std::system(cmd.c_str());
        return {std::atoi(ReadFile(code).c_str()), ReadFile(out), ReadFile(err)};
    }
    Result As(std::vector<std::string> args) {
        args.insert(args.begin(), {"--user", "anna", "--password-stdin"});
        return Run(args, "pw1\n");
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Nodes that are not regular files, made in the test directory: a named pipe, a private
    // null device node with a link to it (root only; anyone else links to the system's null
    // device, which they cannot replace), a link to a named pipe, a directory. A test run as root
    // never points at the real /dev, so that a fault cannot replace a system file.
    std::vector<std::pair<std::string, mode_t>> SpecialNodes() {
        std::vector<std::pair<std::string, mode_t>> nodes;
        EXPECT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
        nodes.push_back({Path("fifo"), S_IFIFO});
        const bool privateNode =
            geteuid() == 0 && mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        if (privateNode)
            nodes.push_back({Path("null"), S_IFCHR});
        if (privateNode || geteuid() != 0) {
            EXPECT_EQ(symlink(privateNode ? "null" : "/dev/null", Path("null-link").c_str()), 0);
            nodes.push_back({Path("null-link"), S_IFCHR});
        }
        EXPECT_EQ(symlink("fifo", Path("fifo-link").c_str()), 0);
        nodes.push_back({Path("fifo-link"), S_IFIFO});
        EXPECT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
        nodes.push_back({Path("sub"), S_IFDIR});
        return nodes;
    }

    mode_t oldMask = 0;
    std::string dir;
};

// An input that is not a regular file ends the command at once with the reason.
TEST_F(ZorvikFiles, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
    for (const auto& [path, type] : SpecialNodes()) {
        for (const char* cmd : {"info", "list"}) {
            SCOPED_TRACE(std::string(cmd) + " " + path);
            Result r = As({cmd, path});
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.err.find(path + " is a"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(TypeOf(path), type);
    }
    Result r = As({"convert", "--to", "brisca", Path("fifo"), Path("out.bri")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("is a named pipe, not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(TypeOf(Path("out.bri")), 0u);
    // A link to a phonebook is read.
    ASSERT_EQ(symlink("in.pb", Path("in-link").c_str()), 0);
    EXPECT_EQ(As({"info", Path("in-link")}).code, 0);
}

// An output that exists and is not a regular file is refused with exit status 1 and left as it
// was, also a link to the tool's own standard output; for every command that writes a file.
TEST_F(ZorvikFiles, OutputsThatAreNotRegularFilesAreRefusedAndLeftAlone) {
    auto nodes = SpecialNodes();
    ASSERT_EQ(symlink("/proc/self/fd/1", Path("stdout-link").c_str()), 0);
    nodes.push_back({Path("stdout-link"), S_IFIFO});
    const std::vector<std::vector<std::string>> commands = {
        {"new", "--family", "brisca"},
        {"convert", "--to", "brisca", Path("in.pb")},
        {"export-csv", Path("in.pb")},
        {"import-older", "--lines", "--family", "lumetra", ZORVIK_FIXTURE_DIR "/oldertool.285"},
    };
    for (const auto& [path, type] : nodes) {
        const mode_t linkType = TypeOf(path, false);
        for (std::vector<std::string> args : commands) {
            SCOPED_TRACE(args[0] + " onto " + path);
            args.push_back(path);
            Result r = As(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.err.find(path + " is a"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(TypeOf(path, false), linkType);
            if (path != Path("stdout-link")) {
                EXPECT_EQ(TypeOf(path), type);
            }
        }
    }
    EXPECT_EQ(TypeOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
}

// A dangling link as output is followed: its target is created (0600) and the link stays.
TEST_F(ZorvikFiles, ADanglingLinkAsOutputCreatesItsTarget) {
    const std::vector<std::vector<std::string>> commands = {
        {"new", "--family", "brisca"},
        {"convert", "--to", "brisca", Path("in.pb")},
        {"export-csv", Path("in.pb")},
        {"import-older", "--lines", "--family", "lumetra", ZORVIK_FIXTURE_DIR "/oldertool.285"},
    };
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    int n = 0;
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        const std::string link = Path("link" + std::to_string(n));
        const std::string target = Path("sub/target" + std::to_string(n++));
        ASSERT_EQ(symlink(target.substr(dir.size() + 1).c_str(), link.c_str()), 0);
        args.push_back(link);
        Result r = As(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(TypeOf(link, false), static_cast<mode_t>(S_IFLNK));
        EXPECT_EQ(TypeOf(target, false), static_cast<mode_t>(S_IFREG));
        EXPECT_FALSE(ReadFile(target).empty());
        EXPECT_EQ(ModeOf(target), 0600u);
    }
}

// Under the usual umask a new phonebook, a converted one and an export are created 0600, since
// they carry the owner's password form; a file that is written again keeps its mode.
TEST_F(ZorvikFiles, NewFilesArePrivateAndRewrittenFilesKeepTheirMode) {
    EXPECT_EQ(ModeOf(Path("in.pb")), 0600u);
    ASSERT_EQ(As({"convert", "--to", "brisca", Path("in.pb"), Path("out.bri")}).code, 0);
    EXPECT_EQ(ModeOf(Path("out.bri")), 0600u);
    ASSERT_EQ(As({"export-csv", Path("in.pb"), Path("out.csv")}).code, 0);
    EXPECT_EQ(ModeOf(Path("out.csv")), 0600u);
    EXPECT_EQ(ModeOf(Path("data/USER.DAT")), 0600u);
    for (const char* name : {"out.bri", "out.csv"})
        ASSERT_EQ(chmod(Path(name).c_str(), 0640), 0);
    ASSERT_EQ(As({"convert", "--to", "brisca", Path("in.pb"), Path("out.bri")}).code, 0);
    ASSERT_EQ(As({"export-csv", Path("in.pb"), Path("out.csv")}).code, 0);
    EXPECT_EQ(ModeOf(Path("out.bri")), 0640u);
    EXPECT_EQ(ModeOf(Path("out.csv")), 0640u);
}

} // namespace
} // namespace zorvik::test
