// Scheduling of the timer thread.
#pragma once

#include <string>

namespace qeltimer {

// Gives the calling thread the highest priority the system grants: real-time (SCHED_FIFO at its
// highest level, or at the level RLIMIT_RTPRIO permits) where allowed, else the lowest nice value
// permitted. Returns what it got, e.g. "SCHED_FIFO 99" or "SCHED_OTHER nice -5".
std::string RaiseCallingThreadPriority();

} // namespace qeltimer
