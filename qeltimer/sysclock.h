// What the timer thread needs of the system clock beyond the kernel layer: a wait on its quit and
// wake events that ends exactly when the tick count reaches a given tick (the kernel layer's
// time-outs are whole milliseconds from the moment of the call), and the system timer device.
#pragma once

#include "Platform/kernel/kernel.h"

#include <cstdint>

namespace qeltimer {

enum class WaitResult { Quit, Wake, TimedOut };

class TickWaiter {
public:
    // A timerfd behind a kernel readiness object; without it waits fall back to millisecond
    // time-outs.
    void Open();
    void Close();
    // Waits for QUIT or WAKE (QUIT first), at most WAIT milliseconds counted from tick NOW
    // (0xFFFFFFFF: no limit). EXACT: the tick count is the system's, so the time-out can end at
    // the very start of tick NOW + WAIT.
    WaitResult Wait(zk::Handle quit, zk::Handle wake, uint32_t now, uint32_t wait, bool exact);

private:
    int fd_ = -1;
    zk::Handle readiness_ = nullptr;
};

// The system timer device's period range in milliseconds (its minimum from the resolution of the
// monotonic clock). False when there is none.
bool QueryTimerDevice(uint32_t& minimum, uint32_t& maximum);

} // namespace qeltimer
