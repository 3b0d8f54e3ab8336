/*
 * Chains bytes through a running sum seeded from the block length, so unscrambling needs the same
 * n.
 */
#include "Common/scramble.h"

namespace zorvik {

void ScrambleBytes(uint8_t* out, const uint8_t* in, size_t n) {
    uint8_t r = SwapBitPairs(static_cast<uint8_t>(n)) ^ kScrambleMask;
    for (size_t i = 0; i < n; ++i) {
        r = static_cast<uint8_t>(r + in[i]);
        out[i] = SwapBitPairs(r) ^ kScrambleMask;
    }
}

void UnscrambleBytes(uint8_t* out, const uint8_t* in, size_t n) {
    uint8_t r = SwapBitPairs(static_cast<uint8_t>(n)) ^ kScrambleMask;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t v = SwapBitPairs(in[i] ^ kScrambleMask);
        // v is the sum including this byte and r the sum before it, so their difference modulo 256
        // is the byte.
        out[i] = static_cast<uint8_t>(v - r);
        r = v;
    }
}

} // namespace zorvik
