/* qelsfifo: message queues (FIFOs) of variable-length messages between threads and processes.
 *
 * A FIFO holds whole messages of 1 to its maximum length in bytes, each behind a length prefix,
 * in a ring that never splits a message across its end. It is private to the process (heap
 * memory; growable if asked) or shared between processes under a name (named shared memory,
 * named mutex and events). It tells its reader that messages are present by its data event
 * (event mode), a posted message, a posted thread message or an APC.
 *
 * Every function returns non-zero (or a non-null pointer) on success and 0 (null) on failure,
 * leaving one of the QELSFIFO_E_... codes in the calling thread's last-error value
 * (zk::GetLastError of the kernel layer). Functions that take a handle check it first
 * (QELSFIFO_E_HANDLE, QELSFIFO_E_DAMAGED), except QelSFifoIsEmpty, QelSFifoGetFreeSize,
 * QelSFifoDiagSetName, QelSFifoDiagGetName and QelSFifoDiagGetAccessTimes, which need a valid
 * handle. Any thread of any process may call any function; every operation on a FIFO runs under
 * its lock, waiting without limit. A failed call leaves the FIFO unchanged, except that a refused
 * commit-write ends the write lock and a peek may have wrapped the read offset.
 *
 * Signal words: in post-message, post-thread-message and APC mode the last argument of
 * QelSFifoCreate and of QelSFifoChangeSignalMode points to pointer-sized words:
 *   post-message:        { message target (zk::TargetId), message, wParam, lParam }
 *   post-thread-message: { thread id (zk::ThreadId), message, wParam, lParam }
 *   APC:                 { routine (zk::ApcRoutine), thread handle (zk::Handle), argument }
 * The FIFO header keeps their low halves in signal words 1-4 and their high halves at offsets
 * 84, 88, 92, 96 (such FIFOs are private; a shared FIFO's header keeps these bytes zero).
 */
#ifndef QELSFIFO_QELSFIFO_H
#define QELSFIFO_QELSFIFO_H

#include <stdint.h>

#if defined(__GNUC__)
#define QELSFIFO_API __attribute__((visibility("default")))
#else
#define QELSFIFO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque FIFO handle. */
typedef struct QelSFifoRecord* QelSFifoHandle;
/* A kernel layer object handle (zk::Handle): the FIFO's data and read-done events. */
typedef void* QelSFifoKernelHandle;

/* Trace callback: user value, diagnostic name, tick of the write, message bytes, length. It runs
 * under the FIFO's lock, after the offsets have moved, and may call into its own FIFO. */
typedef void (*QelSFifoTraceCallback)(uint32_t userValue, const char* name, uint32_t tick,
                                      const void* data, uint32_t length);

/* Mode bits. At most one of SHARED, POST_MESSAGE, POST_THREAD_MESSAGE and APC; with none of the
 * last three the FIFO is in event mode. */
#define QELSFIFO_MODE_SIGNAL_ONCE 0x00001u  /* auto-reset event; notify into an empty FIFO only */
#define QELSFIFO_MODE_GROWABLE 0x00010u     /* private FIFO that grows; no lock-read/lock-write */
#define QELSFIFO_MODE_SHARED 0x10000u       /* named shared memory; event mode only */
#define QELSFIFO_MODE_POST_MESSAGE 0x20000u /* notify by posting a message to a target */
#define QELSFIFO_MODE_POST_THREAD_MESSAGE 0x40000u /* notify by posting a thread message */
#define QELSFIFO_MODE_APC 0x80000u                 /* notify by queuing an APC to a thread */

/* Failure codes (thread's last-error value). */
#define QELSFIFO_E_MODE 0x20000000u             /* mode or mask not allowed, or not in this mode */
#define QELSFIFO_E_CAPACITY 0x20000001u         /* capacity below 16 */
#define QELSFIFO_E_MAX_LENGTH 0x20000002u       /* maximum length 0 or too large for the capacity */
#define QELSFIFO_E_NAME 0x20000003u             /* shared FIFO without a name, or name too long */
#define QELSFIFO_E_RESOURCES 0x20000004u        /* out of memory or kernel objects */
#define QELSFIFO_E_HANDLE 0x20000005u           /* null handle or not a FIFO handle */
#define QELSFIFO_E_DAMAGED 0x20000006u          /* damaged handle or FIFO header */
#define QELSFIFO_E_JOIN_MISMATCH 0x20000007u    /* shared FIFO of other modes or shorter maximum */
#define QELSFIFO_E_NOT_A_FIFO 0x20000008u       /* shared memory of that name is not a FIFO */
#define QELSFIFO_E_EMPTY 0x20000010u            /* no message held */
#define QELSFIFO_E_READ_LOCKED 0x20000011u      /* a read lock is held */
#define QELSFIFO_E_NOT_READ_LOCKED 0x20000012u  /* no read lock is held */
#define QELSFIFO_E_BUFFER_SMALL 0x20000013u     /* buffer smaller than the message */
#define QELSFIFO_E_NO_ROOM 0x20000020u          /* no room for the message (or wait timed out) */
#define QELSFIFO_E_WRITE_LOCKED 0x20000021u     /* a write lock is held */
#define QELSFIFO_E_NOT_WRITE_LOCKED 0x20000022u /* no write lock is held */
#define QELSFIFO_E_LENGTH 0x20000023u           /* message length 0 or above the maximum */
#define QELSFIFO_E_COMMIT_LENGTH 0x20000024u    /* committed length above the reserved length */
#define QELSFIFO_E_WAIT_FAILED 0x20000025u      /* waiting for the read-done event failed */

/* ---- Version and capabilities ---- */

/* 0x4300 (version 43.00). */
QELSFIFO_API uint32_t QelSFifoDLLVersion(void);
/* The union of the mode bits, 0xF0011. */
QELSFIFO_API uint32_t QelSFifoSupportedModes(void);
/* 1 for a valid handle (both tags, a set-up block); else 0 with QELSFIFO_E_HANDLE or
 * QELSFIFO_E_DAMAGED. */
QELSFIFO_API int QelSFifoCheckValid(QelSFifoHandle fifo);

/* ---- Life cycle ---- */

/* A new handle on a FIFO of CAPACITY (at least 16) bytes for messages of 1 to MAX_LENGTH bytes
 * (MAX_LENGTH + 4 <= CAPACITY; the prefix is 1 byte up to 256, 2 up to 65536, else 4).
 * LAST: shared: the FIFO's name (1 to 250 characters); message and APC modes: the signal words
 * (see above); private event mode: ignored. A shared FIFO that exists already is joined: its
 * header is used unchanged (CAPACITY is then ignored), its mode bits must equal MODE and
 * MAX_LENGTH must not exceed its maximum. Codes: QELSFIFO_E_MODE (bits outside 0xF0011, two
 * kinds, shared with growable, no signal words), QELSFIFO_E_CAPACITY, QELSFIFO_E_MAX_LENGTH,
 * QELSFIFO_E_NAME, QELSFIFO_E_RESOURCES, QELSFIFO_E_JOIN_MISMATCH, QELSFIFO_E_NOT_A_FIFO. */
QELSFIFO_API QelSFifoHandle QelSFifoCreate(uint32_t mode, uint32_t capacity, uint32_t maxLength,
                                           const void* last);
/* Closes the handle: the open count goes down, the events, block and mutex are released. A
 * shared FIFO ends with its last handle in any process. */
QELSFIFO_API int QelSFifoDestroy(QelSFifoHandle fifo);

/* ---- Signalling ---- */

/* Private FIFOs only: new mode = (MASK & VALUE) | (~MASK & old mode); MASK may hold only bits of
 * 0xE0001 and 0 succeeds at once. A change to a message or APC kind takes SIGNAL_WORDS (4, or 3
 * for APC) and closes the data event; a change to event mode, or of signal-once in event mode,
 * creates a new data event (the handle changes). What is held is then signalled at once: the
 * event set (or reset when empty), or one notification. Codes: QELSFIFO_E_MODE (mask bits, a
 * shared FIFO, two kinds, no signal words), QELSFIFO_E_RESOURCES (mode unchanged). */
QELSFIFO_API int QelSFifoChangeSignalMode(QelSFifoHandle fifo, uint32_t mask, uint32_t value,
                                          const uintptr_t* signalWords);
/* The data event: set while messages are held (manual-reset), or set by each write into an empty
 * FIFO (auto-reset, signal-once). Event mode only, else null with QELSFIFO_E_MODE. The FIFO owns
 * it. */
QELSFIFO_API QelSFifoKernelHandle QelSFifoGetEventHandle(QelSFifoHandle fifo);
/* The read-done event (manual-reset), pulsed by every removal and clear. The FIFO owns it. */
QELSFIFO_API QelSFifoKernelHandle QelSFifoGetReadDoneEventHandle(QelSFifoHandle fifo);

/* ---- Content ---- */

/* Drops every message, resets the data event and pulses read-done. Codes: QELSFIFO_E_READ_LOCKED,
 * QELSFIFO_E_WRITE_LOCKED. */
QELSFIFO_API int QelSFifoClear(QelSFifoHandle fifo);
/* 1 when no message is held, else 0 (no code). Needs a valid handle. */
QELSFIFO_API int QelSFifoIsEmpty(QelSFifoHandle fifo);
/* Free bytes, not whole slots (a message of that size need not fit): the capacity when empty,
 * else the gaps beside the messages. Needs a valid handle. */
QELSFIFO_API uint32_t QelSFifoGetFreeSize(QelSFifoHandle fifo);

/* ---- Reading, oldest message first ----
 * OUT_LENGTH may be null; when given it is set to 0 first, then to the message's length (also
 * when the buffer is too small). A null BUFFER copies nothing. Codes of all reads:
 * QELSFIFO_E_EMPTY, QELSFIFO_E_READ_LOCKED, QELSFIFO_E_DAMAGED (a prefix that leaves the ring). */

/* Copies the oldest message and removes it. QELSFIFO_E_BUFFER_SMALL: BUFFER_SIZE below the
 * length; the message stays. */
QELSFIFO_API int QelSFifoRead(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize,
                              uint32_t* outLength);
/* Copies the oldest message and keeps it. QELSFIFO_E_BUFFER_SMALL as for QelSFifoRead. */
QELSFIFO_API int QelSFifoPeek(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize,
                              uint32_t* outLength);
/* Copies the first min(BUFFER_SIZE, length) bytes of the oldest message and keeps it; never
 * QELSFIFO_E_BUFFER_SMALL. */
QELSFIFO_API int QelSFifoPeekStart(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize,
                                   uint32_t* outLength);
/* Removes the oldest message without copying it. */
QELSFIFO_API int QelSFifoRemove(QelSFifoHandle fifo);
/* Read lock: the address of the oldest message's bytes inside the FIFO (its length to
 * OUT_LENGTH, may be null). The message stays, and until QelSFifoCommitRead or QelSFifoCancelRead
 * reads, removals, further read locks and clear fail with QELSFIFO_E_READ_LOCKED; writes go on.
 * The bytes may be read without the FIFO's lock until then. Not for growable FIFOs
 * (QELSFIFO_E_MODE). */
QELSFIFO_API void* QelSFifoLockRead(QelSFifoHandle fifo, uint32_t* outLength);
/* Removes the read-locked message and ends the lock. QELSFIFO_E_NOT_READ_LOCKED without one. */
QELSFIFO_API int QelSFifoCommitRead(QelSFifoHandle fifo);
/* Ends the read lock and keeps the message. QELSFIFO_E_NOT_READ_LOCKED without one. */
QELSFIFO_API int QelSFifoCancelRead(QelSFifoHandle fifo);

/* ---- Writing ----
 * Codes of all writes: QELSFIFO_E_LENGTH (0 or above the maximum length), QELSFIFO_E_WRITE_LOCKED,
 * QELSFIFO_E_NO_ROOM. A growable FIFO grows once by 4 x the maximum length + 16 bytes when a
 * message does not fit. Each published message notifies the reader (see the mode bits). */

/* Appends one message of LENGTH bytes. */
QELSFIFO_API int QelSFifoWrite(QelSFifoHandle fifo, const void* data, uint32_t length);
/* Appends one message made of the two pieces, first piece first; the length checks apply to the
 * sum, and a piece may be empty (null). */
QELSFIFO_API int QelSFifoWrite2(QelSFifoHandle fifo, const void* data1, uint32_t length1,
                                const void* data2, uint32_t length2);
/* As QelSFifoWrite, but while there is no room it waits on the read-done event, without the
 * FIFO's lock, and tries again after each removal (and at least every millisecond, so that a
 * removal just before the wait is not missed for long). Never returns QELSFIFO_E_NO_ROOM;
 * QELSFIFO_E_WAIT_FAILED when the wait fails. */
QELSFIFO_API int QelSFifoWriteWait(QelSFifoHandle fifo, const void* data, uint32_t length);
/* As QelSFifoWriteWait, with MILLISECONDS as the limit of each wait for a removal (counted from
 * the start of the wait or the last removal): a wait that runs out ends the call with
 * QELSFIFO_E_NO_ROOM. */
QELSFIFO_API int QelSFifoWriteWaitTimeOut(QelSFifoHandle fifo, const void* data, uint32_t length,
                                          uint32_t milliseconds);
/* Write lock: reserves room for a message of up to LENGTH bytes and returns where its bytes go.
 * Until QelSFifoCommitWrite or QelSFifoCancelWrite, writes, further write locks and clear fail
 * with QELSFIFO_E_WRITE_LOCKED; reads go on. The bytes are written without the FIFO's lock. Not
 * for growable FIFOs (QELSFIFO_E_MODE). */
QELSFIFO_API void* QelSFifoLockWrite(QelSFifoHandle fifo, uint32_t length);
/* Publishes the reserved message with ACTUAL_LENGTH bytes and ends the write lock in any case; 0
 * publishes nothing and succeeds. Codes: QELSFIFO_E_NOT_WRITE_LOCKED, QELSFIFO_E_COMMIT_LENGTH
 * (above the reserved length; nothing published), QELSFIFO_E_DAMAGED (the recorded offset leaves
 * the ring). */
QELSFIFO_API int QelSFifoCommitWrite(QelSFifoHandle fifo, uint32_t actualLength);
/* Ends the write lock without publishing. QELSFIFO_E_NOT_WRITE_LOCKED without one. */
QELSFIFO_API int QelSFifoCancelWrite(QelSFifoHandle fifo);

/* ---- Diagnostics ---- */

/* Stores NAME (not copied; the caller keeps it alive) and takes over the trace registration of
 * that name, if any. Needs a valid handle; returns 1. */
QELSFIFO_API int QelSFifoDiagSetName(QelSFifoHandle fifo, const char* name);
/* The stored name, or null. Needs a valid handle. */
QELSFIFO_API const char* QelSFifoDiagGetName(QelSFifoHandle fifo);
/* (tick of the last removal - REFERENCE) and (tick of the last write - REFERENCE) to the non-null
 * outputs; ticks are coarse (a few ms). Needs a valid handle. */
QELSFIFO_API void QelSFifoDiagGetAccessTimes(QelSFifoHandle fifo, uint32_t reference,
                                             uint32_t* outSinceRead, uint32_t* outSinceWrite);
/* Sets the trace of this handle (CALLBACK null: no trace). */
QELSFIFO_API int QelSFifoDiagSetTrace(QelSFifoHandle fifo, uint32_t userValue,
                                      QelSFifoTraceCallback callback);
/* Clears the trace of this handle. */
QELSFIFO_API int QelSFifoDiagClearTrace(QelSFifoHandle fifo);
/* Registers USER_VALUE and CALLBACK under NAME (at most 63 characters, else 0 and nothing
 * changes) and applies them to every open handle of that name (case-sensitive). No code. */
QELSFIFO_API int QelSFifoDiagSetTraceByName(const char* name, uint32_t userValue,
                                            QelSFifoTraceCallback callback);
/* Removes the registration of NAME and clears the trace of the handles of that name; 0 when NAME
 * has no registration. No code. */
QELSFIFO_API int QelSFifoDiagClearTraceByName(const char* name);
/* Handles open on this FIFO over all processes. */
QELSFIFO_API uint32_t QelSFifoDiagGetOpenCount(QelSFifoHandle fifo);
/* Handles open in this process. */
QELSFIFO_API uint32_t QelSFifoDiagGetFifoCount(void);
/* The first handle open in this process, in the order of creation; null when none. Starts the
 * walk of QelSFifoDiagGetNextFifo; creating or destroying a handle ends the walk. */
QELSFIFO_API QelSFifoHandle QelSFifoDiagGetFirstFifo(void);
/* The next handle of the walk; null at its end. */
QELSFIFO_API QelSFifoHandle QelSFifoDiagGetNextFifo(void);

#ifdef __cplusplus
}
#endif

#endif
