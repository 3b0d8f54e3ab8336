/*
 * Frames results for the client as single FIFO messages; PostWord and PostFatal both end in
 * PostResult, which alone puts the type byte before the body.
 */
#include "qelsrcom/messages.h"

namespace qelsrcom {

bool PostResult(SerialComm& c, uint8_t type, const void* body, uint32_t length) {
    return QelSFifoWrite2(c.resultFifo, &type, 1, body, length) != 0;
}

bool PostWord(SerialComm& c, uint8_t type, uint32_t word) {
    uint8_t body[kResultWordLength];
    QelSerialCommPut32(body, word);
    return PostResult(c, type, body, sizeof body);
}

void PostFatal(SerialComm& c, uint32_t code) {
    PostWord(c, QELSRCOM_RES_FATAL, code);
}

} // namespace qelsrcom
