// Test support: a pseudo-terminal whose master side the test drives, and the driver's view of
// the slave's line.
#pragma once

#include <cstdint>
#include <string>

namespace zk::serial::test {

// A pseudo-terminal pair; the master is open from construction, the slave not at all.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    // Opens the slave as a plain descriptor (for adoption); -1 on failure.
    int OpenSlave() const;
    // Writes all of DATA to the master side.
    bool Send(const std::string& data) const;
    // Reads from the master side until COUNT bytes came or MS milliseconds passed.
    std::string Receive(size_t count, int ms) const;
    void CloseMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

// The output rate the driver holds for the terminal FD (through termios2), 0 on failure.
uint32_t DriverRate(int fd);

} // namespace zk::serial::test
