// Serial platform layer: the line-event watch thread of a port (see linewatch.h).
#include "Platform/serial/linewatch.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace zk::serial::detail {

namespace {

// Runs a background thread that gathers line events into pending_, which Take() hands over and
// clears. SetMask chooses the events and sets the baseline sample, and ArmTransmitterEmpty asks
// for one report of an empty transmitter; both start the thread if needed and wake it to
// reconsider what it waits for. Input is noticed by poll() on the port, while modem, error and
// transmitter changes are found by sampling at intervals. The mutex guards the shared state but is
// not held while the line is queried.
constexpr uint32_t kModemEvents = kEventCts | kEventDsr | kEventDcd | kEventRing;
constexpr uint32_t kErrorEvents = kEventBreak | kEventError;
constexpr uint32_t kAllEvents = kEventRxChar | kEventTxEmpty | kModemEvents | kErrorEvents;

// The events of the changes from BEFORE to AFTER.
uint32_t Changes(uint32_t modemBefore, uint32_t modemAfter, const LineCounters& countersBefore,
                 const LineCounters& countersAfter) {
    // The modem bits of the status word are the bits of their change events.
    uint32_t events = (modemBefore ^ modemAfter) & kModemEvents;
    uint32_t errors = LineErrorBits(countersBefore, countersAfter);
    if (errors & kLineBreak)
        events |= kEventBreak;
    if (errors & (kLineFraming | kLineOverrun | kLineParity))
        events |= kEventError;
    return events;
}

} // namespace

LineWatch::LineWatch(int fd, const LineCaps& caps, LineSource& source, Handle lineEvent)
    : fd_(fd), caps_(caps), source_(source), lineEvent_(lineEvent) {}

LineWatch::~LineWatch() {
    // The thread polls wakeFd_, so it must be joined before the descriptor is closed.
    Stop();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

uint32_t LineWatch::SetMask(uint32_t mask) {
    if (mask & ~kAllEvents)
        return kErrorInvalidParameter;
    // Sampled before anything changes: if the line cannot be read, the old mask and baseline stay
    // in force.
    Sample now;
    if (int err = source_.ModemStatus(&now.modem))
        return ErrorFromErrno(err);
    if (int err = source_.Counters(&now.counters))
        return ErrorFromErrno(err);
    {
        std::lock_guard lock(mutex_);
        mask_ = mask;
        // Events outside the new mask are dropped, but a pending one still wanted keeps the event
        // object as it is.
        pending_ &= mask;
        if (pending_ == 0)
            ResetEvent(lineEvent_);
        rxArmed_ = true;
        rxTaken_ = false;
        rxWantsRead_.store(false, std::memory_order_relaxed);
        last_ = now;
        // Tells a Look() now querying the line that its sample belongs to the old baseline.
        ++baseline_;
    }
    if (mask == 0)
        return kErrorSuccess;
    if (uint32_t code = StartThread())
        return code;
    Wake();
    return kErrorSuccess;
}

uint32_t LineWatch::ArmTransmitterEmpty() {
    bool empty = false;
    if (int err = source_.TransmitterEmpty(&empty))
        return ErrorFromErrno(err);
    {
        // Declared before the lock, so it is destroyed after the mutex is released.
        LaterSignal signal(lineEvent_);
        std::lock_guard lock(mutex_);
        if (empty) {
            txArmed_ = false;
            Report(kEventTxEmpty & mask_, signal);
            return kErrorSuccess;
        }
        txArmed_ = true;
    }
    if (uint32_t code = StartThread())
        return code;
    Wake();
    return kErrorSuccess;
}

uint32_t LineWatch::Take() {
    std::lock_guard lock(mutex_);
    uint32_t events = pending_;
    pending_ = 0;
    ResetEvent(lineEvent_);
    if (events & kEventRxChar) {
        rxTaken_ = true;
        RearmInput();
    }
    return events;
}

void LineWatch::ReadDone() {
    std::lock_guard lock(mutex_);
    rxWantsRead_.store(false, std::memory_order_relaxed);
    RearmInput();
}

// Call with the mutex held. Input is watched again only once its event has been taken and the read
// is done, in either order; until then unread bytes would make poll() return at once, over and
// over.
void LineWatch::RearmInput() {
    if (!rxArmed_ && rxTaken_ && !rxWantsRead_.load(std::memory_order_relaxed)) {
        rxArmed_ = true;
        Wake();
    }
}

void LineWatch::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (thread_.joinable()) {
        // The thread may be in a poll() without a timeout, so setting stop_ alone would not end
        // it.
        Wake();
        thread_.join();
    }
}

uint32_t LineWatch::StartThread() {
    if (thread_.joinable())
        return kErrorSuccess;
    // Run() polls this descriptor, so it must exist first; if the thread then fails to start, the
    // next attempt reuses it.
    if (wakeFd_ < 0) {
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0)
            return ErrorFromErrno(errno);
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return kErrorNotEnoughMemory;
    }
    return kErrorSuccess;
}

void LineWatch::Wake() {
    if (wakeFd_ < 0)
        return;
    uint64_t one = 1;
    ssize_t n;
    do {
        // Wakes add up in the eventfd's counter until one read clears them. A full counter makes
        // the write fail, which does no harm as the descriptor is already readable.
        n = write(wakeFd_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void LineWatch::Report(uint32_t events, LaterSignal& signal) {
    if (events == 0)
        return;
    pending_ |= events;
    signal.Due();
}

// Timeout for poll(), computed with the mutex held; -1 waits until a descriptor is ready. An armed
// transmitter takes precedence over the modem and error interval.
int LineWatch::Period() const {
    if (lineGone_)
        return -1;
    if (txArmed_)
        return kTransmitPollMs;
    if ((caps_.modemLines && (mask_ & kModemEvents)) || (caps_.counters && (mask_ & kErrorEvents)))
        return kLinePollMs;
    return -1;
}

void LineWatch::Run() {
    for (;;) {
        bool watchInput;
        int period;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            watchInput = rxArmed_ && (mask_ & kEventRxChar) && !lineGone_;
            period = Period();
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        int n = poll(fds, watchInput ? 2 : 1, period);
        // An interrupted poll() goes on with both revents zero, so that pass only samples the
        // line.
        if (n < 0 && errno != EINTR) {
            // Only a lack of memory makes poll() fail here: look again a little later.
            usleep(kLinePollMs * 1000);
            continue;
        }
        if (fds[0].revents) {
            uint64_t count;
            while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        if (watchInput && fds[1].revents) {
            LaterSignal signal(lineEvent_);
            std::lock_guard lock(mutex_);
            rxArmed_ = false;
            rxTaken_ = false;
            rxWantsRead_.store(true, std::memory_order_relaxed);
            // A hung-up or failed port stays readable: the reader finds out what happened.
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
                lineGone_ = true;
            // The mask may have changed while poll() waited.
            if (mask_ & kEventRxChar)
                Report(kEventRxChar, signal);
        }
        Look();
    }
}

void LineWatch::Look() {
    bool lookLine, lookTransmitter;
    uint32_t baseline;
    {
        std::lock_guard lock(mutex_);
        if (lineGone_)
            return;
        // The line is queried without the mutex, so this number is kept to detect a SetMask in
        // between.
        baseline = baseline_;
        lookLine = (caps_.modemLines && (mask_ & kModemEvents)) ||
                   (caps_.counters && (mask_ & kErrorEvents));
        lookTransmitter = txArmed_;
    }
    Sample now;
    int err = 0;
    if (lookLine) {
        err = source_.ModemStatus(&now.modem);
        if (err == 0)
            err = source_.Counters(&now.counters);
    }
    bool empty = false;
    if (err == 0 && lookTransmitter)
        err = source_.TransmitterEmpty(&empty);
    LaterSignal signal(lineEvent_);
    std::lock_guard lock(mutex_);
    // last_ stays untouched on failure, so a later successful sample still shows the change.
    if (err != 0) {
        // The port has failed: its next read or write reports it.
        if (IsVanished(err))
            lineGone_ = true;
        return;
    }
    // A sample taken while SetMask set a new baseline would compare the old line with it.
    if (lookLine && baseline == baseline_) {
        Report(Changes(last_.modem, now.modem, last_.counters, now.counters) & mask_, signal);
        last_ = now;
    }
    // txArmed_ is checked again because ArmTransmitterEmpty may have reported and disarmed it
    // during the query.
    if (lookTransmitter && empty && txArmed_) {
        txArmed_ = false;
        Report(kEventTxEmpty & mask_, signal);
    }
}

} // namespace zk::serial::detail
