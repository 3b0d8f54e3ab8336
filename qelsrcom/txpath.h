// The transmit path: sends, the encoder, writing the write buffer in parts, the write time-out
// and the transmit purge.
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// A send of LENGTH bytes at DATA (commands 3 and 4); CONFIRM sets the confirmation debt. Data
// longer than the write buffer is cut to B bytes.
void StartSend(SerialComm& c, bool confirm, const uint8_t* data, uint32_t length);
// An encoded send of the message in the command buffer (commands 5 and 6).
void StartEncodedSend(SerialComm& c, bool confirm);
// Calls the encoder for the rest of the message being encoded; true when that started a
// transmission.
bool EncodeRest(SerialComm& c);
// Tells the encoder COMMAND (reset, changed, about to change) without data.
void EncoderControl(SerialComm& c, uint16_t command);

// The port takes bytes again: goes on with the current part.
void OnWriteReady(SerialComm& c);
// The write time-out of the current part ran out: it ends short.
void OnWriteDeadline(SerialComm& c);

// Purge of the transmission (reset flag bit 0), before the driver's queue is purged.
void PurgeTransmit(SerialComm& c);
// Drops any transmission in progress without a result (port closed or reopened).
void DropTransmission(SerialComm& c);

} // namespace qelsrcom
