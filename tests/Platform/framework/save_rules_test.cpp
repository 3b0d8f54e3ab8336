// The framework's rules for the files it reads and replaces: only regular files, links followed
// (also dangling ones), new files private, and the temporary files of killed saves removed by
// the next save in their directory.
#include "Platform/framework/document.h"
#include "Platform/framework/filerules.h"
#include "Platform/framework/host.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvik {
namespace {

mode_t TypeOf(const std::string& path, bool followLink = true) {
    struct stat st {};
    if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, [&](CFile& f) { return f.Write(text.data(), text.size()); });
}

// A process id that no process has: a child that has exited and been waited for.
pid_t DeadPid() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// Counts the file failures the framework reports.
class CCountingHost : public CFrameworkHost {
public:
    int failures = 0;
    void ReportFileFailure(FileFailure, const std::string&, int) override { ++failures; }
    std::string LoadString(uint32_t) override { return {}; }
};

class SaveRules : public ::testing::Test {
protected:
    void SetUp() override {
        oldMask = umask(022);
        SetFrameworkHost(&ui);
        dir = test::MakeTempDir("rules");
    }
    void TearDown() override {
        SetFrameworkHost(nullptr);
        umask(oldMask);
    }

    // Nodes that are not regular files, each made in the test directory: a named pipe, a
    // directory, a private null device node with a link to it (root only; anyone else links to
    // the system's null device, which they cannot replace), and a link to a named pipe. A test
    // run as root never points at the real /dev, so that a fault cannot replace a system file.
    std::vector<std::pair<std::string, mode_t>> SpecialNodes() {
        std::vector<std::pair<std::string, mode_t>> nodes;
        EXPECT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
        nodes.push_back({dir + "/fifo", S_IFIFO});
        EXPECT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
        nodes.push_back({dir + "/sub", S_IFDIR});
        const bool privateNode =
            geteuid() == 0 && mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        if (privateNode)
            nodes.push_back({dir + "/null", S_IFCHR});
        if (privateNode || geteuid() != 0) {
            EXPECT_EQ(symlink(privateNode ? "null" : "/dev/null", (dir + "/null-link").c_str()), 0);
            nodes.push_back({dir + "/null-link", S_IFCHR});
        }
        EXPECT_EQ(symlink("fifo", (dir + "/fifo-link").c_str()), 0);
        nodes.push_back({dir + "/fifo-link", S_IFIFO});
        return nodes;
    }

    mode_t oldMask = 0;
    CCountingHost ui;
    std::string dir;
};

// Opening a named pipe, a device or a directory fails at once (a child process guards against a
// hang) and is reported; a link to a regular file opens.
TEST_F(SaveRules, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    CMultiDocTemplate tmpl{1, [] { return std::make_unique<CDocument>(); }};
    for (const auto& [path, type] : SpecialNodes()) {
        SCOPED_TRACE(path);
        EXPECT_EXIT(
            {
                alarm(60);
                CDiskFile f;
                const bool opened = f.Open(path, CDiskFile::modeRead);
                const bool docOpened = tmpl.OpenDocumentFile(path) != nullptr;
                std::_Exit(!opened && f.LastError() != 0 && !docOpened && ui.failures == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(TypeOf(path), type);
    }
    EXPECT_EQ(TypeOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
    ASSERT_TRUE(test::WriteFile(dir + "/plain", "abc"));
    ASSERT_EQ(symlink("plain", (dir + "/plain-link").c_str()), 0);
    CDiskFile f;
    ASSERT_TRUE(f.Open(dir + "/plain-link", CDiskFile::modeRead));
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
}

// While a CDiskInput lives, the file is not opened again: a file renamed over the path meanwhile
// is not seen, and every reader starts at the beginning of the one file read.
TEST_F(SaveRules, AnInputIsOpenedOnceForAllItsReaders) {
    const std::string path = dir + "/in";
    ASSERT_TRUE(test::WriteFile(path, "first file"));
    CDiskInput input(path);
    ASSERT_TRUE(input.IsOpen());
    ASSERT_TRUE(test::WriteFile(dir + "/other", "other file"));
    ASSERT_EQ(rename((dir + "/other").c_str(), path.c_str()), 0);
    for (int reader = 0; reader < 2; ++reader) {
        CDiskFile f;
        ASSERT_TRUE(f.Open(path, CDiskFile::modeRead));
        EXPECT_EQ(f.GetLength(), 10u);
        char buf[16] = {};
        EXPECT_EQ(f.Read(buf, 5), 5u);
        EXPECT_EQ(std::string(buf), "first");
    }
    CDiskInput refused(dir + "/missing");
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.LastError(), ENOENT);
    EXPECT_EQ(refused.RefusedKind(), 0u);
}

// A save onto a node that is not a regular file fails and leaves the node as it was.
TEST_F(SaveRules, SaveOntoWhatIsNotARegularFileFailsAndLeavesIt) {
    std::set<std::string> nodes;
    for (const auto& [path, type] : SpecialNodes()) {
        SCOPED_TRACE(path);
        nodes.insert(path.substr(dir.size() + 1));
        const mode_t linkType = TypeOf(path, false);
        int err = 0;
        EXPECT_FALSE(WriteFileAtomically(
            path, [](CFile& f) { return f.Write("x", 1); }, &err));
        EXPECT_NE(err, 0);
        EXPECT_EQ(TypeOf(path), type);
        EXPECT_EQ(TypeOf(path, false), linkType);
    }
    EXPECT_EQ(TypeOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
    // Only the nodes themselves are left: no temporary file.
    EXPECT_EQ(test::NamesIn(dir), nodes);
}

// A dangling link is followed: the save creates the file it names (through a chain of links,
// relative or absolute) and the links stay.
TEST_F(SaveRules, SaveThroughADanglingLinkCreatesItsTarget) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("sub/target", (dir + "/relative").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/sub/second").c_str(), (dir + "/absolute").c_str()), 0);
    ASSERT_EQ(symlink("absolute", (dir + "/chain").c_str()), 0);
    struct Case {
        const char* link;
        const char* target;
    } cases[] = {{"relative", "sub/target"}, {"chain", "sub/second"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(WriteText(dir + "/" + c.link, c.link));
        EXPECT_EQ(TypeOf(dir + "/" + c.link, false), static_cast<mode_t>(S_IFLNK));
        EXPECT_EQ(TypeOf(dir + "/" + c.target, false), static_cast<mode_t>(S_IFREG));
        EXPECT_EQ(test::ReadFile(dir + "/" + c.target), c.link);
    }
    EXPECT_EQ(TypeOf(dir + "/absolute", false), static_cast<mode_t>(S_IFLNK));
}

// A new file is private to its owner whatever the umask; a re-save keeps the mode it had.
TEST_F(SaveRules, NewFilesArePrivateAndResavesKeepTheirMode) {
    const std::string path = dir + "/new.txt";
    ASSERT_TRUE(WriteText(path, "one"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(WriteText(path, "two"));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(test::ReadFile(path), "two");
}

// A save killed while it writes leaves its temporary file; the next save in that directory
// removes it. (The user file's own save is tested with the users.)
TEST_F(SaveRules, KilledSavesLeaveFilesThatTheNextSaveRemoves) {
    for (const char* name : {"book.pbk", "USER.DAT"}) {
        SCOPED_TRACE(name);
        const std::string sub = test::MakeTempDir("killed");
        const std::string path = sub + "/" + name;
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
        ASSERT_EQ(test::NamesIn(sub).size(), 1u);
        EXPECT_EQ(test::NamesIn(sub).begin()->rfind(std::string(".") + name + ".", 0), 0u);
        ASSERT_TRUE(WriteText(path, "whole"));
        EXPECT_EQ(test::NamesIn(sub), std::set<std::string>{name});
    }
}

// A save that another process is writing right now is left alone by a save beside it, and then
// completes.
TEST_F(SaveRules, ASaveInProgressElsewhereIsLeftAlone) {
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = WriteFileAtomically(dir + "/slow.txt", [&](CFile& f) {
            char c = 'r';
            if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
                return false;
            return f.Write("slow", 4);
        });
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_TRUE(WriteText(dir + "/quick.txt", "quick"));
    EXPECT_EQ(test::NamesIn(dir).size(), 2u);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::ReadFile(dir + "/slow.txt"), "slow");
    EXPECT_EQ(test::NamesIn(dir), (std::set<std::string>{"quick.txt", "slow.txt"}));
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
}

// Which left-over files a save removes: those of dead processes, and those of running process
// ids that are old and unlocked (the id was given out again). A locked file, a fresh unlocked
// one of a running process (created, not yet locked), other names and other kinds stay.
TEST_F(SaveRules, LeftOverFilesAreRecognisedByNameLockAndProcess) {
    const std::string self = std::to_string(getpid()), dead = std::to_string(DeadPid());
    struct Case {
        std::string name;
        bool locked, old, removed;
    } cases[] = {
        {".a.pbk.zorvik-tmp." + dead + ".Ab12Cd", false, false, true},
        {".b.pbk.zorvik-tmp." + self + ".Ab12Cd", false, true, true},
        {".c.pbk.zorvik-tmp." + self + ".Ab12Cd", true, true, false},
        {".d.pbk.zorvik-tmp." + self + ".Ab12Cd", false, false, false},
        {".e.pbk.Ab12Cd", false, true, false},
        {"f.pbk.zorvik-tmp." + dead + ".Ab12Cd", false, true, false},
        {".g.pbk.zorvik-tmp." + dead + ".Ab12", false, true, false},
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(test::WriteFile(path, "left over"));
        if (c.old) {
            const timeval times[2] = {{std::time(nullptr) - 3600, 0},
                                      {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimes(path.c_str(), times), 0);
        }
        if (c.locked) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
    }
    // A named pipe with a left-over name is neither opened nor removed.
    const std::string fifo = ".h.pbk.zorvik-tmp." + dead + ".Ab12Cd";
    ASSERT_EQ(mkfifo((dir + "/" + fifo).c_str(), 0600), 0);
    ASSERT_TRUE(WriteText(dir + "/saved.pbk", "new"));
    const std::set<std::string> names = test::NamesIn(dir);
    for (const Case& c : cases)
        EXPECT_EQ(names.count(c.name), c.removed ? 0u : 1u) << c.name;
    EXPECT_EQ(names.count(fifo), 1u);
    for (int fd : locks)
        close(fd);
}

// A document keeps its path as a full path, and two spellings of one file name the same file.
TEST_F(SaveRules, PathsAreComparedByTheFileTheyName) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_TRUE(WriteText(dir + "/g.pbk", "g"));
    ASSERT_EQ(symlink("g.pbk", (dir + "/link.pbk").c_str()), 0);
    EXPECT_EQ(FullPath(dir + "/sub/.././g.pbk"), dir + "/g.pbk");
    EXPECT_EQ(FullPath(dir + "/link.pbk"), dir + "/link.pbk"); // links kept
    EXPECT_EQ(FullPath(""), "");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(FullPath("rel.pbk"), cwd + "/rel.pbk");

    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {dir + "/g.pbk", dir + "/./g.pbk", true},
        {dir + "/g.pbk", dir + "/sub/../g.pbk", true},
        {dir + "/g.pbk", dir + "/link.pbk", true},
        {dir + "/new.pbk", dir + "/sub/../new.pbk", true}, // not there yet
        {dir + "/g.pbk", dir + "/h.pbk", false},
        {dir + "/g.pbk", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " ~ " + c.b);
        EXPECT_EQ(SamePath(c.a, c.b), c.same);
    }

    // The template finds an open document under another spelling of its path.
    CMultiDocTemplate tmpl{1, [] { return std::make_unique<CDocument>(); }};
    CDocument* doc = tmpl.CreateNewDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetPathName(dir + "/sub/../g.pbk");
    EXPECT_EQ(doc->GetPathName(), dir + "/g.pbk");
    CDocument* match = nullptr;
    EXPECT_EQ(tmpl.MatchDocType(dir + "/link.pbk", match), CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(match, doc);
}

} // namespace
} // namespace zorvik
