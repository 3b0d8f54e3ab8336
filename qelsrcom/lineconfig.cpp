/*
 * Carries a parameter block to the driver and into the object's kept state. ApplyChange makes the
 * line settings first and goes on to the other groups only when they succeeded. ConfigureQueues
 * notes the receive queue size from which the flow limits are computed, so it has to run before a
 * handshake is set. Field values are taken as they come, so a block must have passed ValidateBlock
 * beforehand.
 */
#include "qelsrcom/lineconfig.h"

#include "qelsrcom/paramblock.h"
#include "qelsrcom/rxpath.h"
#include "qelsrcom/status.h"
#include "qelsrcom/txpath.h"

#include <algorithm>

namespace qelsrcom {
namespace {

// The six low part bits, time-outs included; the bits from 0x10000 up are handled by
// ApplyOtherParts.
constexpr uint32_t kLineParts = 0x3F;
constexpr uint32_t kQueueMargin = 256;
constexpr uint8_t kHandshake = 2;
constexpr uint32_t kXonXoffStandard = 1;

// A queue that is already large enough keeps its size, and a maximum of 0 counts as no limit. With
// 1280 wanted, 4096 stays 4096, while 512 with a maximum of 1024 becomes 1024.
uint32_t RaisedQueue(uint32_t size, uint32_t maximum, uint32_t wanted) {
    if (size >= wanted)
        return size;
    return (maximum && maximum < wanted) ? maximum : wanted;
}

// The write total time-out of the stored block, when it is switched on.
void SetWriteTimeouts(SerialComm& c) {
    // This reads the stored block, so the time-out group must be copied there first. With the
    // switch off both values drop to 0 instead of keeping their old ones.
    bool on = Get32(c.params, QELSRCOM_PB_TIMEOUT_SWITCHES) & QELSRCOM_TIMEOUT_WRITE;
    c.writeConstant = on ? Get32(c.params, QELSRCOM_PB_WRITE_CONSTANT) : 0;
    c.writeMultiplier = on ? Get32(c.params, QELSRCOM_PB_WRITE_MULTIPLIER) : 0;
}

// Callers return this as their result, where 0 means success, so a failure that left no last error
// still needs a non-zero code.
uint32_t LastErrorOr(uint32_t fallback) {
    uint32_t e = zk::GetLastError();
    return e ? e : fallback;
}

} // namespace

bool ConfigureQueues(SerialComm& c) {
    zk::serial::QueueSizes q;
    if (!c.port->GetQueueSizes(&q))
        return false;
    // With B = 1024 this is 1280. B has 16 bits, so the sum cannot overflow.
    uint32_t wanted = c.bufferSize + kQueueMargin;
    uint32_t rx = RaisedQueue(q.receive, q.maxReceive, wanted);
    uint32_t tx = RaisedQueue(q.transmit, q.maxTransmit, wanted);
    if ((rx != q.receive || tx != q.transmit) && !c.port->SetQueueSizes(rx, tx))
        return false;
    // Read again because the flow limits need the size the driver really uses, not the one asked
    // for.
    if (!c.port->GetQueueSizes(&q))
        return false;
    c.receiveQueue = q.receive;
    return true;
}

// Reads the present settings, overwrites the fields of the selected groups and hands the whole set
// back, so the other groups keep their values. The stored block is written after the last step
// that can fail.
uint32_t ApplyLineSettings(SerialComm& c, uint32_t parts, const uint8_t* block) {
    parts &= kLineParts;
    if (!parts)
        return 0;
    // This comes before the port check, so the write time-outs can be changed while the port is
    // closed.
    if (parts == QELSRCOM_PART_TIMEOUTS) {
        // Only the write time-outs: kept by the object, nothing to make on the line.
        CopyGroups(c.params, block, parts);
        SetWriteTimeouts(c);
        return 0;
    }
    if (!c.port || c.portClosed.load(std::memory_order_relaxed))
        return QELSRCOM_E_PORT;
    zk::serial::Port& port = *c.port;
    zk::serial::LineSettings s;
    if (!port.GetSettings(&s))
        return LastErrorOr(QELSRCOM_E_PORT);
    if (parts & QELSRCOM_PART_BAUD)
        s.baudRate = Get32(block, QELSRCOM_PB_BAUD_RATE);
    if (parts & QELSRCOM_PART_FRAMING) {
        s.dataBits = block[QELSRCOM_PB_DATA_BITS];
        s.parity = block[QELSRCOM_PB_PARITY];
        s.parityCheck = s.parity != 0;
        s.stopBits = block[QELSRCOM_PB_STOP_BITS];
    }
    uint8_t dtr = block[QELSRCOM_PB_DTR_CONTROL];
    uint8_t rts = block[QELSRCOM_PB_RTS_CONTROL];
    // Only the value 2 goes into the settings; on and off are made further down through SetDtr and
    // SetRts.
    if (parts & QELSRCOM_PART_DTR)
        s.dtrDsrHandshake = dtr == kHandshake;
    if (parts & QELSRCOM_PART_RTS)
        s.rtsCtsHandshake = rts == kHandshake;
    if (parts & QELSRCOM_PART_XON_XOFF) {
        uint32_t x = Get32(block, QELSRCOM_PB_XON_XOFF);
        // With 0 the two characters stay as they were; 1 takes the fixed pair, any other value the
        // block's own.
        s.xonXoffOutput = s.xonXoffInput = x != 0;
        if (x == kXonXoffStandard) {
            s.xonChar = 0x11;
            s.xoffChar = 0x13;
        } else if (x != 0) {
            s.xonChar = block[QELSRCOM_PB_XON_CHAR];
            s.xoffChar = block[QELSRCOM_PB_XOFF_CHAR];
        }
    }
    // Tests the merged settings, so a handshake already in force from an earlier change counts
    // too.
    bool handshake = s.dtrDsrHandshake || s.rtsCtsHandshake || s.xonXoffOutput;
    if (handshake && (parts & (QELSRCOM_PART_DTR | QELSRCOM_PART_RTS | QELSRCOM_PART_XON_XOFF))) {
        // The limits belong to the XON/XOFF group; when that is not being changed, the stored ones
        // hold.
        const uint8_t* limits = (parts & QELSRCOM_PART_XON_XOFF) ? block : c.params;
        uint32_t on = Get16(limits, QELSRCOM_PB_XON_LIMIT);
        uint32_t off = Get16(limits, QELSRCOM_PB_XOFF_LIMIT);
        // With a queue of 4096 and both fields 0, xonLimit is 50 * 4096 / 100 = 2048 and xoffLimit
        // is (100 - 75) * 4096 / 100 = 1024, the share left above the XOFF percentage.
        s.xonLimit = static_cast<uint16_t>((on ? on : 50) * c.receiveQueue / 100);
        s.xoffLimit = static_cast<uint16_t>((100 - (off ? off : 75)) * c.receiveQueue / 100);
    }
    if ((parts & ~QELSRCOM_PART_TIMEOUTS) && !port.ApplySettings(s))
        return LastErrorOr(QELSRCOM_E_PORT);
    // DTR and RTS on or off: the line follows the control, and the kept state with it.
    if ((parts & QELSRCOM_PART_DTR) && dtr != kHandshake) {
        if (!port.SetDtr(dtr == 1))
            return LastErrorOr(QELSRCOM_E_PORT);
        // LineAction compares against this flag later, so it changes only once the port has
        // accepted the switch.
        c.dtrOn = dtr == 1;
    }
    if ((parts & QELSRCOM_PART_RTS) && rts != kHandshake) {
        if (!port.SetRts(rts == 1))
            return LastErrorOr(QELSRCOM_E_PORT);
        c.rtsOn = rts == 1;
    }
    CopyGroups(c.params, block, parts);
    SetWriteTimeouts(c);
    return 0;
}

// For the encoder and the decoder the order matters: tell the old callback, store the group,
// install the new pointer and user words, tell the new callback.
void ApplyOtherParts(SerialComm& c, uint32_t parts, const uint8_t* block, bool initial) {
    if (parts & QELSRCOM_PART_SELECTION) {
        uint32_t selection = Get32(block, QELSRCOM_PB_SELECTION);
        // 0x1F8 covers the six line events, CTS to ring. Going from 0x0008 to 0x0208 differs only
        // in 0x200, so the event mask is left alone.
        bool changed = initial || ((selection ^ c.selection) & 0x1F8);
        c.selection = selection;
        CopyGroups(c.params, block, QELSRCOM_PART_SELECTION);
        if (changed) {
            c.eventMask = EventMaskFor(c.mode, selection);
            if (c.port)
                c.port->SetEventMask(PortEventMask(c.mode, c.eventMask));
        }
    }
    if (parts & QELSRCOM_PART_ENCODER) {
        // Must precede the copy, while the old callback and its user words are still installed.
        if (!initial && c.encoder)
            EncoderControl(c, QELSRCOM_ENC_CHANGING);
        CopyGroups(c.params, block, QELSRCOM_PART_ENCODER);
        bool on = Get16(c.params, QELSRCOM_PB_ENCODER_KIND) == 1;
        c.encoder = on ? QelSerialCommGetEncoder(c.params) : nullptr;
        c.encoderUser1 = Get32(c.params, QELSRCOM_PB_ENCODER_USER1);
        c.encoderUser2 = Get32(c.params, QELSRCOM_PB_ENCODER_USER2);
        if (c.encoder)
            EncoderControl(c, QELSRCOM_ENC_CHANGED);
    }
    if (parts & QELSRCOM_PART_DECODER) {
        if (!initial && c.decoder)
            DecoderControl(c, QELSRCOM_DEC_CHANGING);
        CopyGroups(c.params, block, QELSRCOM_PART_DECODER);
        bool on = Get16(c.params, QELSRCOM_PB_DECODER_KIND) == 1;
        c.decoder = on ? QelSerialCommGetDecoder(c.params) : nullptr;
        // Capped at M because decodeBuffer has M + 1 bytes and the first holds the result type.
        c.decoderMax = std::min(Get16(c.params, QELSRCOM_PB_DECODER_MAX), c.maxMessage);
        c.decoderUser1 = Get32(c.params, QELSRCOM_PB_DECODER_USER1);
        c.decoderUser2 = Get32(c.params, QELSRCOM_PB_DECODER_USER2);
        if (c.decoder)
            DecoderControl(c, QELSRCOM_DEC_CHANGED);
    }
    // The write time-outs are taken over by SetWriteTimeouts; this part handles the gap and the
    // poll timer.
    if (parts & QELSRCOM_PART_TIMEOUTS) {
        CopyGroups(c.params, block, QELSRCOM_PART_TIMEOUTS);
        uint32_t switches = Get32(c.params, QELSRCOM_PB_TIMEOUT_SWITCHES);
        c.gapInForce = switches & QELSRCOM_TIMEOUT_RECEIVE_GAP;
        c.gapTimeout = Get32(c.params, QELSRCOM_PB_GAP_TIMEOUT);
        // A gap deadline armed under the old settings must not outlive the switch.
        if (!c.gapInForce)
            c.gapArmed = false;
        if (switches & QELSRCOM_TIMEOUT_POLL)
            QelTimerStart(c.pollTimer, Get32(c.params, QELSRCOM_PB_POLL_PERIOD));
        else if (QelTimerTestRunning(c.pollTimer))
            QelTimerStop(c.pollTimer);
    }
}

// With parts 0x20001 and a refused baud rate, the old encoder stays installed and is told nothing.
uint32_t ApplyChange(SerialComm& c, uint32_t parts, const uint8_t* block) {
    if (uint32_t e = ApplyLineSettings(c, parts, block))
        return e;
    ApplyOtherParts(c, parts, block, false);
    return 0;
}

} // namespace qelsrcom
