#include "qelsrcom/rxpath.h"

#include "qelsrcom/iothread.h"
#include "qelsrcom/messages.h"
#include "qelsrcom/status.h"

#include <algorithm>

namespace qelsrcom {
namespace {

constexpr uint32_t kReadRetryMs = 50;
constexpr int kEmptyCallsDrop = 3;
// Chunks read in one step before the thread looks at its other objects again.
constexpr int kReadsPerStep = 64;

void PostDecoded(SerialComm& c) {
    c.decodeBuffer[0] = QELSRCOM_RES_DECODED;
    QelSFifoWrite(c.resultFifo, c.decodeBuffer.data(), 1u + c.decodedLength);
}

void PostDecoderError(SerialComm& c, uint16_t code) {
    uint8_t body[2];
    QelSerialCommPut16(body, code);
    PostResult(c, QELSRCOM_RES_DECODER_ERROR, body, sizeof body);
}

// One call of the decoder; its reported lengths are cut to what is safe.
uint32_t CallDecoder(SerialComm& c, uint16_t command, const uint8_t* data, uint16_t offered,
                     uint16_t* consumed, uint16_t* error) {
    uint16_t length = c.decodedLength;
    uint32_t r =
        c.decoder(command, offered, data, consumed, c.decodeBuffer.data() + 1, c.decodedLength,
                  c.decoderMax, &length, error, c.decoderUser1, c.decoderUser2);
    *consumed = std::min(*consumed, offered);
    c.decodedLength = std::min(length, c.decoderMax);
    return r;
}

// How many bytes one read asks for: the request, at most the read buffer, and without a decoder
// at most M, so that the chunk fits one result message.
uint32_t ReadSize(const SerialComm& c) {
    uint32_t size = std::min<uint32_t>(c.readRequest, c.bufferSize);
    if (!c.decoder)
        size = std::min<uint32_t>(size, c.maxMessage);
    return size;
}

// A read (or the look at what the driver holds) failed: an invalid port ends the thread, anything
// else is tried again after kReadRetryMs.
void ReadFailed(SerialComm& c) {
    if (zk::GetLastError() == zk::kErrorInvalidHandle) {
        PortVanished(c);
    } else {
        c.readRetryArmed = true;
        c.readRetryDue = zk::GetTickCount() + kReadRetryMs;
    }
}

} // namespace

bool ReadOutstanding(const SerialComm& c) {
    return PortOpenForData(c) && !c.readRetryArmed && ReadSize(c) > 0;
}

void StartReading(SerialComm& c) {
    c.readRequest = 0;
    if (!PortOpenForData(c))
        return;
    if (c.mode == QELSRCOM_MODE_CONTINUOUS_READ) {
        c.readRequest = 1;
    } else if (c.mode == QELSRCOM_MODE_EVENT_READ) {
        uint32_t waiting = 0;
        if (c.port->BytesWaiting(&waiting))
            c.readRequest = waiting;
    }
    if (c.readRequest > 0)
        OnReadReady(c);
}

void OnReadReady(SerialComm& c) {
    for (int i = 0; i < kReadsPerStep && ReadOutstanding(c) && !c.stopRequested; ++i) {
        uint32_t size = ReadSize(c);
        if (size == 0)
            return;
        long n = c.port->Read(c.readBuffer.data(), size);
        if (n < 0) {
            ReadFailed(c);
            return;
        }
        if (n == 0)
            return; // pending: the port's readiness tells when bytes come
        if (c.mode == QELSRCOM_MODE_EVENT_READ)
            c.readRequest -= std::min<uint32_t>(c.readRequest, static_cast<uint32_t>(n));
        HandleChunk(c, static_cast<uint32_t>(n));
    }
}

bool WatchingInput(const SerialComm& c) {
    return c.mode == QELSRCOM_MODE_EVENT_READ && PortOpenForData(c) && !c.readRetryArmed &&
           c.readRequest == 0;
}

void OnInputReady(SerialComm& c) {
    OnLineStatus(c, zk::serial::kEventRxChar);
    if (c.stopRequested || !PortOpenForData(c))
        return;
    uint32_t waiting = 0;
    if (!c.port->BytesWaiting(&waiting)) {
        ReadFailed(c);
        return;
    }
    // Readable with nothing to read: a hung-up line, which a read finds out.
    c.readRequest = std::max<uint32_t>(waiting, 1);
    OnReadReady(c);
    if (waiting == 0 && !c.readRetryArmed)
        c.readRequest = 0;
}

void OnReadRetry(SerialComm& c) {
    c.readRetryArmed = false;
    if (c.mode == QELSRCOM_MODE_CONTINUOUS_READ)
        c.readRequest = 1;
    OnReadReady(c);
}

void HandleChunk(SerialComm& c, uint32_t length) {
    const uint8_t* data = c.readBuffer.data();
    if (!c.decoder) {
        PostResult(c, QELSRCOM_RES_RECEIVED, data, length);
    } else {
        uint32_t offset = 0;
        int emptyCalls = 0;
        while (offset < length && emptyCalls < kEmptyCallsDrop) {
            uint16_t offered = static_cast<uint16_t>(length - offset);
            uint16_t consumed = 0;
            uint16_t error = 0;
            uint32_t r =
                CallDecoder(c, QELSRCOM_DEC_DATA, data + offset, offered, &consumed, &error);
            if (consumed == 0) {
                ++emptyCalls; // its result is ignored; the third in a row drops the rest
                continue;
            }
            emptyCalls = 0;
            offset += consumed;
            if (r == 1) {
                PostDecoded(c);
                c.decodedLength = 0;
            } else if (r > 1) {
                PostDecoderError(c, error);
            }
        }
    }
    if (c.gapInForce) {
        c.gapArmed = true;
        c.gapDeadline = zk::GetTickCount() + c.gapTimeout;
    }
}

void DecoderControl(SerialComm& c, uint16_t command) {
    if (c.decoder) {
        uint16_t consumed = 0;
        uint16_t error = 0;
        uint32_t r = CallDecoder(c, command, nullptr, 0, &consumed, &error);
        if (r == 1)
            PostDecoded(c);
        else if (r > 1)
            PostDecoderError(c, error);
    }
    c.decodedLength = 0;
}

void OnGapDeadline(SerialComm& c) {
    c.gapArmed = false;
    DecoderControl(c, QELSRCOM_DEC_GAP);
}

void PurgeReceive(SerialComm& c) {
    DecoderControl(c, QELSRCOM_DEC_RESET);
    if (c.eventMask != 0 && c.mode == QELSRCOM_MODE_EVENT_READ)
        c.readRequest = 0;
}

} // namespace qelsrcom
