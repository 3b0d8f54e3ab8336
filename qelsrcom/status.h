// The status word of the line and its reports (result 0).
#pragma once

#include "qelsrcom/object.h"

namespace qelsrcom {

// The one-shot bits: cleared from the status word after every report.
inline constexpr uint32_t kOneShotBits = 0x3E80;

// Adds the change since the last report to the pending changes and posts a report when FORCE is
// set or a selected bit changed. A report that does not fit keeps its changes pending.
void MakeStatusReport(SerialComm& c, bool force);

// Rebuilds the status word from the modem inputs and the line errors (no report).
void ReadLineStatus(SerialComm& c);
// Rebuilds the status word after line EVENTS happened, and reports.
void OnLineStatus(SerialComm& c, uint32_t events);

// Reads the modem inputs into the status word (bits 0x0138) and reports a change. False when the
// port cannot be read.
bool RefreshInputs(SerialComm& c);

// The event mask for the mode and the selection (character received and transmitter empty, or
// line error, added by mode).
uint32_t EventMaskFor(uint32_t mode, uint32_t selection);
// The events of EVENTMASK the port's line watch reports: all but character received in mode 1,
// which the thread takes from the port's read readiness itself (WatchingInput).
uint32_t PortEventMask(uint32_t mode, uint32_t eventMask);

} // namespace qelsrcom
