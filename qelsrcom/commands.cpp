/*
 * Takes messages from the command FIFO one per pass and carries them out on the I/O thread.
 * ProcessOneCommand first settles earlier work (a running write, a partly encoded message, an owed
 * confirmation), then reads into c.commandBuffer and lets ActOnCommand branch on the first byte.
 * While work is left it sets the FIFO's event again instead of looping, so a stop is seen between
 * two commands.
 */
#include "qelsrcom/commands.h"

#include "qelsrcom/iothread.h"
#include "qelsrcom/lineconfig.h"
#include "qelsrcom/messages.h"
#include "qelsrcom/outputs.h"
#include "qelsrcom/paramblock.h"
#include "qelsrcom/status.h"
#include "qelsrcom/synccall.h"
#include "qelsrcom/txpath.h"

#include <algorithm>

namespace qelsrcom {
namespace {

bool TransmitterIsEmpty(SerialComm& c) {
    if (c.transmitterEmpty)
        return true;
    // The transmitter-empty event may have come before the confirmation was owed.
    bool empty = false;
    // A failed query counts as not empty; the flag then waits for OnLineEvent to set it.
    if (c.port && c.port->TransmitterEmpty(&empty) && empty)
        c.transmitterEmpty = true;
    return c.transmitterEmpty;
}

void ActOnCommand(SerialComm& c) {
    const uint8_t* msg = c.commandBuffer.data();
    uint32_t length = c.commandLength;
    // Relies on a length of at least 1, as the ring reports a slot of length 0 as damaged; with 0
    // this would wrap to a huge body length.
    uint32_t bodyLength = length - 1;
    const uint8_t* body = msg + kCommandBody;
    switch (msg[0]) {
    case QELSRCOM_CMD_RESET:
        if (bodyLength >= 4)
            DoReset(c, body[0]);
        break;
    case QELSRCOM_CMD_SET_OUTPUTS:
        if (bodyLength >= 4) {
            uint32_t word = QelSerialCommGet32(body);
            if (ValidateOutputs(word) == 0)
                CheckPortFailure(c, ApplyOutputs(c, word));
        }
        break;
    case QELSRCOM_CMD_CHANGE_PARAMS: {
        uint32_t code = QELSRCOM_E_BLOCK_SIZE;
        if (length >= kChangeParamsBlock + QELSRCOM_PB_MIN_SIZE) {
            // Zeroed because a block of at least the minimum size may still be shorter than the
            // array; bytes beyond the full command length are cut off.
            uint8_t block[QELSRCOM_PB_LENGTH] = {};
            std::copy(msg + kChangeParamsBlock,
                      msg + std::min<uint32_t>(length, QELSRCOM_CMD_CHANGE_PARAMS_LENGTH), block);
            uint32_t parts = QelSerialCommGet32(body);
            code = ValidateBlock(block, parts, true, c.maxMessage);
            if (code == 0)
                code = ApplyChange(c, parts, block);
        }
        PostWord(c, QELSRCOM_RES_PARAMS, code);
        break;
    }
    case QELSRCOM_CMD_SEND:
    case QELSRCOM_CMD_SEND_CONFIRM:
    case QELSRCOM_CMD_SEND_ENCODED:
    case QELSRCOM_CMD_SEND_ENCODED_CONFIRM: {
        bool confirm =
            msg[0] == QELSRCOM_CMD_SEND_CONFIRM || msg[0] == QELSRCOM_CMD_SEND_ENCODED_CONFIRM;
        if (!PortOpenForData(c)) {
            if (confirm)
                PostWord(c, QELSRCOM_RES_TRANSMITTED, QELSRCOM_E_PORT);
            break;
        }
        // Needs both plain send codes to be numbered below the two encoded ones.
        if (msg[0] <= QELSRCOM_CMD_SEND_CONFIRM)
            StartSend(c, confirm, body, bodyLength);
        else
            StartEncodedSend(c, confirm);
        break;
    }
    case QELSRCOM_CMD_GET_INPUTS:
        RefreshInputs(c);
        PostWord(c, QELSRCOM_RES_INPUTS, c.status & QELSRCOM_ST_INPUTS);
        break;
    case QELSRCOM_CMD_MARKER:
        PostResult(c, QELSRCOM_RES_MARKER, nullptr, 0);
        break;
    default:
        break; // unknown types are read and ignored
    }
}

} // namespace

void RequestCommandPass(SerialComm& c) {
    // The FIFO sets this event just for a write into an empty FIFO. Of three messages written at
    // once, the first pass takes one and has to set the event for the other two.
    zk::SetEvent(c.commandEvent);
}

void ProcessOneCommand(SerialComm& c) {
    if (c.writeOutstanding)
        return;
    if (c.encoding && EncodeRest(c))
        return;
    if (c.confirmationOwed) {
        // Returns without asking for a pass: OnLineEvent does so when the transmitter runs empty
        // with a confirmation owed.
        if (!TransmitterIsEmpty(c))
            return;
        PostWord(c, QELSRCOM_RES_TRANSMITTED, 0);
        c.confirmationOwed = false;
    }
    uint32_t length = 0;
    if (QelSFifoRead(c.commandFifo, c.commandBuffer.data(),
                     static_cast<uint32_t>(c.commandBuffer.size()), &length)) {
        c.commandLength = length;
        ActOnCommand(c);
    } else if (zk::GetLastError() == QELSFIFO_E_BUFFER_SMALL) {
        QelSFifoRemove(c.commandFifo); // too long for the buffer: removed unread
    }
    // More to do: a further message, or a confirmation that is now due.
    if (!c.writeOutstanding && !c.stopRequested &&
        (!QelSFifoIsEmpty(c.commandFifo) || c.encoding ||
         (c.confirmationOwed && c.transmitterEmpty)))
        RequestCommandPass(c);
}

} // namespace qelsrcom
