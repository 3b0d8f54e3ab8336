// Scheduling of the timer thread: the highest priority the system grants it.
#include "qeltimer/priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qeltimer {

static bool TryFifo(int level) {
    sched_param param{};
    param.sched_priority = level;
    return level > 0 && pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

std::string RaiseCallingThreadPriority() {
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (TryFifo(highest)) {
        return "SCHED_FIFO " + std::to_string(highest);
    }
    rlimit rt{};
    if (getrlimit(RLIMIT_RTPRIO, &rt) == 0 && rt.rlim_cur > 0) {
        const int level = static_cast<int>(std::min<rlim_t>(rt.rlim_cur, highest));
        if (TryFifo(level)) {
            return "SCHED_FIFO " + std::to_string(level);
        }
    }
    // Not real-time: the lowest nice value this thread may take (nice applies per thread).
    const pid_t tid = gettid();
    for (int nice = -20; nice < 0; ++nice) {
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) {
            return "SCHED_OTHER nice " + std::to_string(nice);
        }
    }
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return "SCHED_OTHER nice " + std::to_string(current);
}

} // namespace qeltimer
