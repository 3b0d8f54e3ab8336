// Shared FIFOs: the named mutex comes first and guards the set-up, so that a joining process
// never sees a half-written header; a joined header is checked and used unchanged.
#include "qelsfifo/shared.h"

#include "qelsfifo/fifo_lock.h"
#include "qelsfifo/lifecycle.h"
#include "qelsfifo/record.h"
#include "qelsfifo/ring.h"

#include "Platform/kernel/kernel.h"

#include <string>

namespace qelsfifo {

// An intact ring keeps its messages and event state, and an unrepairable one is left as it is. The
// event test covers the notification kinds, which have no data event.
void Repair(QelSFifoRecord* f) {
    if (RepairRing(f->ring) == RepairResult::Emptied && f->dataEvent)
        zk::ResetEvent(f->dataEvent.get());
}

// ERROR is written only for a non-FIFO or a mismatch; on other failures it keeps the caller's
// value.
bool SetUpShared(QelSFifoRecord* f, uint32_t mode, uint32_t capacity, uint32_t maxLength,
                 const char* name, uint32_t& error) {
    const std::string base = name;
    f->mutex.reset(zk::CreateMutex(false, (base + ".mutex").c_str()));
    if (!f->mutex)
        return false;
    Lock lock(f);
    bool existed = false;
    f->mapping.reset(zk::CreateSharedMemory(name, size_t(capacity) + kHeaderSize, &existed));
    if (!f->mapping) {
        const uint32_t e = zk::GetLastError();
        if (e == zk::kErrorInvalidData || e == zk::kErrorInvalidHandle)
            error = QELSFIFO_E_NOT_A_FIFO;
        return false;
    }
    f->ring.base = static_cast<uint8_t*>(zk::SharedMemoryAddress(f->mapping.get()));
    // Taken from the mapping, as an existing block may differ in size from the requested capacity.
    f->ring.size = zk::SharedMemorySize(f->mapping.get());
    if (existed) {
        // Repair precedes the header check because it can restore a wrong width or offsets that
        // the check would refuse.
        if (lock.Abandoned() && f->ring.size >= kHeaderSize)
            Repair(f);
        if (f->ring.size < kHeaderSize || !HeaderSane(f->ring)) {
            error = QELSFIFO_E_NOT_A_FIFO;
            return false;
        }
        // Capacity is not compared. With a stored maximum of 64, joining with 100 fails, while 64
        // or less succeeds.
        if ((f->Mode() & kModes) != (mode & kModes) || maxLength > f->Get(kOffMaxLength)) {
            error = QELSFIFO_E_JOIN_MISMATCH;
            return false;
        }
    } else {
        InitHeader(f->ring, mode, capacity, maxLength, zk::GetTickCountCoarse());
    }
    return CreateKernelObjects(f, mode, base);
}

} // namespace qelsfifo
