// The exported functions of the FIFO library: each checks its handle (where the interface says
// so) and hands over to the operation of its concept: life cycle, signals, messages, diagnostics.
#include "qelsfifo/qelsfifo.h"

#include "qelsfifo/diag.h"
#include "qelsfifo/header.h"
#include "qelsfifo/lifecycle.h"
#include "qelsfifo/messages.h"
#include "qelsfifo/record.h"
#include "qelsfifo/signals.h"

using namespace qelsfifo;

extern "C" {

uint32_t QelSFifoDLLVersion(void) {
    return kVersion;
}

uint32_t QelSFifoSupportedModes(void) {
    // The same constant rejects stray bits in CreateFifo, so this answer and the creation check
    // cannot disagree.
    return kModes;
}

int QelSFifoCheckValid(QelSFifoHandle fifo) {
    return Validate(fifo) ? 1 : 0;
}

QelSFifoHandle QelSFifoCreate(uint32_t mode, uint32_t capacity, uint32_t maxLength,
                              const void* last) {
    // The record joins the process list only after its block and events are ready, so a refused or
    // failed creation never appears in a walk.
    return CreateFifo(mode, capacity, maxLength, last);
}

int QelSFifoDestroy(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    // This deletes the record itself, so no thread may still be using the handle or use it
    // afterwards.
    DestroyFifo(fifo);
    return 1;
}

int QelSFifoChangeSignalMode(QelSFifoHandle fifo, uint32_t mask, uint32_t value,
                             const uintptr_t* signalWords) {
    if (!Validate(fifo))
        return 0;
    return ChangeSignalMode(fifo, mask, value, signalWords);
}

QelSFifoKernelHandle QelSFifoGetEventHandle(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return nullptr;
    return EventHandle(fifo);
}

QelSFifoKernelHandle QelSFifoGetReadDoneEventHandle(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return nullptr;
    return fifo->readDone.get();
}

int QelSFifoClear(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    return Clear(fifo);
}

int QelSFifoIsEmpty(QelSFifoHandle fifo) {
    // The handle is used unchecked, so it must be live. The answer is a snapshot: a write or
    // removal may follow before the caller acts on it.
    return IsEmpty(fifo);
}

uint32_t QelSFifoGetFreeSize(QelSFifoHandle fifo) {
    return GetFreeSize(fifo);
}

int QelSFifoRead(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize, uint32_t* outLength) {
    if (!Validate(fifo))
        return 0;
    // Copy and removal happen under one lock, so two readers cannot take the same message. The
    // size is compared even when the buffer is null: null with size 0 fails but still reports the
    // length.
    return ReadMessage(fifo, buffer, bufferSize, outLength, ReadKind::Read);
}

int QelSFifoPeek(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize, uint32_t* outLength) {
    if (!Validate(fifo))
        return 0;
    return ReadMessage(fifo, buffer, bufferSize, outLength, ReadKind::Peek);
}

int QelSFifoPeekStart(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize, uint32_t* outLength) {
    if (!Validate(fifo))
        return 0;
    // With a 10-byte message and a 4-byte buffer, this copies 4 bytes, reports 10 and succeeds.
    return ReadMessage(fifo, buffer, bufferSize, outLength, ReadKind::PeekStart);
}

int QelSFifoRemove(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    return RemoveMessage(fifo);
}

void* QelSFifoLockRead(QelSFifoHandle fifo, uint32_t* outLength) {
    if (!Validate(fifo))
        return nullptr;
    return LockRead(fifo, outLength);
}

int QelSFifoCommitRead(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    // The offset and length recorded by the read lock choose what is removed, so writes made in
    // the meantime do not matter.
    return CommitRead(fifo);
}

int QelSFifoCancelRead(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    return CancelLock(fifo, kOffReadLock, QELSFIFO_E_NOT_READ_LOCKED);
}

int QelSFifoWrite(QelSFifoHandle fifo, const void* data, uint32_t length) {
    if (!Validate(fifo))
        return 0;
    return WritePieces(fifo, data, length, nullptr, 0);
}

int QelSFifoWrite2(QelSFifoHandle fifo, const void* data1, uint32_t length1, const void* data2,
                   uint32_t length2) {
    if (!Validate(fifo))
        return 0;
    // The lengths are added in 64 bits: 0xFFFFFFFF and 2 give 0x100000001 and are refused, where a
    // 32-bit sum would wrap to 1 and pass.
    return WritePieces(fifo, data1, length1, data2, length2);
}

int QelSFifoWriteWait(QelSFifoHandle fifo, const void* data, uint32_t length) {
    if (!Validate(fifo))
        return 0;
    return WriteWaiting(fifo, data, length, zk::kInfinite);
}

int QelSFifoWriteWaitTimeOut(QelSFifoHandle fifo, const void* data, uint32_t length,
                             uint32_t milliseconds) {
    if (!Validate(fifo))
        return 0;
    // With a limit of 50, a removal seen after 30 ms restarts the count, so the call gives up
    // about 80 ms after its start if no other follows. A limit of 0 makes one attempt and never
    // waits.
    return WriteWaiting(fifo, data, length, milliseconds);
}

void* QelSFifoLockWrite(QelSFifoHandle fifo, uint32_t length) {
    if (!Validate(fifo))
        return nullptr;
    // Only the slot's offset and the reserved length are recorded; the message count stays as it
    // is until the commit, so readers do not see the slot.
    return LockWrite(fifo, length);
}

int QelSFifoCommitWrite(QelSFifoHandle fifo, uint32_t actualLength) {
    if (!Validate(fifo))
        return 0;
    // The lock ends before the length is checked, so after a refusal the caller must reserve
    // again. Reserving 100 bytes and committing 40 publishes a 40-byte message at the reserved
    // offset.
    return CommitWrite(fifo, actualLength);
}

int QelSFifoCancelWrite(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    return CancelLock(fifo, kOffWriteLock, QELSFIFO_E_NOT_WRITE_LOCKED);
}

int QelSFifoDiagSetName(QelSFifoHandle fifo, const char* name) {
    return SetName(fifo, name);
}

const char* QelSFifoDiagGetName(QelSFifoHandle fifo) {
    return fifo->name;
}

void QelSFifoDiagGetAccessTimes(QelSFifoHandle fifo, uint32_t reference, uint32_t* outSinceRead,
                                uint32_t* outSinceWrite) {
    GetAccessTimes(fifo, reference, outSinceRead, outSinceWrite);
}

int QelSFifoDiagSetTrace(QelSFifoHandle fifo, uint32_t userValue, QelSFifoTraceCallback callback) {
    if (!Validate(fifo))
        return 0;
    return SetTrace(fifo, userValue, callback);
}

int QelSFifoDiagClearTrace(QelSFifoHandle fifo) {
    // Publish skips the callback when it is null, so the user value of 0 is never passed on.
    return QelSFifoDiagSetTrace(fifo, 0, nullptr);
}

int QelSFifoDiagSetTraceByName(const char* name, uint32_t userValue,
                               QelSFifoTraceCallback callback) {
    return SetTraceByName(name, userValue, callback);
}

int QelSFifoDiagClearTraceByName(const char* name) {
    return ClearTraceByName(name);
}

uint32_t QelSFifoDiagGetOpenCount(QelSFifoHandle fifo) {
    if (!Validate(fifo))
        return 0;
    // CreateFifo counts the new handle too, so 0 normally means that the handle was refused.
    return GetOpenCount(fifo);
}

uint32_t QelSFifoDiagGetFifoCount(void) {
    return GetFifoCount();
}

QelSFifoHandle QelSFifoDiagGetFirstFifo(void) {
    return GetFirstFifo();
}

QelSFifoHandle QelSFifoDiagGetNextFifo(void) {
    return GetNextFifo();
}

} // extern "C"
