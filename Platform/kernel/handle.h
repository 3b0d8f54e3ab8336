// An owning kernel-layer handle: closes its handle when it goes out of scope, moves but does not
// copy. For records and tests that hold events, mutexes, threads or shared memory, in place of
// hand-written close paths.
#pragma once

#include "Platform/kernel/kernel.h"

#include <utility>

namespace zk {

class UniqueHandle {
public:
    UniqueHandle() = default;
    // Takes over H (which may be null).
    explicit UniqueHandle(Handle h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // Gives the handle up without closing it.
    Handle release() { return std::exchange(h_, nullptr); }
    // Closes the handle held (if any) and takes over H.
    void reset(Handle h = nullptr) {
        if (Handle old = std::exchange(h_, h))
            CloseHandle(old);
    }

private:
    Handle h_ = nullptr;
};

} // namespace zk
