// The byte scrambler of the user file, the phonebook files and the older tool's record files: a
// running sum over a block of fewer than 256 bytes, its bit pairs swapped and masked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvik {

// The fixed mask of the scrambler, the same in every file the program reads or writes.
inline constexpr uint8_t kScrambleMask = 0x5C;

// Exchanges the bits of each neighbouring pair (0 with 1, 2 with 3, 4 with 5, 6 with 7).
constexpr uint8_t SwapBitPairs(uint8_t x) {
    return static_cast<uint8_t>(((x & 0x55) << 1) | ((x & 0xAA) >> 1));
}

// Scrambles the N bytes of IN into OUT (N below 256; IN and OUT may be the same buffer).
void ScrambleBytes(uint8_t* out, const uint8_t* in, size_t n);
// The inverse of ScrambleBytes.
void UnscrambleBytes(uint8_t* out, const uint8_t* in, size_t n);

} // namespace zorvik
