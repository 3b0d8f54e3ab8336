// Reading and writing messages on a validated handle, under the FIFO's lock: copies in and out,
// the read and write locks, removal with its events, clearing, and writes that wait for room.
#ifndef QELSFIFO_MESSAGES_H
#define QELSFIFO_MESSAGES_H

#include <cstdint>

struct QelSFifoRecord;

namespace qelsfifo {

enum class ReadKind { Read, Peek, PeekStart };

int ReadMessage(QelSFifoRecord* f, void* buffer, uint32_t bufferSize, uint32_t* outLength,
                ReadKind kind);
int RemoveMessage(QelSFifoRecord* f);
void* LockRead(QelSFifoRecord* f, uint32_t* outLength);
int CommitRead(QelSFifoRecord* f);

// Appends one message of the two pieces; QELSFIFO_E_NO_ROOM when it does not fit (after growing
// once).
int WritePieces(QelSFifoRecord* f, const void* d1, uint32_t l1, const void* d2, uint32_t l2);
// Writes, waiting on the read-done event while there is no room, each wait at most MILLISECONDS.
int WriteWaiting(QelSFifoRecord* f, const void* data, uint32_t length, uint32_t milliseconds);
void* LockWrite(QelSFifoRecord* f, uint32_t length);
int CommitWrite(QelSFifoRecord* f, uint32_t actualLength);

// Ends the read or write lock at LOCK_OFFSET without touching the message; NOT_LOCKED when none
// is held.
int CancelLock(QelSFifoRecord* f, uint32_t lockOffset, uint32_t notLocked);

int Clear(QelSFifoRecord* f);
int IsEmpty(QelSFifoRecord* f);
uint32_t GetFreeSize(QelSFifoRecord* f);

} // namespace qelsfifo

#endif
