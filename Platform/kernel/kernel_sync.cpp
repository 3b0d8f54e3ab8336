// The futex and clock helpers of kernel_sync.h.
#include "Platform/kernel/kernel_sync.h"

#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zk::detail {

// Thin wrappers over the raw futex system call and the monotonic clock. The futex results are
// dropped, so a return from FutexWait does not say why it returned: the caller has to look at the
// word again.
void FutexWake(std::atomic<uint32_t>* word, int count, bool priv) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), priv ? FUTEX_WAKE_PRIVATE : FUTEX_WAKE,
            count, nullptr, nullptr, 0);
}

void FutexWait(std::atomic<uint32_t>* word, uint32_t value, int64_t nanos, bool priv) {
    timespec ts{};
    timespec* tp = nullptr;
    // The timeout is relative; a null pointer waits without limit.
    if (nanos >= 0) {
        ts = NanosToTimespec(nanos);
        tp = &ts;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), priv ? FUTEX_WAIT_PRIVATE : FUTEX_WAIT,
            value, tp, nullptr, 0);
}

int64_t MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace zk::detail
