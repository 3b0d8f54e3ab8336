// The telephone simulator as a child process of a benchmark (path from PHONESIM_PATH): one
// transfer (--once) at a given line rate, the port it prints, its --stats measures at the end;
// and the text form of a Brisca phonebook for it to send.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace zorvik::bench {

inline double NowS() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// What the simulator measured (its --stats file).
struct SimStats {
    uint64_t sent = 0, received = 0;
    double firstAnsweredS = -1;
    double phoneReplyS = 0; // the telephone's own reply times, summed
    std::vector<double> turnaroundsUs;
};

class CSim {
public:
    // phonesim ARGS for one transfer at BAUD (0: unpaced), holding the program's bytes for their
    // line time too; its files go into DIR.
    CSim(std::vector<std::string> args, unsigned baud, const std::string& dir) {
        static int serial = 0;
        stats_ = dir + "/stats" + std::to_string(serial++);
        args.insert(args.begin(), PHONESIM_PATH);
        args.insert(args.end(), {"--once", "--baud", std::to_string(baud), "--pace-received",
                                 "--stats", stats_});
        int out[2];
        if (pipe(out) != 0)
            std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, PHONESIM_PATH, &fa, nullptr, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            port += c;
        close(out[0]);
    }
    ~CSim() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CSim(const CSim&) = delete;
    CSim& operator=(const CSim&) = delete;

    // Waits for the simulator's end and reads its measures.
    SimStats Finish() {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        SimStats s;
        std::ifstream in(stats_);
        std::string key;
        long long first = -1, reply = 0;
        in >> key >> s.sent >> key >> s.received >> key >> first >> key >> reply;
        s.firstAnsweredS = double(first) * 1e-6;
        s.phoneReplyS = double(reply) * 1e-6;
        for (double t; in >> t;)
            s.turnaroundsUs.push_back(t);
        return s;
    }

    std::string port;

private:
    pid_t pid_ = -1;
    std::string stats_;
};

// The last N digits of I (zero-padded).
inline std::string Digits(int i, size_t n) {
    std::string s = std::to_string(1000000000 + i);
    return s.substr(s.size() - n);
}

// A Brisca phonebook of COUNT entries in the simulator's text form, written to PATH.
inline void WriteBriscaBook(const std::string& path, int count) {
    std::ofstream out(path);
    for (int i = 0; i < count; ++i)
        out << "Name number " << i << "\t030" << Digits(i, 8) << "\tStreet " << i << "\tCity "
            << i % 50 << "\tNote " << i << "\n";
}

} // namespace zorvik::bench
