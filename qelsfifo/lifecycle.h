// The life cycle of a FIFO handle: creation with its checks (private heap block or shared
// segment), its kernel objects, destruction, and the destruction of every handle still open when
// the library is unloaded.
#ifndef QELSFIFO_LIFECYCLE_H
#define QELSFIFO_LIFECYCLE_H

#include "qelsfifo/qelsfifo.h"

#include <cstdint>
#include <string>

namespace qelsfifo {

QelSFifoHandle CreateFifo(uint32_t mode, uint32_t capacity, uint32_t maxLength, const void* last);

// Destroys a validated handle (takes the list lock).
void DestroyFifo(QelSFifoRecord* f);

// The data event (event mode) and the read-done event; named after NAME for a shared FIFO.
bool CreateKernelObjects(QelSFifoRecord* f, uint32_t mode, const std::string& name);

} // namespace qelsfifo

#endif
