// Serial platform layer: what a port's driver tells of its line — modem inputs, line-error
// counters, whether the transmitter has sent everything — and which of these it has at all.
#include "Platform/serial/serialport_internal.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace zk::serial::detail {

namespace {

// Asks the driver by ioctl about modem inputs, error counters and the transmitter, and turns its
// answers into the layer's own bits and counts. ProbeLineCaps comes first: the LineCaps it fills
// let the modem and counter readers return zeros with success where the driver lacks the request.
// Query repeats a call that a signal interrupted and otherwise returns 0 or errno.
template <typename T> int Query(int fd, unsigned long request, T* value) {
    for (;;) {
        if (ioctl(fd, request, value) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// A probe that finds the line missing leaves it off; a real failure is kept in *ERR.
bool Probe(int err, int* firstErr) {
    // Only the first real failure is kept; later probes still run but cannot overwrite it.
    if (err != 0 && !IsNoSuchLine(err) && *firstErr == 0)
        *firstErr = err;
    return err == 0;
}

} // namespace

LineCaps ProbeLineCaps(int fd, int* err) {
    *err = 0;
    LineCaps caps;
    int bits = 0;
    caps.modemLines = Probe(Query(fd, TIOCMGET, &bits), err);
    serial_icounter_struct counters{};
    caps.counters = Probe(Query(fd, TIOCGICOUNT, &counters), err);
    unsigned int lsr = 0;
    caps.lineStatus = Probe(Query(fd, TIOCSERGETLSR, &lsr), err);
    return caps;
}

int ReadModemStatus(int fd, const LineCaps& caps, uint32_t* status) {
    *status = 0;
    if (!caps.modemLines)
        return 0;
    int bits = 0;
    if (int err = Query(fd, TIOCMGET, &bits))
        return err;
    if (bits & TIOCM_CTS)
        *status |= kModemCts;
    if (bits & TIOCM_DSR)
        *status |= kModemDsr;
    if (bits & TIOCM_CD)
        *status |= kModemDcd;
    if (bits & TIOCM_RI)
        *status |= kModemRing;
    return 0;
}

int ReadLineCounters(int fd, const LineCaps& caps, LineCounters* counters) {
    *counters = LineCounters{};
    if (!caps.counters)
        return 0;
    serial_icounter_struct c{};
    if (int err = Query(fd, TIOCGICOUNT, &c))
        return err;
    counters->frame = c.frame;
    // Losses in the hardware and in the tty buffer count as one: 2 and 3 give 5.
    counters->overrun = c.overrun + c.buf_overrun;
    counters->parity = c.parity;
    counters->brk = c.brk;
    return 0;
}

int ReadTransmitterEmpty(int fd, const LineCaps& caps, bool* empty) {
    *empty = false;
    int queued = 0;
    // The queue is asked before the line status: in the other order, bytes could leave the queue
    // between the calls and look already sent.
    if (int err = Query(fd, TIOCOUTQ, &queued))
        return err;
    // Preset so that, without the line status request, the empty queue alone decides.
    unsigned int lsr = TIOCSER_TEMT;
    if (caps.lineStatus) {
        if (int err = Query(fd, TIOCSERGETLSR, &lsr))
            return err;
    }
    *empty = queued == 0 && (lsr & TIOCSER_TEMT) != 0;
    return 0;
}

uint32_t LineErrorBits(const LineCounters& before, const LineCounters& after) {
    uint32_t bits = 0;
    // Compared for inequality, so a counter that wraps still shows as changed; 7 to 9 sets the bit
    // once.
    if (after.frame != before.frame)
        bits |= kLineFraming;
    if (after.overrun != before.overrun)
        bits |= kLineOverrun;
    if (after.parity != before.parity)
        bits |= kLineParity;
    if (after.brk != before.brk)
        bits |= kLineBreak;
    return bits;
}

} // namespace zk::serial::detail
