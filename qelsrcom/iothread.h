// The I/O thread of one serial port object: one wait on seven objects and the deadlines.
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// The thread routine; ARGUMENT is the SerialComm.
uint32_t IoThreadMain(void* argument);

// The port handle has become invalid: the port counts as closed and the thread ends with the
// fatal result carrying the system's code.
void PortVanished(SerialComm& c);
// After a failed port call that left CODE: a vanished port ends the thread as above.
void CheckPortFailure(SerialComm& c, uint32_t code);
// Posts the fatal result with CODE and makes the thread end.
void EndWithFatal(SerialComm& c, uint32_t code);

} // namespace qelsrcom
