/*
 * Turns modem inputs and line errors into status reports for the client, and computes which port
 * events to wait for in each mode. A line event rereads the whole status, while an input refresh
 * replaces the input bits alone; both then go through the same report step. The object's pending
 * bits collect changes until a report is posted.
 */
#include "qelsrcom/status.h"

#include "qelsrcom/iothread.h"
#include "qelsrcom/messages.h"

namespace qelsrcom {

void MakeStatusReport(SerialComm& c, bool force) {
    c.pending |= c.status ^ c.lastReported;
    if (force || (c.pending & c.selection)) {
        uint8_t body[kStatusReportBodyLength];
        QelSerialCommPut32(body, c.lastReported);
        QelSerialCommPut32(body + 4, c.status);
        QelSerialCommPut32(body + 8, c.pending & c.selection);
        // Old status and pending bits move on only once the post succeeds, so a failed report is
        // not lost. If input 0x10 rises, the post fails and it falls again, pending still holds
        // 0x10 and the next report carries it.
        if (PostResult(c, QELSRCOM_RES_STATUS, body, sizeof body)) {
            c.lastReported = c.status;
            c.pending = 0;
        }
    }
    c.status &= ~kOneShotBits;
}

void ReadLineStatus(SerialComm& c) {
    uint32_t modem = 0;
    uint32_t errors = 0;
    if (c.port && (!c.port->GetModemStatus(&modem) || !c.port->TakeLineErrors(&errors)))
        CheckPortFailure(c, zk::GetLastError());
    uint32_t status = modem & QELSRCOM_ST_INPUTS;
    if (errors & zk::serial::kLineBreak)
        status |= QELSRCOM_ST_BREAK;
    if (errors & zk::serial::kLineFraming)
        status |= QELSRCOM_ST_FRAMING | QELSRCOM_ST_LINE_ERROR;
    if (errors & zk::serial::kLineOverrun)
        status |= QELSRCOM_ST_OVERRUN | QELSRCOM_ST_LINE_ERROR;
    if (errors & zk::serial::kLineParity)
        status |= QELSRCOM_ST_PARITY | QELSRCOM_ST_LINE_ERROR;
    c.status = status;
}

void OnLineStatus(SerialComm& c, uint32_t events) {
    ReadLineStatus(c);
    // Marks the event itself as pending, since the reread status may show no difference.
    c.pending |= events & kOneShotBits;
    MakeStatusReport(c, false);
}

bool RefreshInputs(SerialComm& c) {
    uint32_t modem = 0;
    if (!c.port || !c.port->GetModemStatus(&modem)) {
        if (c.port)
            CheckPortFailure(c, zk::GetLastError());
        return false;
    }
    c.status = (c.status & ~QELSRCOM_ST_INPUTS) | (modem & QELSRCOM_ST_INPUTS);
    MakeStatusReport(c, false);
    return true;
}

uint32_t EventMaskFor(uint32_t mode, uint32_t selection) {
    switch (mode) {
    case QELSRCOM_MODE_EVENT_READ:
        // Selection bit 0x80 passes here but not through the 0x178 of the other modes.
        return (selection & 0x1F8) | zk::serial::kEventRxChar | zk::serial::kEventTxEmpty;
    case QELSRCOM_MODE_CONTINUOUS_READ:
        return (selection & 0x178) | zk::serial::kEventError | zk::serial::kEventTxEmpty;
    default:
        return (selection & 0x178) | zk::serial::kEventError;
    }
}

uint32_t PortEventMask(uint32_t mode, uint32_t eventMask) {
    if (mode == QELSRCOM_MODE_EVENT_READ)
        return eventMask & ~zk::serial::kEventRxChar;
    return eventMask;
}

} // namespace qelsrcom
