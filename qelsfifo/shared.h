// Shared FIFOs: creating or joining the named shared memory under the FIFO's named mutex, and the
// repair of a ring whose mutex was abandoned by a process that died holding it.
#ifndef QELSFIFO_SHARED_H
#define QELSFIFO_SHARED_H

#include <cstdint>

struct QelSFifoRecord;

namespace qelsfifo {

// Creates or joins the shared FIFO NAME for F: its mutex, its block and (through the life cycle)
// its named events. False with ERROR set to the code to report.
bool SetUpShared(QelSFifoRecord* f, uint32_t mode, uint32_t capacity, uint32_t maxLength,
                 const char* name, uint32_t& error);

// Makes the FIFO usable again after its mutex was abandoned: a FIFO whose messages do not add
// up is emptied, its locks are ended and its data event is reset.
void Repair(QelSFifoRecord* f);

} // namespace qelsfifo

#endif
