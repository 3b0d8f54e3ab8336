// Bounded waits for the FIFO tests: a test that meets a fault (a lost wake-up, a peer that
// hangs, a lock that is never released) fails with a message of its own instead of running into
// the test runner's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fifotest {

// Long enough for a sanitizer build on a loaded machine, well inside the runner's 120 s.
inline constexpr std::chrono::seconds kTestDeadline{60};

// A watchdog for a whole test: unless it goes out of scope within LIMIT it prints WHAT and ends
// the test process with a failure (a hung call cannot be abandoned any other way: the library
// destroys open FIFOs when it is unloaded, under their locks). PEER, when given, is killed
// first.
class Deadline {
public:
    explicit Deadline(std::string what, std::chrono::seconds limit = kTestDeadline)
        : what_(std::move(what)), watchdog_([this, limit] { Watch(limit); }) {}
    ~Deadline() {
        {
            std::lock_guard g(lock_);
            done_ = true;
        }
        wake_.notify_one();
        watchdog_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    void KillOnExpiry(pid_t peer) {
        std::lock_guard g(lock_);
        peer_ = peer;
    }

private:
    void Watch(std::chrono::seconds limit) {
        std::unique_lock g(lock_);
        if (wake_.wait_for(g, limit, [this] { return done_; }))
            return;
        if (peer_ > 0)
            kill(peer_, SIGKILL);
        std::fflush(stdout); // what the test runner printed so far
        std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what_.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string what_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    pid_t peer_ = -1;
    std::thread watchdog_; // last: starts when the rest is set up
};

// Waits for the peer at most LIMIT; its exit code, -1 when it did not exit normally, -2 when it
// did not end in time (it is killed then).
inline int PeerExitWithin(pid_t pid, std::chrono::seconds limit = kTestDeadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace fifotest
