#include "tools/phonesim/line.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zorvik::phonesim {
namespace {

volatile sig_atomic_t g_stop = 0;
sigset_t g_waitMask; // the mask during waits: the stop signals let through

void OnStopSignal(int) {
    g_stop = 1;
}

timespec ToTimespec(int64_t ms) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    return ts;
}

int64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void InstallStopHandlers() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(s, &sa, nullptr);
        sigaddset(&stops, s);
    }
    // A program that has gone away must not end the simulator through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    sigprocmask(SIG_BLOCK, &stops, &g_waitMask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&g_waitMask, s);
}

bool StopRequested() {
    return g_stop != 0;
}

void Pause(int ms) {
    const int64_t end = NowMs() + ms;
    while (!StopRequested()) {
        const int64_t left = end - NowMs();
        if (left <= 0)
            return;
        timespec ts = ToTimespec(left);
        ppoll(nullptr, 0, &ts, &g_waitMask);
    }
}

CLine::~CLine() {
    HangUp();
}

bool CLine::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        HangUp();
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        HangUp();
        return false;
    }
    slavePath_ = name;
    // The simulator keeps the program's end open too, so that the line stays up while the program
    // closes and reopens its port between transfers.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        HangUp();
        return false;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave_, TCSANOW, &t);
    return true;
}

void CLine::TraceBytes(const char* direction, const uint8_t* p, size_t n) {
    if (!trace_ || n == 0)
        return;
    std::string line = std::string("phonesim: ") + direction;
    char hex[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", p[i]);
        line += hex;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void CLine::NoteAnswer() {
    if (frameEndUs_ < 0)
        return;
    stats_.turnaroundsUs.push_back(NowUs() - frameEndUs_);
    if (stats_.firstAnsweredUs < 0)
        stats_.firstAnsweredUs = frameEndUs_;
    frameEndUs_ = -1;
}

void CLine::SleepUntil(int64_t dueUs) {
    for (;;) {
        const int64_t left = dueUs - NowUs();
        if (left <= 0)
            return;
        if (frameEndUs_ < 0) {
            timespec due{};
            due.tv_sec = static_cast<time_t>(dueUs / 1000000);
            due.tv_nsec = static_cast<long>((dueUs % 1000000) * 1000);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
            }
            return;
        }
        pollfd p{master_, POLLIN, 0};
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(left / 1000000);
        ts.tv_nsec = static_cast<long>((left % 1000000) * 1000);
        if (ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN))
            NoteAnswer();
    }
}

void CLine::Send(const Bytes& bytes) {
    if (master_ < 0 || bytes.empty())
        return;
    TraceBytes("->", bytes.data(), bytes.size());
    // A frame sent before the last one was answered: that one needed no answer.
    frameEndUs_ = -1;
    if (lastReceivedUs_ >= 0)
        stats_.replyUs += NowUs() - lastReceivedUs_;
    lastReceivedUs_ = -1;
    stats_.sent += bytes.size();
    if (baud_ == 0) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return;
            done += static_cast<size_t>(w);
        }
        frameEndUs_ = NowUs();
        return;
    }
    // One byte time is 10 bits at the line rate; the schedule is kept from the first byte.
    const int64_t start = NowUs();
    for (size_t i = 0; i < bytes.size(); ++i) {
        ssize_t w;
        do
            w = write(master_, &bytes[i], 1);
        while (w < 0 && errno == EINTR);
        if (w < 0 && errno != EAGAIN)
            return;
        // The program may answer as soon as the last byte is on its side of the line.
        if (i + 1 == bytes.size())
            frameEndUs_ = NowUs();
        SleepUntil(start + static_cast<int64_t>((i + 1) * 10000000ULL / baud_));
    }
}

ReadStatus CLine::ReadByte(uint8_t& b, int64_t deadline) {
    for (;;) {
        if (pos_ < fill_) {
            if (paceReceived_ && baud_) {
                // The byte has arrived one line time after it was read or after the byte before
                // it arrived, whichever is later.
                receiveFreeUs_ = std::max(receiveFreeUs_, chunkArrivalUs_) + 10000000LL / baud_;
                SleepUntil(receiveFreeUs_);
                lastReceivedUs_ = receiveFreeUs_;
            } else {
                lastReceivedUs_ = chunkArrivalUs_;
            }
            b = buffer_[pos_++];
            return ReadStatus::byte;
        }
        if (master_ < 0)
            return ReadStatus::hangup;
        if (StopRequested())
            return ReadStatus::stopped;
        ssize_t r = read(master_, buffer_, sizeof buffer_);
        if (r > 0) {
            chunkArrivalUs_ = NowUs();
            NoteAnswer();
            stats_.received += static_cast<uint64_t>(r);
            TraceBytes("<-", buffer_, static_cast<size_t>(r));
            fill_ = static_cast<size_t>(r);
            pos_ = 0;
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            return ReadStatus::hangup;
        int64_t left = -1;
        if (deadline >= 0) {
            left = deadline - NowMs();
            if (left <= 0)
                return ReadStatus::timeout;
        }
        pollfd p{master_, POLLIN, 0};
        timespec ts = ToTimespec(left < 0 ? 1000 : left);
        ppoll(&p, 1, &ts, &g_waitMask);
    }
}

void CLine::Discard() {
    pos_ = fill_ = 0;
    if (master_ >= 0)
        tcflush(master_, TCIFLUSH);
}

void CLine::Drain(int ms) {
    // The bytes pass through the pseudo-terminal's buffer before the program's end counts them:
    // the line is drained once they have been counted and read, or after 200 ms in which none
    // were counted (the program read them at once).
    const int64_t start = NowMs();
    bool seen = false;
    while (slave_ >= 0 && NowMs() - start < ms) {
        int queued = 0;
        if (ioctl(slave_, FIONREAD, &queued) != 0)
            return;
        seen = seen || queued > 0;
        if (queued == 0 && (seen || NowMs() - start >= 200))
            return;
        usleep(10000);
    }
}

void CLine::HangUp() {
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
    slave_ = master_ = -1;
    pos_ = fill_ = 0;
}

} // namespace zorvik::phonesim
