// The kernel layer facilities the timer library stands on, in the form the library uses them.
#pragma once

#include "qeltimer/qeltimer.h"

#include <cstdint>

namespace qeltimer::kport {

using Handle = QELTIMER_KHANDLE;

void SetLastError(uint32_t code);
// The 32-bit millisecond tick count of the system.
uint32_t TickCount();

// Auto-reset events, not set when created; null on failure.
Handle CreateAutoResetEvent();
void SetEvent(Handle event);
void ResetEvent(Handle event);
// Polls without waiting; consumes the signal. True when it was set.
bool PollEvent(Handle event);
void CloseHandle(Handle h);

// The library lock.
Handle CreateLock();
void Lock(Handle lock);
void Unlock(Handle lock);

// Queues ROUTINE(ARGUMENT) to THREAD; it runs in that thread's next alertable wait.
void QueueApc(QelTimerApcRoutine routine, Handle thread, uintptr_t argument);

enum class WaitResult { Quit, Wake, TimedOut };
// Waits for QUIT or WAKE (QUIT first when both are set), at most WAIT milliseconds (kNoLimit
// for none). With SYSTEMTICK the time-out ends exactly when the tick count reaches the tick
// NOW + WAIT, NOW being the tick the wait was computed from.
WaitResult WaitQuitOrWake(Handle quit, Handle wake, uint32_t now, uint32_t wait, bool systemTick);

// The timer thread: created suspended, then resumed.
Handle CreateSuspendedThread(void (*body)(void*), void* argument);
void ResumeThread(Handle thread);
// Waits up to MILLISECONDS for THREAD to end; true when it has.
bool JoinThread(Handle thread, uint32_t milliseconds);
// Ends a thread that did not stop in time.
void TerminateThread(Handle thread);

// The system timer device: its period range in milliseconds. False when there is none.
bool QueryTimerDevice(uint32_t& minimum, uint32_t& maximum);

} // namespace qeltimer::kport
