// The telephone simulator (PHONESIM_PATH) as a child process, for the tests and the benchmarks:
// started with its arguments, a file as its standard input and its standard error sent to a
// given file, the port path it prints read back, its end waited for or forced. Header-only and
// free of the test environment, so that the benchmarks can use it as well.
#pragma once

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef PHONESIM_PATH
#error "tests/support/phonesimchild.h needs PHONESIM_PATH, the path of the phonesim binary"
#endif

extern char** environ;

namespace zorvik::test {

class PhonesimChild {
public:
    PhonesimChild() = default;
    PhonesimChild(const PhonesimChild&) = delete;
    PhonesimChild& operator=(const PhonesimChild&) = delete;
    ~PhonesimChild() { Kill(); }

    // Starts phonesim with ARGS, standard input from INPUTPATH, standard error into ERRPATH
    // (created or emptied), and reads the port path it prints (at most 5 s) into `path`. False
    // when it could not be started or printed no whole line (it may still be running: Exit
    // tells how it ended).
    bool Start(const std::vector<std::string>& args, const std::string& inputPath,
               const std::string& errPath) {
        int out[2];
        if (pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, inputPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> all{PHONESIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, PHONESIM_PATH, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            pid_ = -1;
            close(out[0]);
            return false;
        }
        std::string line;
        const int64_t end = NowMs() + 5000;
        char c = 0;
        while (line.find('\n') == std::string::npos && NowMs() < end) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                if (read(out[0], &c, 1) != 1)
                    break;
                line += c;
            }
        }
        close(out[0]);
        if (line.empty() || line.back() != '\n')
            return false;
        path = line.substr(0, line.size() - 1);
        return true;
    }

    // Waits up to MS for the simulator to end: its exit status, -1 when it did not (then it is
    // killed) or was not running.
    int Exit(int ms = 10000) {
        const int64_t end = NowMs() + ms;
        while (pid_ > 0 && NowMs() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        Kill();
        return -1;
    }
    // Waits for the simulator's end however long it takes.
    void Wait() {
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    void Terminate() {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
    }

    std::string path;

private:
    static int64_t NowMs() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    pid_t pid_ = -1;
};

} // namespace zorvik::test
