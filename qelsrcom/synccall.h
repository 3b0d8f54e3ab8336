// The synchronous calls: the hand-over from a client thread to the I/O thread (mutex, request
// and done events) and what the thread does for each request kind.
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// How long a caller waits for the synchronous-call mutex (5000 ms; tests may shorten it).
uint32_t SyncMutexWait();
void SetSyncMutexWait(uint32_t milliseconds);

// Hands request KIND with DATA and VALUE to the thread of OBJECT and waits for it. Non-zero on
// success, else 0 with the code in the last-error value.
int SyncCall(QelSerialCommHandle object, uint32_t kind, void* data, uint32_t value);

// On the I/O thread: carries out the stored request and sets the done event.
void ServeRequest(SerialComm& c);
// On the I/O thread: a reset with purge FLAGS (bit 0 transmission, bit 1 reception), then the
// next command.
void DoReset(SerialComm& c, uint32_t flags);

} // namespace qelsrcom
