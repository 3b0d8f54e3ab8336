// Test helpers for the serial port library: a default parameter block, and a client that owns
// one serial port object and reads its results with a bound on every wait.
#pragma once

#include "qelsrcom/qelsrcom.h"

#include "Platform/kernel/kernel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::test {

using Block = std::array<uint8_t, QELSRCOM_PB_LENGTH>;

// 9600 baud, 8N1, DTR and RTS off, no XON/XOFF, no time-outs, no callbacks.
inline Block DefaultBlock() {
    Block b{};
    QelSerialCommPut32(b.data() + QELSRCOM_PB_SIZE, QELSRCOM_PB_LENGTH);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_BAUD_RATE, 9600);
    b[QELSRCOM_PB_DATA_BITS] = 8;
    return b;
}

struct Result {
    uint8_t type = 0;
    std::vector<uint8_t> body;
    uint32_t Word(size_t at = 0) const { return QelSerialCommGet32(body.data() + at); }
};

// Creates an object in adopt MODE on PAIR with BLOCK (M 200, B 256); RECORD receives the FIFOs.
inline QelSerialCommHandle CreateAdopted(uint32_t mode, const QelSerialCommAdoptPair& pair,
                                         const Block& block, QelSerialCommCreateRecord& record) {
    record = QelSerialCommCreateRecord{};
    record.port = &pair;
    record.maxMessageLength = 200;
    record.bufferSize = 256;
    record.parameterBlock = block.data();
    return QelSerialCommCreate(mode, &record);
}

class SerialClient {
public:
    SerialClient() = default;
    SerialClient(const SerialClient&) = delete;
    SerialClient& operator=(const SerialClient&) = delete;
    ~SerialClient() { Destroy(); }

    // Creates the object; false with the code in error().
    bool Create(uint32_t mode, const std::string& name, const Block& block, uint16_t m = 200,
                uint16_t b = 256) {
        name_ = name;
        QelSerialCommCreateRecord record{};
        record.port = name_.c_str();
        record.maxMessageLength = m;
        record.bufferSize = b;
        record.parameterBlock = block.data();
        object_ = QelSerialCommCreate(mode, &record);
        error_ = object_ ? 0 : zk::GetLastError();
        commandFifo_ = record.commandFifo;
        resultFifo_ = record.resultFifo;
        return object_ != nullptr;
    }
    bool Destroy() {
        if (!object_)
            return true;
        int r = QelSerialCommDestroy(object_);
        object_ = nullptr;
        return r == 1;
    }

    // The next result within MS milliseconds.
    std::optional<Result> Next(uint32_t ms = 2000) {
        uint32_t start = zk::GetTickCount();
        for (;;) {
            std::vector<uint8_t> buffer(70000);
            uint32_t length = 0;
            if (QelSFifoRead(resultFifo_, buffer.data(), static_cast<uint32_t>(buffer.size()),
                             &length)) {
                Result r;
                r.type = buffer[0];
                r.body.assign(buffer.begin() + 1, buffer.begin() + length);
                return r;
            }
            uint32_t spent = zk::GetTickCount() - start;
            if (spent >= ms)
                return std::nullopt;
            zk::WaitForSingleObject(static_cast<zk::Handle>(QelSerialCommGetEventHandle(object_)),
                                    ms - spent);
        }
    }
    // The next result of TYPE within MS, skipping others (status reports, say).
    std::optional<Result> NextOf(uint8_t type, uint32_t ms = 2000) {
        uint32_t start = zk::GetTickCount();
        while (zk::GetTickCount() - start < ms) {
            auto r = Next(ms - (zk::GetTickCount() - start));
            if (r && r->type == type)
                return r;
        }
        return std::nullopt;
    }

    bool Command(uint8_t type, const std::vector<uint8_t>& body = {}) {
        return QelSFifoWrite2(commandFifo_, &type, 1, body.data(),
                              static_cast<uint32_t>(body.size())) != 0;
    }

    QelSerialCommHandle object() const { return object_; }
    QelSFifoHandle commandFifo() const { return commandFifo_; }
    QelSFifoHandle resultFifo() const { return resultFifo_; }
    uint32_t error() const { return error_; }

private:
    std::string name_;
    QelSerialCommHandle object_ = nullptr;
    QelSFifoHandle commandFifo_ = nullptr;
    QelSFifoHandle resultFifo_ = nullptr;
    uint32_t error_ = 0;
};

} // namespace zorvik::test
