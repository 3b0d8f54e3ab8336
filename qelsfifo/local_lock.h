// A private FIFO's lock: process-local and re-entrant like the named mutex of a shared FIFO, so
// that a trace callback, which runs under the lock, may call into its own FIFO. A thread that
// finds it held backs off briefly before it sleeps on the futex word.
#ifndef QELSFIFO_LOCAL_LOCK_H
#define QELSFIFO_LOCAL_LOCK_H

#include "Platform/kernel/kernel_sync.h"

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace qelsfifo {

// The futex waits on the lock word itself, and the owner is read without the lock.
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");
static_assert(std::atomic<pthread_t>::is_always_lock_free);

class LocalLock {
public:
    void lock() {
        const pthread_t self = pthread_self();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        // A FIFO operation holds the lock for a fraction of a microsecond, so a thread that finds
        // it held tries again after short pauses before it sleeps; when a later attempt finds
        // somebody sleeping on the lock, it sleeps as well.
        uint32_t seen;
        if (!TryTake(seen) && !zk::detail::TakeWithBackoff([&] {
                return TryTake(seen) ? 1 : seen == 2 ? -1 : 0;
            })) {
            // 2: locked, and somebody may sleep on it.
            uint32_t c = state_.exchange(2, std::memory_order_acquire);
            while (c != 0) {
                zk::detail::FutexWait(&state_, 2, -1, true);
                c = state_.exchange(2, std::memory_order_acquire);
            }
        }
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ != 0)
            return;
        owner_.store(pthread_t(), std::memory_order_relaxed);
        if (state_.exchange(0, std::memory_order_release) == 2)
            zk::detail::FutexWake(&state_, 1, true);
    }

private:
    // SEEN: the lock word found by an attempt that failed.
    bool TryTake(uint32_t& seen) {
        seen = 0;
        return state_.compare_exchange_strong(seen, 1, std::memory_order_acquire);
    }

    std::atomic<uint32_t> state_{0}; // 0 free, 1 locked, 2 locked with sleepers
    std::atomic<pthread_t> owner_{};
    uint32_t depth_ = 0;
};

} // namespace qelsfifo

#endif
