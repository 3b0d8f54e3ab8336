/* Test-only hooks of qeltimer. They let tests drive the timer thread with a tick count of their
 * own and see the resolution state; a program never calls them. */
#ifndef QELTIMER_QELTIMER_TESTHOOK_H
#define QELTIMER_QELTIMER_TESTHOOK_H

#include "qeltimer/qeltimer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* INJECTED non-zero: the library's tick count is TICK from now on (starts, firing and the timer
 * thread's passes all read it); 0: the system tick count again. */
QELTIMER_API void QelTimerHookSetTick(int injected, uint32_t tick);
/* Wakes the timer thread and waits (at most 10 s) until it has finished a pass that began after
 * this call. 1 when it has. */
QELTIMER_API int QelTimerHookRunPass(void);
/* Replaces the timer device's minimum period (milliseconds) for later device queries; 0 restores
 * the system's. */
QELTIMER_API void QelTimerHookSetDeviceMinimum(uint32_t milliseconds);
/* The requested period and the period in effect (milliseconds, 0 = none). */
QELTIMER_API void QelTimerHookGetPeriods(uint32_t* outRequested, uint32_t* outInEffect);
/* How the timer thread is scheduled, e.g. "SCHED_FIFO 99" (static text of the library). */
QELTIMER_API const char* QelTimerHookThreadPriority(void);

#ifdef __cplusplus
}
#endif

#endif /* QELTIMER_QELTIMER_TESTHOOK_H */
