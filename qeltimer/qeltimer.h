/* qeltimer: millisecond timers served by one timer thread per process.
 *
 * A timer is one-shot or periodic. When it expires it either sets its auto-reset event (event
 * mode; the owner waits on the event with the kernel layer's waits) or queues an asynchronous
 * procedure call to a thread (APC mode; the call runs in that thread's next alertable wait).
 *
 * Every function returns non-zero (or a non-null handle) on success and 0 on failure, with one of
 * the QELTIMER_E_... codes in the calling thread's last-error value of the kernel layer.
 * Ticks are the kernel layer's 32-bit millisecond tick count; due times are compared on the signed
 * difference of two ticks, so the counter may wrap. */
#ifndef QELTIMER_QELTIMER_H
#define QELTIMER_QELTIMER_H

#include <stdint.h>

#if defined(__GNUC__)
#define QELTIMER_API __attribute__((visibility("default")))
#else
#define QELTIMER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque timer handle. */
typedef struct QelTimerRecord* QelTimerHandle;
/* A kernel layer object handle (the timer's event, the APC target thread). */
typedef void* QelTimerKernelHandle;
/* An APC routine; it receives the timer's APC argument. */
typedef void (*QelTimerApcRoutine)(uintptr_t argument);

/* Mode bits. */
#define QELTIMER_MODE_PERIODIC 0x0000001u /* due again one period after each expiry */
#define QELTIMER_MODE_APC 0x8000000u      /* expiry queues an APC instead of setting the event */

#define QELTIMER_VERSION 0x2501u
#define QELTIMER_SUPPORTED_MODES 0x8000001u

/* Failure codes (thread's last-error value). */
#define QELTIMER_E_MODE 0x20010000u        /* mode not allowed, or not available in this mode */
#define QELTIMER_E_TIME 0x20010001u        /* time not in 1 to 0x7FFFFFFF milliseconds */
#define QELTIMER_E_RESOURCES 0x20010002u   /* out of memory or kernel objects */
#define QELTIMER_E_APC_ROUTINE 0x20010003u /* APC routine missing */
#define QELTIMER_E_NOT_INIT 0x20010008u    /* library not initialised (no timer thread) */
#define QELTIMER_E_HANDLE 0x20010010u      /* null handle or not a timer */
#define QELTIMER_E_NOT_RUNNING 0x20010011u /* timer not running */
#define QELTIMER_E_NOT_ELAPSED 0x20010012u /* timer not elapsed (event not set) */

/* 0x2501 (version 25.01). */
QELTIMER_API uint32_t QelTimerDLLVersion(void);
/* The union of the mode bits, 0x8000001. */
QELTIMER_API uint32_t QelTimerSupportedModes(void);
/* 1 when TIMER is a timer record and the timer thread exists. */
QELTIMER_API int QelTimerCheckValid(QelTimerHandle timer);

/* An event-mode timer: MODE 0 one-shot, 1 periodic. */
QELTIMER_API QelTimerHandle QelTimerCreate(uint32_t mode);
/* A timer with any mode bits of 0x8000001. In APC mode the routine (may still be null), target
 * thread and argument are stored; in event mode they are ignored and an auto-reset event, not
 * set, is created. */
QELTIMER_API QelTimerHandle QelTimerCreateEx(uint32_t mode, QelTimerApcRoutine apcRoutine,
                                             QelTimerKernelHandle apcThread, uintptr_t apcArgument);
/* Stops the timer if it runs, closes its event and frees the record. */
QELTIMER_API int QelTimerDestroy(QelTimerHandle timer);

/* Due tick = tick now + MILLISECONDS (1 to 0x7FFFFFFF); a periodic timer is due again every
 * MILLISECONDS after that. A running timer is moved. */
QELTIMER_API int QelTimerStart(QelTimerHandle timer, uint32_t milliseconds);
/* As QelTimerStart; in APC mode the routine, thread and argument are replaced first and the
 * routine must be present. */
QELTIMER_API int QelTimerStartEx(QelTimerHandle timer, uint32_t milliseconds,
                                 QelTimerApcRoutine apcRoutine, QelTimerKernelHandle apcThread,
                                 uintptr_t apcArgument);
/* Takes a running timer out of the list; in event mode a signal not yet consumed is withdrawn.
 * A timer that is not running (a one-shot timer that has fired) fails with
 * QELTIMER_E_NOT_RUNNING and keeps its event. */
QELTIMER_API int QelTimerStop(QelTimerHandle timer);
/* Stops COUNT timers in one locked step; fails with QELTIMER_E_NOT_RUNNING when none runs. */
QELTIMER_API int QelTimerStopMultiple(const QelTimerHandle* timers, uint32_t count);

/* 1 while the timer is in the list. */
QELTIMER_API int QelTimerTestRunning(QelTimerHandle timer);
/* Event mode: polls the timer's event without waiting and consumes the signal; 1 when it was
 * set. Otherwise fails with QELTIMER_E_NOT_RUNNING (timer idle) or QELTIMER_E_NOT_ELAPSED. */
QELTIMER_API int QelTimerTestElapsed(QelTimerHandle timer);
/* The auto-reset event of an event-mode timer. */
QELTIMER_API QelTimerKernelHandle QelTimerGetEventHandle(QelTimerHandle timer);

/* Requests a system timer period of MILLISECONDS (raised to the device minimum); takes effect at
 * the timer thread's next pass. 0 is ignored. */
QELTIMER_API int QelTimerSetHighResolution(uint32_t milliseconds);
/* Withdraws the request. */
QELTIMER_API int QelTimerClearHighResolution(void);

/* Writes the number of timer records, the last lateness (due tick minus tick at firing, 0 or
 * negative) and the last computed wait of the timer thread (milliseconds, 0xFFFFFFFF for no
 * limit) to the non-null outputs. */
QELTIMER_API void QelTimerDiagTimeOuts(uint32_t* outCount, int32_t* outLastLateness,
                                       uint32_t* outLastWait);

#ifdef __cplusplus
}
#endif

#endif /* QELTIMER_QELTIMER_H */
