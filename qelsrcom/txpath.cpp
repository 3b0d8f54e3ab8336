#include "qelsrcom/txpath.h"

#include "qelsrcom/commands.h"
#include "qelsrcom/iothread.h"
#include "qelsrcom/messages.h"
#include "qelsrcom/status.h"

#include <algorithm>
#include <cstring>

namespace qelsrcom {
namespace {

constexpr uint32_t kUsbBlock = 16;
constexpr uint64_t kLongestTimeout = 0x7FFFFFFF;

void IssuePart(SerialComm& c);

// The whole transmission has ended, SHORT when a part ran out of time.
void EndTransmission(SerialComm& c, bool shortWrite) {
    c.writeOutstanding = false;
    c.writeDeadlineArmed = false;
    c.writeFill = 0;
    c.writeTotal = c.writeProgress = c.partLength = c.partDone = 0;
    if (c.port)
        c.port->ArmTransmitterEmpty();
    if (shortWrite) {
        c.status |= QELSRCOM_ST_WRITE_SHORT;
        MakeStatusReport(c, false);
    }
    RequestCommandPass(c);
}

// The current part has ended with partDone bytes written.
void PartEnded(SerialComm& c) {
    bool shortWrite = c.partDone < c.partLength;
    c.writeProgress += c.partDone;
    if (!shortWrite && c.writeProgress < c.writeTotal) {
        IssuePart(c);
        return;
    }
    EndTransmission(c, shortWrite);
}

// Gives the port what it takes of the current part; ends the part when it is all written.
void ContinuePart(SerialComm& c) {
    while (c.writeOutstanding && c.partDone < c.partLength) {
        long n = c.port->Write(c.writeBuffer.data() + c.writeProgress + c.partDone,
                               c.partLength - c.partDone);
        if (n < 0) {
            if (zk::GetLastError() == zk::kErrorInvalidHandle) {
                PortVanished(c);
                return;
            }
            // Any other failure ends the transmission short.
            PartEnded(c);
            return;
        }
        if (n == 0)
            return; // the driver's queue is full: wait for the port to take bytes
        c.partDone += static_cast<uint32_t>(n);
    }
    if (c.writeOutstanding)
        PartEnded(c);
}

void IssuePart(SerialComm& c) {
    uint32_t remaining = c.writeTotal - c.writeProgress;
    // Some USB adapters lose a write whose length is a multiple of their block: such a rest is
    // written as half of it plus one byte, then the remainder.
    uint32_t part = (c.usb && remaining % kUsbBlock == 0) ? remaining / 2 + 1 : remaining;
    c.partLength = part;
    c.partDone = 0;
    c.writeOutstanding = true;
    c.writeDeadlineArmed = c.writeConstant || c.writeMultiplier;
    if (c.writeDeadlineArmed) {
        // The write total time-out; tick differences are signed, so it is kept below 2^31 ms.
        uint64_t total = c.writeConstant + uint64_t{c.writeMultiplier} * part;
        c.writeDeadline =
            zk::GetTickCount() + static_cast<uint32_t>(std::min<uint64_t>(total, kLongestTimeout));
    }
    ContinuePart(c);
}

// Writes the whole fill of the write buffer (not empty).
void StartTransmission(SerialComm& c) {
    c.transmitterEmpty = false;
    c.writeTotal = c.writeFill;
    c.writeProgress = 0;
    IssuePart(c);
}

} // namespace

void StartSend(SerialComm& c, bool confirm, const uint8_t* data, uint32_t length) {
    c.confirmationOwed = confirm;
    length = std::min<uint32_t>(length, c.bufferSize);
    if (length == 0)
        return;
    std::memcpy(c.writeBuffer.data(), data, length);
    c.writeFill = static_cast<uint16_t>(length);
    StartTransmission(c);
}

void StartEncodedSend(SerialComm& c, bool confirm) {
    c.confirmationOwed = confirm;
    c.encodeConsumed = 0;
    c.encoding = true;
    EncodeRest(c);
}

bool EncodeRest(SerialComm& c) {
    uint32_t messageLength = c.commandLength > 0 ? c.commandLength - 1 : 0;
    const uint8_t* message = c.commandBuffer.data() + 1;
    while (c.encoder && c.encodeConsumed < messageLength) {
        uint16_t remaining = static_cast<uint16_t>(messageLength - c.encodeConsumed);
        uint16_t consumed = 0;
        uint16_t fill = c.writeFill;
        uint32_t r = c.encoder(QELSRCOM_ENC_DATA, remaining, message + c.encodeConsumed, &consumed,
                               c.writeBuffer.data(), c.writeFill, c.bufferSize, &fill,
                               c.encoderUser1, c.encoderUser2);
        c.encodeConsumed += std::min(consumed, remaining);
        c.writeFill = std::min(fill, c.bufferSize);
        if (r == 1 && c.writeFill > 0) {
            c.encoding = c.encodeConsumed < messageLength;
            StartTransmission(c);
            return true;
        }
        if (r > 1)
            c.writeFill = 0;
    }
    c.encoding = false;
    return false;
}

void EncoderControl(SerialComm& c, uint16_t command) {
    if (c.encoder) {
        uint16_t consumed = 0;
        uint16_t fill = c.writeFill;
        uint32_t r = c.encoder(command, 0, nullptr, &consumed, c.writeBuffer.data(), c.writeFill,
                               c.bufferSize, &fill, c.encoderUser1, c.encoderUser2);
        if (r != 0)
            c.writeFill = 0;
    }
    c.encodeConsumed = 0;
    c.encoding = false;
    c.confirmationOwed = false;
}

void OnWriteReady(SerialComm& c) {
    if (c.writeOutstanding)
        ContinuePart(c);
}

void OnWriteDeadline(SerialComm& c) {
    if (c.writeOutstanding)
        PartEnded(c);
}

void PurgeTransmit(SerialComm& c) {
    if (c.confirmationOwed) {
        PostWord(c, QELSRCOM_RES_TRANSMITTED, QELSRCOM_E_PURGED);
        c.confirmationOwed = false;
    }
    if (c.encoder)
        EncoderControl(c, QELSRCOM_ENC_RESET);
    c.encoding = false;
    c.encodeConsumed = 0;
    DropTransmission(c);
    c.transmitterEmpty = true;
}

void DropTransmission(SerialComm& c) {
    c.writeOutstanding = false;
    c.writeDeadlineArmed = false;
    c.writeFill = 0;
    c.writeTotal = c.writeProgress = c.partLength = c.partDone = 0;
}

} // namespace qelsrcom
