// Applying a parameter block to the port and the object: the port's queues at creation, the
// line settings (parts 0x3F) and the other parts (selection, encoder, decoder, time-outs).
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// Raises each driver queue below B + 256 bytes to B + 256 (or the driver's maximum where it is
// smaller) and notes the receive queue size. False with the port's code in the last error.
bool ConfigureQueues(SerialComm& c);

// Makes the line settings of the parts PARTS & 0x3F of BLOCK (already validated); on success
// the stored block takes those groups. 0, or the port's code (the stored block unchanged).
uint32_t ApplyLineSettings(SerialComm& c, uint32_t parts, const uint8_t* block);

// Applies the selection, encoder, decoder and time-out actions of PARTS from BLOCK and stores
// those groups. INITIAL: the first change at creation (the event mask is always set, the
// callbacks are not told beforehand).
void ApplyOtherParts(SerialComm& c, uint32_t parts, const uint8_t* block, bool initial);

// A validated change of PARTS: line settings, then the other parts. 0 or the error code.
uint32_t ApplyChange(SerialComm& c, uint32_t parts, const uint8_t* block);

} // namespace qelsrcom
