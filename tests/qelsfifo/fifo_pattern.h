// The numbered messages of the cross-process test, written by fifo_peer and checked by the test.
#pragma once

#include <cstdint>

namespace fifotest {

inline constexpr uint32_t kCapacity = 4096;
inline constexpr uint32_t kMaxLength = 300;

// Message I: 1 to kMaxLength bytes, its number in the first bytes, then a pattern. Returns the
// length written to OUT.
inline uint32_t Fill(uint32_t i, unsigned char* out) {
    const uint32_t len = 1 + (i * 7919u) % kMaxLength;
    for (uint32_t j = 0; j < len; ++j)
        out[j] = j < 4 ? uint8_t(i >> (8 * j)) : uint8_t(i * 31u + j);
    return len;
}

} // namespace fifotest
