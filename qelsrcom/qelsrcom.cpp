// The exported functions that are not creation or destroy: version, checks, the synchronous
// calls (handed over in synccall.cpp) and the asynchronous calls (one command message each).
#include "qelsrcom/qelsrcom.h"

#include "qelsrcom/messages.h"
#include "qelsrcom/object.h"
#include "qelsrcom/paramblock.h"
#include "qelsrcom/synccall.h"

namespace qelsrcom {

// The tag starts at 0, so an object counts as valid only while kObjectTag is stored in it. The
// test reads through the pointer, which must therefore point to readable memory unless it is null.
bool IsValid(const SerialComm* object) {
    return object && object->tag.load(std::memory_order_relaxed) == kObjectTag;
}

namespace {

// Writes one command message of TYPE with LENGTH body bytes into OBJECT's command FIFO.
int WriteCommand(QelSerialCommHandle object, uint8_t type, const void* body, uint32_t length) {
    SerialComm* c = FromHandle(object);
    if (!c) {
        zk::SetLastError(QELSRCOM_E_HANDLE);
        return 0;
    }
    // Success means that the command is queued, not that it was carried out; for the kinds that
    // are answered, the outcome comes through the result FIFO.
    return QelSFifoWrite2(c->commandFifo, &type, 1, body, length);
}

// QelSerialCommPut32 fixes the byte order as little-endian, whatever the host uses.
int WriteCommandWord(QelSerialCommHandle object, uint8_t type, uint32_t word) {
    uint8_t body[4];
    QelSerialCommPut32(body, word);
    return WriteCommand(object, type, body, sizeof body);
}

} // namespace
} // namespace qelsrcom

using namespace qelsrcom;

extern "C" {

QELSRCOM_API uint32_t QelSerialCommDLLVersion(void) {
    return QELSRCOM_VERSION;
}

QELSRCOM_API uint32_t QelSerialCommSupportedModes(void) {
    return QELSRCOM_SUPPORTED_MODES;
}

QELSRCOM_API uint32_t QelSerialCommSupportedEncodings(void) {
    return QELSRCOM_SUPPORTED_ENCODINGS;
}

QELSRCOM_API uint32_t QelSerialCommSupportedDecodings(void) {
    return QELSRCOM_SUPPORTED_DECODINGS;
}

QELSRCOM_API int QelSerialCommCheckValid(QelSerialCommHandle object) {
    if (IsValid(FromHandle(object)))
        return 1;
    zk::SetLastError(QELSRCOM_E_HANDLE);
    return 0;
}

// Runs wholly in the calling thread and takes nothing but maxMessage from the object, so the I/O
// thread is not involved. A null object is allowed and drops the bound on the decoded length.
QELSRCOM_API int QelSerialCommCheckParams(QelSerialCommHandle object, uint32_t parts,
                                          const uint8_t* block) {
    SerialComm* c = FromHandle(object);
    uint32_t code = 0;
    // The tag is tested before maxMessage is read from the object.
    if (c && !IsValid(c))
        code = QELSRCOM_E_HANDLE;
    else if (!block)
        code = QELSRCOM_E_BLOCK_SIZE;
    else
        code = ValidateBlock(block, parts, c != nullptr, c ? c->maxMessage : 0);
    if (code) {
        zk::SetLastError(code);
        return 0;
    }
    return 1;
}

QELSRCOM_API QelSerialCommKernelHandle QelSerialCommGetEventHandle(QelSerialCommHandle object) {
    SerialComm* c = FromHandle(object);
    if (!IsValid(c)) {
        zk::SetLastError(QELSRCOM_E_HANDLE);
        return nullptr;
    }
    return QelSFifoGetEventHandle(c->resultFifo);
}

// The synchronous calls share one form: a request kind, a data pointer and a 32-bit value. The
// flags travel as the value, so no data pointer is needed.
QELSRCOM_API int QelSerialCommSyncReset(QelSerialCommHandle object, uint32_t flags) {
    return SyncCall(object, kRequestReset, nullptr, flags);
}

QELSRCOM_API int QelSerialCommSyncSetOutputs(QelSerialCommHandle object, uint32_t outputs) {
    return SyncCall(object, kRequestOutputs, nullptr, outputs);
}

// Here the data pointer is the place for the answer, and the value is unused.
QELSRCOM_API int QelSerialCommSyncGetInputs(QelSerialCommHandle object, uint32_t* inputs) {
    return SyncCall(object, kRequestInputs, inputs, 0);
}

QELSRCOM_API int QelSerialCommSyncChangeParams(QelSerialCommHandle object, uint32_t parts,
                                               const uint8_t* block) {
    // SyncCall has one pointer argument for requests that read and requests that fill it, hence
    // the cast. The block is not copied here, unlike in the asynchronous call.
    return SyncCall(object, kRequestParams, const_cast<uint8_t*>(block), parts);
}

QELSRCOM_API int QelSerialCommSyncQueryParams(QelSerialCommHandle object, uint8_t* block) {
    return SyncCall(object, kRequestQueryParams, block, 0);
}

QELSRCOM_API int QelSerialCommSyncQueryPortHandle(QelSerialCommHandle object, int* descriptor) {
    return SyncCall(object, kRequestPortHandle, descriptor, 0);
}

QELSRCOM_API int QelSerialCommSyncReopenPort(QelSerialCommHandle object) {
    return SyncCall(object, kRequestReopen, nullptr, 0);
}

QELSRCOM_API int QelSerialCommAsyncReset(QelSerialCommHandle object, uint32_t flags) {
    return WriteCommandWord(object, QELSRCOM_CMD_RESET, flags);
}

QELSRCOM_API int QelSerialCommAsyncSetOutputs(QelSerialCommHandle object, uint32_t outputs) {
    return WriteCommandWord(object, QELSRCOM_CMD_SET_OUTPUTS, outputs);
}

// The message is the type byte alone.
QELSRCOM_API int QelSerialCommAsyncGetInputs(QelSerialCommHandle object) {
    return WriteCommand(object, QELSRCOM_CMD_GET_INPUTS, nullptr, 0);
}

// Only a null block is refused at once; errors in its fields are not seen here and come back with
// result 2.
QELSRCOM_API int QelSerialCommAsyncChangeParams(QelSerialCommHandle object, uint32_t parts,
                                                const uint8_t* block) {
    if (!block) {
        zk::SetLastError(QELSRCOM_E_BLOCK_SIZE);
        return 0;
    }
    // 4 + 119 = 123 bytes, which with the type byte make the 124 of
    // QELSRCOM_CMD_CHANGE_PARAMS_LENGTH. The message has this length even for a shorter block,
    // whose missing bytes are sent as zeros.
    uint8_t body[4 + QELSRCOM_PB_LENGTH];
    QelSerialCommPut32(body, parts);
    CopyWholeBlock(body + 4, block); // a block of 115 to 118 bytes is not read beyond its size
    return WriteCommand(object, QELSRCOM_CMD_CHANGE_PARAMS, body, sizeof body);
}
}
