// The messages between a client and the I/O thread: one type byte, then the body, little-endian
// without padding. Results are posted here; the command layouts are read in commands.cpp.
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// Offsets inside a command message.
inline constexpr uint32_t kCommandBody = 1;             // after the type byte
inline constexpr uint32_t kChangeParamsBlock = 5;       // after type and part bits
inline constexpr uint32_t kStatusReportBodyLength = 12; // three status words
inline constexpr uint32_t kResultWordLength = 4;        // a 32-bit body

// Posts a result of TYPE with LENGTH body bytes; false when it did not fit (it is then lost).
bool PostResult(SerialComm& c, uint8_t type, const void* body, uint32_t length);
// Posts a result of TYPE whose body is one 32-bit word.
bool PostWord(SerialComm& c, uint8_t type, uint32_t word);
// Posts the fatal result with CODE.
void PostFatal(SerialComm& c, uint32_t code);

} // namespace qelsrcom
