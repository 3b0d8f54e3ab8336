// The telephone simulator as a child process of a benchmark (path from PHONESIM_PATH): one
// transfer (--once) at a given line rate, the port it prints, its --stats measures at the end;
// and the text form of a Brisca phonebook for it to send.
#pragma once

#include "tests/support/phonesimchild.h"

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
        args.insert(args.end(), {"--once", "--baud", std::to_string(baud), "--pace-received",
                                 "--stats", stats_});
        if (!child_.Start(args, "/dev/null", "/dev/null"))
            std::abort();
        port = child_.path;
    }

    // Waits for the simulator's end and reads its measures.
    SimStats Finish() {
        child_.Wait();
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
    test::PhonesimChild child_;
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
