/* qelsfifo: message queues (FIFOs) of variable-length messages between threads and processes.
 *
 * Every function returns non-zero (or a non-null pointer) on success and 0 (null) on failure,
 * leaving one of the QELSFIFO_E_... codes in the calling thread's last-error value
 * (zk::GetLastError of the kernel layer).
 *
 * Kernel handles (the FIFO's events) are kernel-layer handles (zk::Handle) passed as void*.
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

#ifdef __cplusplus
extern "C" {
#endif

#define QELSFIFO_API __attribute__((visibility("default")))

typedef struct QelSFifoRecord* QelSFifoHandle;

/* Trace callback: user value, diagnostic name, tick of the write, message bytes, length. */
typedef void (*QelSFifoTraceCallback)(uint32_t userValue, const char* name, uint32_t tick,
                                      const void* data, uint32_t length);

/* Mode bits. */
#define QELSFIFO_MODE_SIGNAL_ONCE 0x00001u
#define QELSFIFO_MODE_GROWABLE 0x00010u
#define QELSFIFO_MODE_SHARED 0x10000u
#define QELSFIFO_MODE_POST_MESSAGE 0x20000u
#define QELSFIFO_MODE_POST_THREAD_MESSAGE 0x40000u
#define QELSFIFO_MODE_APC 0x80000u

/* Error codes. */
#define QELSFIFO_E_MODE 0x20000000u
#define QELSFIFO_E_CAPACITY 0x20000001u
#define QELSFIFO_E_MAX_LENGTH 0x20000002u
#define QELSFIFO_E_NAME 0x20000003u
#define QELSFIFO_E_RESOURCES 0x20000004u
#define QELSFIFO_E_HANDLE 0x20000005u
#define QELSFIFO_E_DAMAGED 0x20000006u
#define QELSFIFO_E_JOIN_MISMATCH 0x20000007u
#define QELSFIFO_E_NOT_A_FIFO 0x20000008u
#define QELSFIFO_E_EMPTY 0x20000010u
#define QELSFIFO_E_READ_LOCKED 0x20000011u
#define QELSFIFO_E_NOT_READ_LOCKED 0x20000012u
#define QELSFIFO_E_BUFFER_SMALL 0x20000013u
#define QELSFIFO_E_NO_ROOM 0x20000020u
#define QELSFIFO_E_WRITE_LOCKED 0x20000021u
#define QELSFIFO_E_NOT_WRITE_LOCKED 0x20000022u
#define QELSFIFO_E_LENGTH 0x20000023u
#define QELSFIFO_E_COMMIT_LENGTH 0x20000024u
#define QELSFIFO_E_WAIT_FAILED 0x20000025u

/* Version and capabilities. */
QELSFIFO_API uint32_t QelSFifoDLLVersion(void);
QELSFIFO_API uint32_t QelSFifoSupportedModes(void);
QELSFIFO_API int QelSFifoCheckValid(QelSFifoHandle fifo);

/* Life cycle. LAST: shared: the name; message and APC modes: the signal words; else ignored. */
QELSFIFO_API QelSFifoHandle QelSFifoCreate(uint32_t mode, uint32_t capacity, uint32_t maxLength,
                                           const void* last);
QELSFIFO_API int QelSFifoDestroy(QelSFifoHandle fifo);

/* Signalling. */
QELSFIFO_API int QelSFifoChangeSignalMode(QelSFifoHandle fifo, uint32_t mask, uint32_t value,
                                          const uintptr_t* signalWords);
QELSFIFO_API void* QelSFifoGetEventHandle(QelSFifoHandle fifo);
QELSFIFO_API void* QelSFifoGetReadDoneEventHandle(QelSFifoHandle fifo);

/* Content. */
QELSFIFO_API int QelSFifoClear(QelSFifoHandle fifo);
QELSFIFO_API int QelSFifoIsEmpty(QelSFifoHandle fifo);
QELSFIFO_API uint32_t QelSFifoGetFreeSize(QelSFifoHandle fifo);

/* Reading, oldest message first. */
QELSFIFO_API int QelSFifoRead(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize,
                              uint32_t* outLength);
QELSFIFO_API int QelSFifoPeek(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize,
                              uint32_t* outLength);
QELSFIFO_API int QelSFifoPeekStart(QelSFifoHandle fifo, void* buffer, uint32_t bufferSize,
                                   uint32_t* outLength);
QELSFIFO_API int QelSFifoRemove(QelSFifoHandle fifo);
QELSFIFO_API void* QelSFifoLockRead(QelSFifoHandle fifo, uint32_t* outLength);
QELSFIFO_API int QelSFifoCommitRead(QelSFifoHandle fifo);
QELSFIFO_API int QelSFifoCancelRead(QelSFifoHandle fifo);

/* Writing. */
QELSFIFO_API int QelSFifoWrite(QelSFifoHandle fifo, const void* data, uint32_t length);
QELSFIFO_API int QelSFifoWrite2(QelSFifoHandle fifo, const void* data1, uint32_t length1,
                                const void* data2, uint32_t length2);
QELSFIFO_API int QelSFifoWriteWait(QelSFifoHandle fifo, const void* data, uint32_t length);
QELSFIFO_API int QelSFifoWriteWaitTimeOut(QelSFifoHandle fifo, const void* data, uint32_t length,
                                          uint32_t milliseconds);
QELSFIFO_API void* QelSFifoLockWrite(QelSFifoHandle fifo, uint32_t length);
QELSFIFO_API int QelSFifoCommitWrite(QelSFifoHandle fifo, uint32_t actualLength);
QELSFIFO_API int QelSFifoCancelWrite(QelSFifoHandle fifo);

/* Diagnostics. */
QELSFIFO_API int QelSFifoDiagSetName(QelSFifoHandle fifo, const char* name);
QELSFIFO_API const char* QelSFifoDiagGetName(QelSFifoHandle fifo);
QELSFIFO_API void QelSFifoDiagGetAccessTimes(QelSFifoHandle fifo, uint32_t reference,
                                             uint32_t* outSinceRead, uint32_t* outSinceWrite);
QELSFIFO_API int QelSFifoDiagSetTrace(QelSFifoHandle fifo, uint32_t userValue,
                                      QelSFifoTraceCallback callback);
QELSFIFO_API int QelSFifoDiagClearTrace(QelSFifoHandle fifo);
QELSFIFO_API int QelSFifoDiagSetTraceByName(const char* name, uint32_t userValue,
                                            QelSFifoTraceCallback callback);
QELSFIFO_API int QelSFifoDiagClearTraceByName(const char* name);
QELSFIFO_API uint32_t QelSFifoDiagGetOpenCount(QelSFifoHandle fifo);
QELSFIFO_API uint32_t QelSFifoDiagGetFifoCount(void);
QELSFIFO_API QelSFifoHandle QelSFifoDiagGetFirstFifo(void);
QELSFIFO_API QelSFifoHandle QelSFifoDiagGetNextFifo(void);

#ifdef __cplusplus
}
#endif

#endif
