// The 119-byte port parameter block: its fields, the groups a change applies, and the checks a
// block must pass before it is applied.
#pragma once

#include "qelsrcom/qelsrcom.h"

#include <cstdint>

namespace qelsrcom {

inline uint32_t Get32(const uint8_t* block, uint32_t offset) {
    return QelSerialCommGet32(block + offset);
}
inline uint16_t Get16(const uint8_t* block, uint32_t offset) {
    return QelSerialCommGet16(block + offset);
}

// Validates BLOCK for PARTS in the fixed order of checks. HAS_BOUND: the maximum decoded block
// length must not exceed MAX_MESSAGE. 0 when the block passes, else the code of the first
// failing check.
uint32_t ValidateBlock(const uint8_t* block, uint32_t parts, bool hasBound, uint32_t maxMessage);

// Copies into TARGET the bytes of the groups selected by PARTS from SOURCE (the reserved bytes
// and the size stay as they are).
void CopyGroups(uint8_t* target, const uint8_t* source, uint32_t parts);

// Copies a caller's block of SIZE (115 to 119) bytes whole into a 119-byte TARGET, zero-filling
// what it does not hold.
void CopyWholeBlock(uint8_t* target, const uint8_t* source);

} // namespace qelsrcom
