// A test decoder and a test encoder for the serial port library's tests.
#pragma once

#include "qelsrcom/qelsrcom.h"

#include "tests/qelsrcom/serialclient.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace zorvik::test {

// A test decoder: a block ends at '\n' (not stored); 'E' is an error (code 0x77); '#' is never
// consumed. Counts its calls by command.
inline std::atomic<int> g_decoderCalls[5];
inline uint32_t LineDecoder(uint16_t command, uint16_t offered, const uint8_t* data,
                            uint16_t* consumed, uint8_t* block, uint16_t length, uint16_t max,
                            uint16_t* newLength, uint16_t* error, uint32_t user1, uint32_t) {
    g_decoderCalls[command]++;
    if (command == QELSRCOM_DEC_GAP)
        return length > 0 ? 1 : 0; // a pause ends a block
    if (command != QELSRCOM_DEC_DATA || offered == 0)
        return 0;
    if (user1 != 0x1234u)
        return 3; // the user value did not come through
    if (data[0] == '#')
        return 1; // consumes nothing: its result is ignored
    *consumed = 1;
    if (data[0] == 'E') {
        *error = 0x77;
        return 2;
    }
    if (data[0] == '\n')
        return 1;
    if (length < max) {
        block[length] = data[0];
        *newLength = length + 1;
    }
    return 0;
}

inline Block DecoderBlock(uint16_t max) {
    Block b = DefaultBlock();
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 1);
    QelSerialCommPutDecoder(b.data(), LineDecoder);
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_MAX, max);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_DECODER_USER1, 0x1234);
    return b;
}

inline std::string Text(const Result& r) {
    return std::string(r.body.begin(), r.body.end());
}

// A test encoder: frames of at most 3 message bytes between '<' and '>'.
inline uint32_t FrameEncoder(uint16_t command, uint16_t remaining, const uint8_t* data,
                             uint16_t* consumed, uint8_t* buffer, uint16_t fill, uint16_t size,
                             uint16_t* newFill, uint32_t, uint32_t) {
    if (command != QELSRCOM_ENC_DATA)
        return 0;
    uint16_t n = std::min<uint16_t>(remaining, 3);
    if (fill + n + 2 > size)
        return 2;
    buffer[fill++] = '<';
    for (uint16_t i = 0; i < n; ++i)
        buffer[fill++] = data[i];
    buffer[fill++] = '>';
    *consumed = n;
    *newFill = fill;
    return 1;
}

inline Block EncoderBlock() {
    Block b = DefaultBlock();
    QelSerialCommPut16(b.data() + QELSRCOM_PB_ENCODER_KIND, 1);
    QelSerialCommPutEncoder(b.data(), FrameEncoder);
    return b;
}

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace zorvik::test
