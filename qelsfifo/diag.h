// Diagnostics: the process-wide list of open handles (for enumeration and the by-name trace
// settings), the trace registrations, names, access times and open counts.
#ifndef QELSFIFO_DIAG_H
#define QELSFIFO_DIAG_H

#include "qelsfifo/qelsfifo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qelsfifo {

struct TraceRegistration {
    std::string name;
    uint32_t userValue;
    QelSFifoTraceCallback callback;
};

// Process-wide state, guarded by listLock: the open handles in the order of their creation, the
// enumeration cursor, the trace registrations. Operations that need both the list lock and a
// FIFO's lock take the list lock first.
struct Library {
    std::mutex listLock;
    QelSFifoRecord* first = nullptr;
    QelSFifoRecord* last = nullptr;
    QelSFifoRecord* cursor = nullptr;
    uint32_t count = 0;
    std::vector<TraceRegistration> traces;
};

// Never destroyed: handles still open are destroyed when the library is unloaded.
Library& Lib();

// Appends F to the list and resets the cursor (list lock held).
void LinkRecord(QelSFifoRecord* f);
// Takes F out of the list and resets the cursor (list lock held).
void UnlinkRecord(QelSFifoRecord* f);

int SetName(QelSFifoRecord* f, const char* name);
void GetAccessTimes(QelSFifoRecord* f, uint32_t reference, uint32_t* outSinceRead,
                    uint32_t* outSinceWrite);
int SetTrace(QelSFifoRecord* f, uint32_t userValue, QelSFifoTraceCallback callback);
int SetTraceByName(const char* name, uint32_t userValue, QelSFifoTraceCallback callback);
int ClearTraceByName(const char* name);
uint32_t GetOpenCount(QelSFifoRecord* f);
uint32_t GetFifoCount();
QelSFifoHandle GetFirstFifo();
QelSFifoHandle GetNextFifo();

} // namespace qelsfifo

#endif
