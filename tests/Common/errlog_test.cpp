/*
 * Checks the text of log lines and the way they reach the log file, down to the byte. Tests that
 * read the file back first point the state directory at a temporary one, and most also fix the
 * clock, so that the expected stamp is known. The harder cases are two threads writing at once,
 * another process holding the file's lock, and a file that refuses writing. The last two fork a
 * child, which reports through a pipe or its exit status because its memory is separate from the
 * test's.
 */
#include "Common/errlog.h"

#include "Common/langres.h"
#include "Platform/base/dirs.h"
#include "tests/Common/recording_ui.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace zorvik {
namespace {

TEST(ErrorLog, TimeStampHasNoLeadingZerosInMilliseconds) {
    // Fields run day, month, year, hour, minute, second, milliseconds. All but the last are
    // padded, so hour 9 gives 09 while 45 ms stays 45 and not 045.
    EXPECT_EQ(FormatLogTimeStamp({5, 3, 2004, 9, 7, 3, 45}), "05.03.2004 09:07:03,45 : ");
    EXPECT_EQ(FormatLogTimeStamp({31, 12, 1999, 23, 59, 59, 0}), "31.12.1999 23:59:59,0 : ");
}

TEST(ErrorLog, ErrorLineFormats) {
    EXPECT_EQ(FormatErrorLine("Common/zorvik.cpp", 12, 5), "I Common/zorvik.cpp(12): Error ID: 5");
    EXPECT_EQ(FormatSystemErrorLine("zorvik.cpp", 434, 20, 0x57),
              "I zorvik.cpp(434): Error ID: 20 (LastError=0x57))");
    EXPECT_EQ(FormatSystemErrorLine("a.cpp", 1, 0, 0x2000000A),
              "I a.cpp(1): Error ID: 0 (LastError=0x2000000A))");
}

TEST(ErrorLog, LinesFromTwoThreadsStayWhole) {
    setenv(kEnvStateDir, test::MakeTempDir("state").c_str(), 1);
    SetLogClock([] { return LogTime{1, 2, 2020, 3, 4, 5, 6}; });
    std::remove(LogFilePath().c_str());
    // Either thread may come first, so both orders are accepted; what must not happen is that
    // stamp, text or line end of one line lands inside the other.
    const std::string a(5000, 'a'), b(5000, 'b');
    std::thread t1([&] { WriteLogLine(a); });
    std::thread t2([&] { WriteLogLine(b); });
    t1.join();
    t2.join();
    // Done by hand here, since this test does not use the fixture that resets the clock.
    SetLogClock({});
    const std::string stamp = "01.02.2020 03:04:05,6 : ";
    std::string content = test::ReadFile(LogFilePath());
    std::string la = stamp + a + "\r\n", lb = stamp + b + "\r\n";
    EXPECT_TRUE(content == la + lb || content == lb + la);
}

const std::string kStamp = "01.02.2020 03:04:05,6 : ";

// The log in a fresh state directory with a fixed clock.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(kEnvStateDir, test::MakeTempDir("state").c_str(), 1);
        SetLogClock([] { return LogTime{1, 2, 2020, 3, 4, 5, 6}; });
    }
    void TearDown() override { SetLogClock({}); }
};

TEST_F(Log, LinesAreAppendedWithTimeStamp) {
    ASSERT_TRUE(test::WriteFile(LogFilePath(), "earlier\r\n"));
    WriteLogLine("Programm gestartet.");
    WriteLogLine("Geladene Module:\r\nA\r\n");
    // A line end is added even to text that already ends in one, so the module list is followed by
    // an empty line.
    EXPECT_EQ(test::ReadFile(LogFilePath()), "earlier\r\n" + kStamp + "Programm gestartet.\r\n" +
                                                 kStamp + "Geladene Module:\r\nA\r\n\r\n");
}

TEST_F(Log, ReportsLogTheErrorLineAndShowTheGeneralMessage) {
    test::RecordingInterface ui;
    ReportError("Common/x.cpp", 12, 5);
    ReportSystemError("Common/y.cpp", 434, 20, 0x57);
    EXPECT_EQ(test::ReadFile(LogFilePath()),
              kStamp + "I Common/x.cpp(12): Error ID: 5\r\n" + kStamp +
                  "I Common/y.cpp(434): Error ID: 20 (LastError=0x57))\r\n");
    ASSERT_EQ(ui.Boxes().size(), 2u);
    for (const auto& box : ui.Boxes()) {
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(box.text, LoadResString(kGeneralErrorStringId));
    }
    // The macros name the calling file and line.
    const int line = __LINE__ + 1;
    // Must stay directly below the line that computes the expected number, or the search for it
    // fails.
    ZORVIK_REPORT_ERROR(8);
    EXPECT_NE(
        test::ReadFile(LogFilePath())
            .find("I tests/Common/errlog_test.cpp(" + std::to_string(line) + "): Error ID: 8"),
        std::string::npos);
}

TEST_F(Log, LineIsDroppedWhileAnotherProcessHoldsTheFile) {
    WriteLogLine("first");
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Hold the log as the program does while writing, until told to let go.
        int fd = ::open(LogFilePath().c_str(), O_WRONLY | O_APPEND);
        char c = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        // The child sends n when opening or locking failed, so the parent fails at once instead of
        // waiting. After y it blocks in the read, keeping the lock until the parent sends its
        // byte.
        if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1)
            _exit(2);
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(toParent[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    WriteLogLine("dropped");
    char go = 'g';
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    int status = 0;
    // The lock is certainly gone once the child has ended; only then may the last line be written.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
    WriteLogLine("last");
    EXPECT_EQ(test::ReadFile(LogFilePath()), kStamp + "first\r\n" + kStamp + "last\r\n");
}

TEST_F(Log, WriteProtectedLogKeepsTheProgramRunning) {
    // A directory everyone may enter, with a log nobody may write; as root the check runs as
    // an unprivileged user, since root may write any file.
    std::string dir = (std::filesystem::temp_directory_path() / "zorvik-ro-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // mkdtemp creates the directory for its owner alone, which would keep the unprivileged child
    // from reaching the log at all.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    setenv(kEnvStateDir, dir.c_str(), 1);
    ASSERT_TRUE(test::WriteFile(LogFilePath(), "kept\r\n"));
    ASSERT_EQ(chmod(LogFilePath().c_str(), 0444), 0);

    test::RecordingInterface ui;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process would no longer have the right to change
        // it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        ReportSystemError("Common/x.cpp", 1, 20, 0x57);
        WriteLogLine("more");
        // The box is recorded in the child's copy of ui, so the count travels as exit status: 0
        // for exactly one box, 4 for another count, 3 if root could not be given up.
        _exit(ui.Boxes().size() == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the writer must not die";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the general message is still shown";
    EXPECT_EQ(test::ReadFile(LogFilePath()), "kept\r\n");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
} // namespace zorvik
