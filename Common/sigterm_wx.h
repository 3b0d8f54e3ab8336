// Turns SIGTERM (as a desktop session sends it at logout) into a call on the main thread, so that
// the program ends through its ordinary exit steps. The signal handler only writes a byte into a
// pipe; a small thread reads it and queues the call to the wx event loop.
#pragma once

#include <functional>
#include <thread>

namespace zorvik {

class CTermSignalWatch {
public:
    CTermSignalWatch() = default;
    CTermSignalWatch(const CTermSignalWatch&) = delete;
    CTermSignalWatch& operator=(const CTermSignalWatch&) = delete;
    ~CTermSignalWatch() { Stop(); }

    // Installs the handler; ON_TERM runs on the main thread for each SIGTERM. False when the pipe
    // or the handler cannot be made.
    bool Start(std::function<void()> onTerm);
    // Restores the previous handler and ends the reader.
    void Stop();

private:
    std::thread m_reader;
    bool m_running = false;
};

} // namespace zorvik
