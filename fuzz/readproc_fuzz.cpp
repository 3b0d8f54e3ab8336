// Fuzzes both families' read procedures with arbitrary telephone bytes. The channel reads a
// pseudo-terminal through the serial port library as in a real transfer; the input is written
// on the far side in pieces, then the line hangs up, which ends every wait of the procedures at
// once. The read must end with one of its result codes, and a read that ends with 0 leaves a
// whole phonebook: it saves and opens again with the same entries.
//
// Input: byte 0 bit 0 the family (0 Lumetra, 1 Brisca); then up to 48 pieces, each a length
// byte and that many bytes, each written once the program has answered the one before (or
// after 150 ms without an answer). fuzz/seeds/readproc holds a whole read of each family in
// this form.
#include "fuzz/fuzzenv.h"

#include "Comm/transfer.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string g_saved;
// How long a piece waits for the program's answer: above the Lumetra opening's drop time after
// a ready frame.
constexpr int kAnswerWaitMs = 150;
// The pieces of one input at most, so that an input without answers stays short.
constexpr int kMaxPieces = 48;

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Whether this process has PATH open other than through the descriptor OWN.
bool OpenedElsewhere(const std::string& path, int own) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkEc;
        if (std::filesystem::read_symlink(e.path(), linkEc) == path &&
            e.path().filename() != std::to_string(own))
            return true;
    }
    return false;
}

// The far side of the line: the pty master; the slave end is held until the channel has opened it.
struct Line {
    int master = -1, slave = -1;
    std::string path;

    Line() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            std::abort();
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        path = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Line() { HangUp(); }
    void HangUp() {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
        master = slave = -1;
    }
    // Drops what the program sent; true when there was something.
    bool Drain() const {
        uint8_t buf[256];
        bool any = false;
        while (read(master, buf, sizeof buf) > 0)
            any = true;
        return any;
    }
    // Waits up to MS for the program to send something, and drops it.
    bool AwaitAnswer(int ms) const {
        for (const int64_t end = NowMs() + ms; NowMs() < end;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(1, end - NowMs()))) > 0 && Drain()) {
                // The rest of the answer.
                usleep(1000);
                Drain();
                return true;
            }
        }
        return false;
    }
    // Writes BYTES (bounded), then waits for the program's answer: the next piece then meets the
    // procedure in the step the answer belongs to.
    void Feed(const uint8_t* bytes, size_t n) const {
        size_t done = 0;
        for (const int64_t end = NowMs() + 500; done < n && NowMs() < end;) {
            const ssize_t w = write(master, bytes + done, n - done);
            if (w > 0)
                done += size_t(w);
            else if (!Drain())
                usleep(500);
        }
        AwaitAnswer(kAnswerWaitMs);
    }
};

template <class Doc> void FuzzRead(const uint8_t* data, size_t size) {
    Doc doc;
    if (!doc.OnNewDocument())
        std::abort();
    Line line;
    zorvik::CTransferView view;
    zorvik::CTransfer transfer(doc, false, view);
    transfer.SetPort(line.path);
    int result = 1;
    std::thread worker([&] { result = transfer.RunHeadless(); });
    // The channel has opened the port and set it up.
    for (const int64_t end = NowMs() + 2000; !OpenedElsewhere(line.path, line.slave);) {
        if (NowMs() >= end)
            std::abort();
        usleep(500);
    }
    // Only the channel holds the line now: closing the master hangs it up.
    close(line.slave);
    line.slave = -1;
    // The program speaks first in a Brisca opening.
    line.AwaitAnswer(kAnswerWaitMs);
    int pieces = 0;
    for (size_t at = 0; at < size && pieces++ < kMaxPieces;) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        line.Feed(data + at + 1, n);
        at += 1 + n;
    }
    line.HangUp();
    worker.join();
    using zorvik::kCommResultOk;
    if (result != kCommResultOk && result != zorvik::kCommResultFailed &&
        result != zorvik::kCommResultEndedByPhone && result != zorvik::kCommResultWrongFamily)
        std::abort();
    if (result == kCommResultOk)
        zorvik::fuzz::CheckSavesAndReopens(doc, g_saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_saved = zorvik::fuzz::MakeWorkDir() + "/saved";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    if (data[0] & 1)
        FuzzRead<zorvik::CBriscaDoc>(data + 1, size - 1);
    else
        FuzzRead<zorvik::CLumetraDoc>(data + 1, size - 1);
    return 0;
}
