/*
 * Turns an output word into port calls for DTR, RTS and break. ApplyOutputs does not check the
 * word again, so it has to pass ValidateOutputs first. The kept dtrOn and rtsOn flags decide
 * whether a pulse needs a preparing switch. The first port failure ends the word, and the actions
 * after it are not carried out.
 */
#include "qelsrcom/outputs.h"

#include <sched.h>

namespace qelsrcom {
namespace {

constexpr uint32_t kHandshake = 2;

// The pause of a pulse code in ms, -1 for none (codes 3 and 4).
int PulsePause(uint32_t code) {
    // Code 9 gives (9 - 5) / 2 = 2 ms, and so does 10. Codes below 5 are caught first because the
    // unsigned subtraction would wrap.
    return code < 5 ? -1 : static_cast<int>((code - 5) / 2);
}

void Pause(int ms) {
    if (ms == 0)
        sched_yield();
    else if (ms > 0)
        zk::SleepEx(static_cast<uint32_t>(ms), false);
}

// One line's action CODE; SET switches the line, STATE is the kept state.
template <typename Set> bool LineAction(uint32_t code, bool& state, Set set) {
    auto to = [&](bool on) {
        if (!set(on))
            return false;
        state = on;
        return true;
    };
    if (code == 0)
        return true;
    if (code == 1)
        return to(true);
    if (code == 2)
        return to(false);
    // Code 7 on a line that is off switches it on, then off, waits 1 ms and switches it on again;
    // on a line already on, the first step falls away.
    bool low = (code & 1) != 0; // low pulse: ends on; high pulse: ends off
    bool rest = low;
    if (state != rest && !to(rest))
        return false;
    if (!to(!rest))
        return false;
    Pause(PulsePause(code));
    return to(rest);
}

} // namespace

uint32_t ValidateOutputs(uint32_t word) {
    if (word > 0xFFFF)
        return QELSRCOM_E_OUTPUTS;
    if (((word >> QELSRCOM_OUT_DTR_SHIFT) & QELSRCOM_OUT_LINE_MASK) == 15 ||
        ((word >> QELSRCOM_OUT_RTS_SHIFT) & QELSRCOM_OUT_LINE_MASK) == 15)
        return QELSRCOM_E_OUTPUTS;
    return 0;
}

uint32_t ApplyOutputs(SerialComm& c, uint32_t word) {
    zk::serial::Port* port = c.port.get();
    if (!port || c.portClosed.load(std::memory_order_relaxed))
        return QELSRCOM_E_PORT;
    uint32_t dtr = (word >> QELSRCOM_OUT_DTR_SHIFT) & QELSRCOM_OUT_LINE_MASK;
    uint32_t rts = (word >> QELSRCOM_OUT_RTS_SHIFT) & QELSRCOM_OUT_LINE_MASK;
    uint32_t brk = word & QELSRCOM_OUT_BREAK_MASK;
    auto fail = [] {
        uint32_t e = zk::GetLastError();
        return e ? e : QELSRCOM_E_PORT;
    };
    if (c.params[QELSRCOM_PB_DTR_CONTROL] != kHandshake &&
        !LineAction(dtr, c.dtrOn, [&](bool on) { return port->SetDtr(on); }))
        return fail();
    if (c.params[QELSRCOM_PB_RTS_CONTROL] != kHandshake &&
        !LineAction(rts, c.rtsOn, [&](bool on) { return port->SetRts(on); }))
        return fail();
    if (brk == QELSRCOM_OUT_BREAK_ON) {
        if (!port->SetBreak(true))
            return fail();
    } else if (brk == QELSRCOM_OUT_BREAK_OFF) {
        if (!port->SetBreak(false))
            return fail();
    } else if (brk >= QELSRCOM_OUT_BREAK_TIMED) {
        if (!port->SetBreak(true))
            return fail();
        // A break field of 0x0500 gives (0x500 - 0x300) / 256 * 10 = 20 ms; 0x0300 gives 0, on and
        // off without a wait.
        uint32_t ms = ((brk - QELSRCOM_OUT_BREAK_TIMED) / 256) * 10;
        // Waiting on the stop event lets a stop cut the break short. The event is auto-reset, so
        // this wait uses up the signal and stopRequested has to carry it on. The break is still
        // switched off below.
        if (ms && zk::WaitForSingleObject(c.stopEvent.get(), ms) == zk::kWaitObject0)
            c.stopRequested = true;
        if (!port->SetBreak(false))
            return fail();
    }
    return 0;
}

} // namespace qelsrcom
