// Test support: pseudo-terminals and the driver's termios2 (see ptyline.h).
#include "tests/Platform/serial/ptyline.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zk::serial::test {

Pty::Pty() {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return;
    char name[128];
    // The slave can be opened only after grantpt and unlockpt. If any step fails, master_ goes
    // back to -1, which is what ok() looks at.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name)) {
        close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = name;
}

Pty::~Pty() {
    CloseMaster();
}

int Pty::OpenSlave() const {
    return open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// A write may take only part of the data, so the loop resumes at DONE and repeats after a signal.
// Empty data succeeds without a write.
bool Pty::Send(const std::string& data) const {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(master_, data.data() + done, data.size() - done);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return true;
}

std::string Pty::Receive(size_t count, int ms) const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            break;
        pollfd p{master_, POLLIN, 0};
        // A time-out and an interrupted poll both go back to the deadline check, which decides
        // whether to stop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[256];
        // The read never takes more than is still wanted: for a COUNT of 300 at most 256 bytes,
        // then the remaining 44.
        ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

void Pty::CloseMaster() {
    if (master_ >= 0)
        close(master_);
    // Without this the destructor would close the same number again after an explicit CloseMaster,
    // perhaps when another file already has it.
    master_ = -1;
}

uint32_t DriverRate(int fd) {
    termios2 t{};
    return ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}

} // namespace zk::serial::test
