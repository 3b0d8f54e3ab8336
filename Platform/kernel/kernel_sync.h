// Low-level synchronisation helpers of the kernel layer for the libraries and their tests: the
// short pause of a spin, the back-off before a lock sleeps, and futex waits and wakes. Everything
// else of the layer's internals stays in kernel_internal.h, which only the layer's own files use.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace zk::detail {

// One pause of a short spin.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// For locks held a fraction of a microsecond: retries ATTEMPT after pauses that double from 8 to
// 256 (504 in all, about 10 us where a pause takes 20 ns), leaving the lock's cache line to its
// holder in between. ATTEMPT returns 1 when it is done (it took the lock, or it failed for good),
// 0 to go on, -1 to give up. False: the caller goes to sleep on the lock.
template <class Attempt> bool TakeWithBackoff(Attempt&& attempt) {
    for (int pauses = 8; pauses <= 256; pauses *= 2) {
        for (int i = 0; i < pauses; ++i)
            CpuRelax();
        if (const int r = attempt(); r != 0)
            return r > 0;
    }
    return false;
}

// Futex helpers (PRIV: the word is in this process's private memory).
void FutexWake(std::atomic<uint32_t>* word, int count, bool priv);
// Waits while *WORD == VALUE, at most NANOS (negative: no limit).
void FutexWait(std::atomic<uint32_t>* word, uint32_t value, int64_t nanos, bool priv);
// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNanos();

// NANOS (not negative) as a timespec.
inline timespec NanosToTimespec(int64_t nanos) {
    timespec ts{};
    ts.tv_sec = time_t(nanos / 1000000000);
    ts.tv_nsec = long(nanos % 1000000000);
    return ts;
}

} // namespace zk::detail
