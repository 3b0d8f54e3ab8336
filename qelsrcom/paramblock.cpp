/*
 * Checks parameter blocks and copies them, whole or by group. The table kGroups ties each part bit
 * to a byte range, so a change can store exactly the groups it names. The copy functions do not
 * judge field values; that is left to ValidateBlock.
 */
#include "qelsrcom/paramblock.h"

#include <cstring>

namespace qelsrcom {
namespace {

// The byte ranges of each part group, [begin, end).
struct Group {
    uint32_t part;
    uint32_t begin;
    uint32_t end;
};
// Each range ends where the next field begins, so framing covers offsets 8 to 10. Time-outs end at
// 43 and the selection starts at 59, which leaves the 16 reserved bytes between them out of every
// group copy.
constexpr Group kGroups[] = {
    {QELSRCOM_PART_BAUD, QELSRCOM_PB_BAUD_RATE, QELSRCOM_PB_DATA_BITS},
    {QELSRCOM_PART_FRAMING, QELSRCOM_PB_DATA_BITS, QELSRCOM_PB_DTR_CONTROL},
    {QELSRCOM_PART_DTR, QELSRCOM_PB_DTR_CONTROL, QELSRCOM_PB_RTS_CONTROL},
    {QELSRCOM_PART_RTS, QELSRCOM_PB_RTS_CONTROL, QELSRCOM_PB_XON_XOFF},
    {QELSRCOM_PART_XON_XOFF, QELSRCOM_PB_XON_XOFF, QELSRCOM_PB_TIMEOUT_SWITCHES},
    {QELSRCOM_PART_TIMEOUTS, QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_PB_RESERVED1},
    {QELSRCOM_PART_SELECTION, QELSRCOM_PB_SELECTION, QELSRCOM_PB_ENCODER_KIND},
    {QELSRCOM_PART_ENCODER, QELSRCOM_PB_ENCODER_KIND, QELSRCOM_PB_DECODER_KIND},
    {QELSRCOM_PART_DECODER, QELSRCOM_PB_DECODER_KIND, QELSRCOM_PB_RESERVED2},
};

bool HandshakeOn(const uint8_t* block) {
    return block[QELSRCOM_PB_DTR_CONTROL] == 2 || block[QELSRCOM_PB_RTS_CONTROL] == 2 ||
           Get32(block, QELSRCOM_PB_XON_XOFF) != 0;
}

} // namespace

// The first failing check decides the code, so reordering the checks changes what callers see. The
// size comes first: 115 bytes cover each field read below, the last of which ends at offset 101.
uint32_t ValidateBlock(const uint8_t* block, uint32_t parts, bool hasBound, uint32_t maxMessage) {
    uint32_t size = Get32(block, QELSRCOM_PB_SIZE);
    if (size < QELSRCOM_PB_MIN_SIZE || size > QELSRCOM_PB_LENGTH)
        return QELSRCOM_E_BLOCK_SIZE;
    if (parts & ~QELSRCOM_PARTS_ALL)
        return QELSRCOM_E_MODE;
    if (parts & QELSRCOM_PART_FRAMING) {
        uint8_t dataBits = block[QELSRCOM_PB_DATA_BITS];
        if (dataBits < 4 || dataBits > 8 || block[QELSRCOM_PB_PARITY] > 4 ||
            block[QELSRCOM_PB_STOP_BITS] > 2)
            return QELSRCOM_E_FRAMING;
    }
    if ((parts & QELSRCOM_PART_DTR) && block[QELSRCOM_PB_DTR_CONTROL] > 2)
        return QELSRCOM_E_FLOW;
    if ((parts & QELSRCOM_PART_RTS) && block[QELSRCOM_PB_RTS_CONTROL] > 2)
        return QELSRCOM_E_FLOW;
    // HandshakeOn looks at the whole block, not just the selected parts: with parts 0x08 and DTR
    // 1, a non-zero XON/XOFF field still brings the limits under the check.
    if ((parts & (QELSRCOM_PART_DTR | QELSRCOM_PART_RTS | QELSRCOM_PART_XON_XOFF)) &&
        HandshakeOn(block) &&
        (Get16(block, QELSRCOM_PB_XON_LIMIT) > 100 || Get16(block, QELSRCOM_PB_XOFF_LIMIT) > 100))
        return QELSRCOM_E_FLOW;
    if (parts & QELSRCOM_PART_TIMEOUTS) {
        uint32_t switches = Get32(block, QELSRCOM_PB_TIMEOUT_SWITCHES);
        if (switches > 7)
            return QELSRCOM_E_TIMEOUTS;
        // Compared as signed, so 0 and values from 0x80000000 up are refused. A period whose
        // switch is off is not looked at.
        if ((switches & QELSRCOM_TIMEOUT_RECEIVE_GAP) &&
            static_cast<int32_t>(Get32(block, QELSRCOM_PB_GAP_TIMEOUT)) <= 0)
            return QELSRCOM_E_TIMEOUTS;
        if ((switches & QELSRCOM_TIMEOUT_POLL) &&
            static_cast<int32_t>(Get32(block, QELSRCOM_PB_POLL_PERIOD)) <= 0)
            return QELSRCOM_E_TIMEOUTS;
    }
    if ((parts & QELSRCOM_PART_SELECTION) &&
        (Get32(block, QELSRCOM_PB_SELECTION) & ~QELSRCOM_ST_SELECTABLE))
        return QELSRCOM_E_SELECTION;
    if (parts & QELSRCOM_PART_ENCODER) {
        uint16_t kind = Get16(block, QELSRCOM_PB_ENCODER_KIND);
        if (kind > 1 || (kind == 1 && !QelSerialCommGetEncoder(block)))
            return QELSRCOM_E_ENCODER;
    }
    if (parts & QELSRCOM_PART_DECODER) {
        uint16_t kind = Get16(block, QELSRCOM_PB_DECODER_KIND);
        if (kind > 1 || (kind == 1 && !QelSerialCommGetDecoder(block)))
            return QELSRCOM_E_DECODER;
        // Without an object there is no M to compare with, so the length passes unchecked.
        if (hasBound && Get16(block, QELSRCOM_PB_DECODER_MAX) > maxMessage)
            return QELSRCOM_E_DECODER;
    }
    return 0;
}

void CopyGroups(uint8_t* target, const uint8_t* source, uint32_t parts) {
    for (const Group& g : kGroups) {
        if (parts & g.part)
            std::memcpy(target + g.begin, source + g.begin, g.end - g.begin);
    }
}

// Target and source must not overlap, since the target is cleared first. The cap limits only the
// copying: a size field of 500 arrives as 500, and ValidateBlock would still refuse it. A block of
// 115 bytes leaves offsets 115 to 118 zero.
void CopyWholeBlock(uint8_t* target, const uint8_t* source) {
    uint32_t size = Get32(source, QELSRCOM_PB_SIZE);
    if (size > QELSRCOM_PB_LENGTH)
        size = QELSRCOM_PB_LENGTH;
    std::memset(target, 0, QELSRCOM_PB_LENGTH);
    std::memcpy(target, source, size);
}

} // namespace qelsrcom
