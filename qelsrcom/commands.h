// Taking command messages from the command FIFO and acting on them.
#pragma once

#include "qelsrcom/object.h"

namespace qelsrcom {

// Processes one command: nothing while a write is outstanding; first the rest of a message
// being encoded, then a confirmation owed once the transmitter is empty, then the next message.
void ProcessOneCommand(SerialComm& c);

// Makes the I/O thread run ProcessOneCommand at its next pass (sets the command FIFO's event),
// so that commands are taken one at a time, after the objects of higher precedence.
void RequestCommandPass(SerialComm& c);

} // namespace qelsrcom
