// Shared pieces of the transfer tests: a logged-in user with the settings and the English
// language file, a view that records what the transfer window would show, the telephone
// simulator as a child process, a bare pseudo-terminal for tests that play the telephone byte
// by byte, and the transfer run headless with a bounded time.
#pragma once

#include "Comm/transfer.h"
#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/settings.h"
#include "Platform/base/dirs.h"

#include "tests/DocVwIF/docfixture.h"
#include "tests/support/phonesim.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::test {

using Bytes = std::vector<uint8_t>;

inline int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RecordingView : CTransferView {
    std::vector<std::string> headings, statuses;
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    int beeps = 0;
    void ShowHeading(const std::string& t) override { headings.push_back(t); }
    void ShowStatus(const std::string& t) override { statuses.push_back(t); }
    void ShowProgress(uint32_t d, uint32_t t) override { progress.emplace_back(d, t); }
    void Beep() override { ++beeps; }
};

// A bare pseudo-terminal: the channel opens its slave, the test plays the telephone on the
// master.
class RawLine {
public:
    RawLine() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
            close(slave);
            path = name;
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~RawLine() {
        if (master_ >= 0)
            close(master_);
    }
    void Send(const Bytes& b) {
        size_t done = 0;
        const int64_t end = NowMs() + 2000;
        while (done < b.size() && NowMs() < end) {
            const ssize_t n = write(master_, b.data() + done, b.size() - done);
            if (n > 0)
                done += size_t(n);
            else
                usleep(1000);
        }
    }
    // Up to N bytes, waiting at most MS for each.
    Bytes Read(size_t n, int ms = 3000) {
        Bytes out;
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0)
                break;
            uint8_t b = 0;
            if (read(master_, &b, 1) == 1)
                out.push_back(b);
            else if (!(p.revents & POLLIN))
                break;
        }
        return out;
    }
    // Every byte until the line has been quiet for MS.
    Bytes ReadQuiet(int ms) {
        Bytes out;
        for (;;) {
            Bytes b = Read(1, ms);
            if (b.empty())
                return out;
            out.push_back(b[0]);
        }
    }
    // One Lumetra frame, one Brisca frame with its DLE STX (empty on a time-out).
    Bytes LumFrame(int ms = 3000) {
        Bytes len = Read(1, ms);
        if (len.empty())
            return {};
        return Cat(len, Read(len[0], ms));
    }
    Bytes BriFrame(int ms = 3000) {
        for (const int64_t end = NowMs() + ms; NowMs() < end;) {
            Bytes head = Read(1, ms);
            if (head.empty() || head[0] != 0x10)
                continue;
            head = Cat(head, Read(3, ms));
            if (head.size() < 4 || head[1] != 0x02)
                continue;
            return Cat(head, Read(head[3], ms));
        }
        return {};
    }

    std::string path;

private:
    int master_ = -1;
};

class CommTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
        if (!LanguageLibraryLoaded()) {
            ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
        }
        logStart = ReadFile(LogFilePath()).size();
    }
    void TearDown() override {
        SettingsTearDown();
        DocTest::TearDown();
    }

    // Runs the transfer of DOC on PORT on its own thread, stopped after STOPAFTERMS; the result.
    int Run(CZorvikDoc& doc, bool write, const std::string& port, int stopAfterMs = 30000) {
        (doc.IsLumetra() ? g_setLumetraCommPort : g_setBriscaCommPort)->WriteText(port);
        CTransfer transfer(doc, write, view);
        const int64_t stopAt = NowMs() + stopAfterMs;
        int result = 1;
        std::thread t([&] { result = transfer.RunHeadless([&] { return NowMs() >= stopAt; }); });
        t.join();
        return result;
    }
    // Starts the run on its own thread (for tests that play the telephone meanwhile).
    std::thread RunAsync(CZorvikDoc& doc, bool write, const std::string& port, int& result,
                         int stopAfterMs = 30000) {
        (doc.IsLumetra() ? g_setLumetraCommPort : g_setBriscaCommPort)->WriteText(port);
        transfer = std::make_unique<CTransfer>(doc, write, view);
        const int64_t stopAt = NowMs() + stopAfterMs;
        return std::thread([this, &result, stopAt] {
            result = transfer->RunHeadless([stopAt] { return NowMs() >= stopAt; });
        });
    }
    // The error log written since the test began.
    std::string NewLog() const { return ReadFile(LogFilePath()).substr(logStart); }

    RecordingView view;
    std::unique_ptr<CTransfer> transfer;
    size_t logStart = 0;
};

} // namespace zorvik::test
