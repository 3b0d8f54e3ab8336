// Serial platform layer, inside: the watch of a port's line events on a helper thread.
//
// The thread sleeps in poll() on a wake-up descriptor and, while bytes-arrived is watched, on
// the port; while modem or error events are watched it looks at the modem inputs and the
// line-error counters every kLinePollMs, and while a transmitter-empty is armed at the output
// queue every kTransmitPollMs. It does not use TIOCMIWAIT: that call sleeps in the driver until
// a line changes and nothing but a signal could wake it for the port's end, and a library cannot
// take a signal of its host process for itself. So the thread always ends within one poll of
// being told to.
#pragma once

#include "Platform/serial/serialport_internal.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace zk::serial::detail {

inline constexpr int kLinePollMs = 10;
inline constexpr int kTransmitPollMs = 2;

// What the watch reads of a line: the port's driver, or a scripted line in tests. Each call
// returns 0 or an errno; it is made on the watch thread and on the port's own thread.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual int ModemStatus(uint32_t* status) = 0;
    virtual int Counters(LineCounters* counters) = 0;
    virtual int TransmitterEmpty(bool* empty) = 0;
};

class LineWatch {
public:
    // Watches the line SOURCE (not owned) that has the facilities CAPS, and the descriptor FD for
    // bytes arrived; sets LINEEVENT (not owned) when a watched event happened.
    LineWatch(int fd, const LineCaps& caps, LineSource& source, Handle lineEvent);
    ~LineWatch();
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // Each returns 0 or a Win32-numbered code.
    uint32_t SetMask(uint32_t mask);
    uint32_t ArmTransmitterEmpty();
    // The events since the last call; clears them and the line event.
    uint32_t Take();
    // The reader has looked at the input since the last bytes-arrived report (read it, found it
    // empty or purged it). Bytes-arrived comes again once that report was taken and the reader
    // has looked: while bytes of the last report wait unread, the port's read readiness tells.
    void NoteRead() {
        if (rxWantsRead_.load(std::memory_order_relaxed))
            ReadDone();
    }
    // Ends the thread (also done by the destructor).
    void Stop();

private:
    struct Sample {
        uint32_t modem = 0;
        LineCounters counters;
    };

    void Run();
    int Period() const; // under mutex_
    // Looks at the line: modem inputs and counters where watched, the transmitter where armed.
    void Look();
    uint32_t StartThread();
    void Wake();
    // Sets the line event once mutex_ is let go (declare it before the lock's guard): the port's
    // thread takes mutex_ first when the event wakes it.
    class LaterSignal {
    public:
        explicit LaterSignal(Handle event) : event_(event) {}
        ~LaterSignal() {
            if (due_)
                SetEvent(event_);
        }
        LaterSignal(const LaterSignal&) = delete;
        LaterSignal& operator=(const LaterSignal&) = delete;
        void Due() { due_ = true; }

    private:
        Handle event_;
        bool due_ = false;
    };
    void Report(uint32_t events, LaterSignal& signal); // under mutex_
    void ReadDone();
    void RearmInput(); // under mutex_

    const int fd_;
    const LineCaps caps_;
    LineSource& source_;
    const Handle lineEvent_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    uint32_t mask_ = 0;
    uint32_t pending_ = 0;
    bool rxArmed_ = true;
    bool rxTaken_ = false; // since the last bytes-arrived report
    std::atomic<bool> rxWantsRead_{false};
    bool txArmed_ = false;
    bool lineGone_ = false;
    bool stop_ = false;
    Sample last_;
    uint32_t baseline_ = 0; // counts the baselines SetMask took
};

} // namespace zk::serial::detail
