// The end of a serial port object: destroy, and the clean-up shared with a failed creation.
#pragma once

#include "qelsrcom/object.h"

namespace qelsrcom {

// Lets a held transmission go on, purges and closes the port, releases the timer, the FIFOs and
// the kernel objects, clears the tag and frees the object. The thread must not run.
void ReleaseObject(SerialComm* c);

// Called by the I/O thread as its last step: frees the object when destroy gave up waiting.
void ThreadFinished(SerialComm& c);

} // namespace qelsrcom
