// The few kernel layer calls the timer tests and the benchmark make, in one place.
#pragma once

#include "qeltimer/qeltimer.h"

#include <cstdint>

namespace glue {

void SetLastError(uint32_t code);
uint32_t LastError();
uint32_t TickCount();
// A handle of the calling thread that APCs can be queued to.
QELTIMER_KHANDLE CurrentThread();
// Waits up to MS milliseconds (0xFFFFFFFF: no limit) for the event; consumes an auto-reset signal.
bool WaitSignalled(QELTIMER_KHANDLE event, uint32_t ms);
// Runs the APCs queued to the calling thread without waiting; true when at least one ran.
bool RunQueuedApcs();
// Waits alertably up to MS milliseconds; returns 1 when APCs ended the wait, 0 on time-out.
int AlertableWaitForApcs(uint32_t ms);

} // namespace glue
