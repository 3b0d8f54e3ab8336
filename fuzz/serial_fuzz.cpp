// Fuzzes the serial port library's I/O thread through a port in memory: arbitrary received bytes
// with a decoder whose answers (consumed count, decoded length, result) come from the input,
// arbitrary command messages with an encoder answering the same way, and the resets, purges and
// parameter changes they carry. After the input a marker must come back and destroy must end.
//
// Input: byte 0 mode and callbacks, then records: a kind byte, a length byte, that many bytes.
// Kinds: 0 feed received bytes, 1 write a command message, 2 decoder answers, 3 encoder answers,
// 4 limit what each write takes. Byte 0: bits 0-1 mode, 0x04 decoder (bits 5-7 lower its
// maximum), 0x08 encoder, 0x10 gap and write time-outs, 0x80 a USB port name.
#include "qelsrcom/qelsrcom.h"
#include "qelsrcom/qelsrcom_testhook.h"

#include "tests/support/fakeserialport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using zorvik::test::FakePortState;

constexpr uint16_t kMaxMessage = 160;
constexpr uint16_t kBufferSize = 96;

// Answers of a callback, taken one per call; when none are left it consumes what it is offered.
struct Answers {
    std::mutex mutex;
    std::deque<uint8_t> bytes;
    bool Take(uint8_t* out) {
        std::lock_guard lock(mutex);
        if (bytes.empty())
            return false;
        *out = bytes.front();
        bytes.pop_front();
        return true;
    }
};
Answers g_decoder;
Answers g_encoder;

uint32_t FuzzDecoder(uint16_t command, uint16_t offered, const uint8_t* data, uint16_t* consumed,
                     uint8_t* block, uint16_t length, uint16_t max, uint16_t* newLength,
                     uint16_t* error, uint32_t, uint32_t) {
    if (offered && !data)
        abort();
    // Whatever it writes stays inside the room the library gives it.
    for (uint16_t i = length; i < max && i < length + offered; ++i)
        block[i] = data[i - length];
    uint8_t a = 0, b = 0, r = 0;
    if (!g_decoder.Take(&a) || !g_decoder.Take(&b) || !g_decoder.Take(&r)) {
        *consumed = offered;
        return 0;
    }
    *consumed = static_cast<uint16_t>(a * 3);       // may be above what was offered
    *newLength = static_cast<uint16_t>(length + b); // may be above the maximum
    *error = r;
    (void)command;
    return r % 4;
}

uint32_t FuzzEncoder(uint16_t command, uint16_t remaining, const uint8_t* data, uint16_t* consumed,
                     uint8_t* buffer, uint16_t fill, uint16_t size, uint16_t* newFill, uint32_t,
                     uint32_t) {
    if (command != QELSRCOM_ENC_DATA)
        return 0;
    if (remaining && !data)
        abort();
    uint8_t a = 0, b = 0, r = 0;
    if (!g_encoder.Take(&a) || !g_encoder.Take(&b) || !g_encoder.Take(&r)) {
        *consumed = remaining; // the contract: consume or produce on every call
        return 0;
    }
    uint16_t n = static_cast<uint16_t>(b % 8);
    for (uint16_t i = 0; i < n && fill < size; ++i)
        buffer[fill++] = static_cast<uint8_t>(a + i);
    *newFill = static_cast<uint16_t>(fill + (r & 0x80 ? 200 : 0)); // may be above the buffer
    *consumed = static_cast<uint16_t>(a % 5 + 1);                  // may be above what remains
    return r % 4;
}

// Keeps a command message safe to carry out here: known callbacks in a parameter change, and no
// long pauses in output words.
void Tame(std::vector<uint8_t>& msg) {
    if (msg.empty())
        return;
    if (msg[0] == QELSRCOM_CMD_CHANGE_PARAMS && msg.size() >= QELSRCOM_CMD_CHANGE_PARAMS_LENGTH) {
        uint8_t* block = msg.data() + 5;
        QelSerialCommPutEncoder(block, FuzzEncoder);
        QelSerialCommPutDecoder(block, FuzzDecoder);
        // Short time-outs only, so that one input runs quickly.
        for (uint32_t at : {QELSRCOM_PB_GAP_TIMEOUT, QELSRCOM_PB_POLL_PERIOD,
                            QELSRCOM_PB_WRITE_CONSTANT, QELSRCOM_PB_WRITE_MULTIPLIER})
            block[at + 1] = block[at + 2] = block[at + 3] = 0;
    }
    if (msg[0] == QELSRCOM_CMD_SET_OUTPUTS && msg.size() >= 5 && msg[3] >= 3)
        msg[3] = 3; // a timed break without its pause
}

std::vector<uint8_t> Results(QelSFifoHandle fifo, bool* marker, bool* fatal) {
    std::vector<uint8_t> buffer(kMaxMessage + 1);
    uint32_t length = 0;
    while (QelSFifoRead(fifo, buffer.data(), static_cast<uint32_t>(buffer.size()), &length)) {
        if (buffer[0] == QELSRCOM_RES_MARKER)
            *marker = true;
        if (buffer[0] == QELSRCOM_RES_FATAL)
            *fatal = true;
        if (buffer[0] == QELSRCOM_RES_DECODED && length > kMaxMessage + 1u)
            abort();
    }
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static bool hooked = [] {
        QelSerialCommHookSetPortOpener(zorvik::test::OpenFakePort);
        return true;
    }();
    (void)hooked;
    auto port = std::make_shared<FakePortState>();
    zorvik::test::RegisterFakePort("COM7", port);
    zorvik::test::RegisterFakePort("/dev/ttyUSB7", port);
    g_decoder.bytes.clear();
    g_encoder.bytes.clear();

    uint8_t config = data[0];
    uint8_t block[QELSRCOM_PB_LENGTH] = {};
    QelSerialCommPut32(block + QELSRCOM_PB_SIZE, QELSRCOM_PB_LENGTH);
    QelSerialCommPut32(block + QELSRCOM_PB_BAUD_RATE, 9600);
    block[QELSRCOM_PB_DATA_BITS] = 8;
    QelSerialCommPut32(block + QELSRCOM_PB_SELECTION, QELSRCOM_ST_SELECTABLE);
    if (config & 0x04) {
        QelSerialCommPut16(block + QELSRCOM_PB_DECODER_KIND, 1);
        QelSerialCommPutDecoder(block, FuzzDecoder);
        QelSerialCommPut16(block + QELSRCOM_PB_DECODER_MAX, kMaxMessage - (config >> 5));
    }
    if (config & 0x08) {
        QelSerialCommPut16(block + QELSRCOM_PB_ENCODER_KIND, 1);
        QelSerialCommPutEncoder(block, FuzzEncoder);
    }
    if (config & 0x10) {
        QelSerialCommPut32(block + QELSRCOM_PB_TIMEOUT_SWITCHES, 5);
        QelSerialCommPut32(block + QELSRCOM_PB_GAP_TIMEOUT, 2);
        QelSerialCommPut32(block + QELSRCOM_PB_WRITE_CONSTANT, 2);
    }
    const char* name = (config & 0x80) ? "/dev/ttyUSB7" : "COM7"; // USB: the half-write rule
    QelSerialCommCreateRecord record{};
    record.port = name;
    record.maxMessageLength = kMaxMessage;
    record.bufferSize = kBufferSize;
    record.parameterBlock = block;
    uint32_t mode = (config & 3) ? (config & 3) : 2;
    QelSerialCommHandle object = QelSerialCommCreate(mode, &record);
    if (!object)
        abort();

    // The callbacks' answers first, then feeds and commands in their order.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> records;
    for (size_t at = 1; at + 2 <= size;) {
        uint8_t kind = data[at] % 5;
        size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        std::vector<uint8_t> bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if (kind == 2)
            g_decoder.bytes.insert(g_decoder.bytes.end(), bytes.begin(), bytes.end());
        else if (kind == 3)
            g_encoder.bytes.insert(g_encoder.bytes.end(), bytes.begin(), bytes.end());
        else
            records.emplace_back(kind, std::move(bytes));
    }
    bool marker = false, fatal = false;
    for (auto& [kind, bytes] : records) {
        if (kind == 0) {
            port->Feed(bytes);
        } else if (kind == 1) {
            Tame(bytes);
            if (!bytes.empty() && bytes[0] != QELSRCOM_CMD_MARKER)
                QelSFifoWrite(record.commandFifo, bytes.data(),
                              static_cast<uint32_t>(bytes.size()));
        } else {
            port->SetWriteLimit(bytes.empty() ? SIZE_MAX : bytes[0] % 8);
        }
        Results(record.resultFifo, &marker, &fatal);
    }
    // The line flows again, a purge of both directions, then the marker comes back.
    port->SetWriteLimit(SIZE_MAX);
    QelSerialCommSyncReset(object, 3);
    uint8_t m = QELSRCOM_CMD_MARKER;
    while (!QelSFifoWrite(record.commandFifo, &m, 1))
        Results(record.resultFifo, &marker, &fatal);
    zk::Handle results = static_cast<zk::Handle>(QelSerialCommGetEventHandle(object));
    for (int i = 0; i < 2000 && !marker && !fatal; ++i) {
        zk::WaitForSingleObject(results, 5);
        Results(record.resultFifo, &marker, &fatal);
    }
    if (!marker && !fatal)
        abort(); // the thread no longer takes commands
    if (QelSerialCommDestroy(object) != 1)
        abort();
    zorvik::test::ClearFakePorts();
    return 0;
}
