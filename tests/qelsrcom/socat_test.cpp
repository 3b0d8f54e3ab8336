// The production serial port library on a line that another program drives: socat joins two
// pseudo-terminals and relays every byte between them, so the library's port is a terminal whose
// far side is a separate process, as with a real null-modem cable. Skipped where socat is missing.
#include "qelsrcom/qelsrcom.h"

#include "tests/qelsrcom/serialclient.h"
#include "tests/qelsrcom/testcodecs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;

bool HaveSocat() {
    return std::system("command -v socat > /dev/null 2>&1") == 0;
}

// socat with its two ends as links A and B in a private folder; ended in the destructor.
class SocatLine {
public:
    SocatLine() {
        char pattern[] = "/tmp/zorvik-socat-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir_ = pattern;
        a_ = dir_ + "/a";
        b_ = dir_ + "/b";
        std::string endA = "pty,raw,echo=0,link=" + a_;
        std::string endB = "pty,raw,echo=0,link=" + b_;
        const char* argv[] = {"socat", endA.c_str(), endB.c_str(), nullptr};
        if (posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
            return;
        }
        for (int i = 0; i < 200 && !(fs::exists(a_) && fs::exists(b_)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SocatLine() {
        if (far_ >= 0)
            close(far_);
        Stop();
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }
    bool ok() const { return pid_ > 0 && fs::exists(a_) && fs::exists(b_); }
    const std::string& portPath() const { return a_; }

    // Opens the far end B in raw mode for the test.
    bool OpenFarEnd() {
        far_ = open(b_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (far_ < 0)
            return false;
        termios t{};
        if (tcgetattr(far_, &t) != 0)
            return false;
        cfmakeraw(&t);
        return tcsetattr(far_, TCSANOW, &t) == 0;
    }
    bool Send(const std::string& bytes) {
        size_t done = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (done < bytes.size() && std::chrono::steady_clock::now() < until) {
            ssize_t n = write(far_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else {
                pollfd p{far_, POLLOUT, 0};
                poll(&p, 1, 50);
            }
        }
        return done == bytes.size();
    }
    std::string Receive(size_t count, int ms) {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            pollfd p{far_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = read(far_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Ends socat, which closes both its pseudo-terminals: the library's port hangs up.
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    std::string dir_, a_, b_;
    pid_t pid_ = -1;
    int far_ = -1;
};

std::string Pattern(size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) & 0xFF);
    return s;
}

TEST(SocatLoop, BytesBothWaysThroughAnotherProgramAndItsEndIsFatal) {
    if (!HaveSocat())
        GTEST_SKIP() << "socat is not installed";
    SocatLine line;
    ASSERT_TRUE(line.ok());
    SerialClient client;
    ASSERT_TRUE(client.Create(2, line.portPath(), DefaultBlock())) << std::hex << client.error();
    auto first = client.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, QELSRCOM_RES_STATUS);
    ASSERT_TRUE(line.OpenFarEnd());

    // Out: 4 KB in confirmed sends of 128 bytes (the command FIFO holds only 4 x M + 12 bytes).
    const std::string out = Pattern(4096, 1);
    for (size_t at = 0; at < out.size(); at += 128) {
        ASSERT_TRUE(client.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes(out.substr(at, 128))));
        auto confirmed = client.NextOf(QELSRCOM_RES_TRANSMITTED, 5000);
        ASSERT_TRUE(confirmed);
        EXPECT_EQ(confirmed->Word(), 0u);
    }
    EXPECT_EQ(line.Receive(out.size(), 5000), out);

    // In: 4 KB from the far side arrive as received bytes, in order. They go in slices of 256
    // bytes, each taken before the next, since the result FIFO holds only 4 x M + 12 bytes.
    const std::string in = Pattern(4096, 7);
    std::string got;
    for (size_t at = 0; at < in.size(); at += 256) {
        ASSERT_TRUE(line.Send(in.substr(at, 256)));
        while (got.size() < at + 256) {
            auto r = client.NextOf(QELSRCOM_RES_RECEIVED, 5000);
            ASSERT_TRUE(r) << "received " << got.size() << " of " << in.size();
            got.append(r->body.begin(), r->body.end());
        }
    }
    EXPECT_EQ(got, in);

    // The other program ends: the library reports the line lost once, and destroy is quick.
    line.Stop();
    auto fatal = client.NextOf(QELSRCOM_RES_FATAL, 3000);
    ASSERT_TRUE(fatal);
    EXPECT_NE(fatal->Word(), 0u);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.Destroy());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

} // namespace
} // namespace zorvik::test
