// The receive path: reads by mode, each chunk to the client or through the decoder, the receive
// gap deadline and the receive purge.
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// Sets the read request by mode (mode 1: what the driver holds; mode 2: one byte; mode 3: none)
// and reads what is there.
void StartReading(SerialComm& c);
// Whether the thread waits for the port to become readable.
bool ReadOutstanding(const SerialComm& c);
// Whether the thread waits for the port to become readable as its character-received event: mode
// 1 between reads. The thread watches the input itself rather than through the port's line watch,
// which would put one more thread's wake-up between the bytes and the client.
bool WatchingInput(const SerialComm& c);
// The port is readable: reads, handles each chunk, reads again while bytes are there.
void OnReadReady(SerialComm& c);
// The character-received event in mode 1 (the port became readable between reads): the line
// status is read and reported as for any line event, then the request becomes what the driver
// holds.
void OnInputReady(SerialComm& c);
// The 50 ms retry after a failed read is due.
void OnReadRetry(SerialComm& c);

// The receive gap deadline has passed: the decoder is told (command 4).
void OnGapDeadline(SerialComm& c);
// Tells the decoder COMMAND without data; posts what it completes; empties the decoded data.
void DecoderControl(SerialComm& c, uint16_t command);
// Purge of the reception (reset flag bit 1), before the driver's queue is purged.
void PurgeReceive(SerialComm& c);

// Hands one chunk of LENGTH received bytes (in the read buffer) to the client or the decoder.
void HandleChunk(SerialComm& c, uint32_t length);

} // namespace qelsrcom
