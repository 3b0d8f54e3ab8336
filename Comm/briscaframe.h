// The line layer of the Brisca family: every frame is DLE STX and the frame proper (address byte,
// length byte L and the L bytes it counts); control frames, the NAK with its reason byte, the
// short frames of the opening, data frames with record code, 22 text bytes and checksum, and the
// transmit encoder and receive decoder the serial port library runs.
//
// A length byte above 32 announces more than the decode buffer holds: the frame is dropped and
// the decoder looks for the next DLE STX.
#pragma once

#include "Comm/framecheck.h"
#include "qelsrcom/qelsrcom.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik::brisca {

inline constexpr uint8_t kSoh = kCharSoh;
inline constexpr uint8_t kStx = kCharStx;
inline constexpr uint8_t kEtx = kCharEtx;
inline constexpr uint8_t kEot = kCharEot;
inline constexpr uint8_t kAck = kCharAck;
inline constexpr uint8_t kDle = kCharDle;
inline constexpr uint8_t kNak = kCharNak;
inline constexpr uint8_t kEtb = kCharEtb;

inline constexpr size_t kMaxFrame = 34; // M: address, length byte and at most 32 more
inline constexpr size_t kMaxLengthByte = kMaxFrame - 2;
inline constexpr size_t kRecordText = 22;
inline constexpr uint8_t kRecordLength = 29;
inline constexpr uint8_t kOpeningLength = 15;

// NAK reasons.
enum : uint8_t {
    kReasonControl = 0,   // a control frame where a data frame was expected
    kReasonLength = 2,    // the expected code with the wrong length
    kReasonFraming = 3,   // ETB or ETX missing
    kReasonChecksum = 4,  // checksum wrong
    kReasonCode = 6,      // unexpected record code
    kReasonOpening = 9,   // not the opening record
    kReasonTimeout = 255, // time-out, or a frame not addressed 0
};
// What CheckDataFrame answers for a valid frame.
inline constexpr int kFrameValid = -1;

using Frame = std::array<uint8_t, kMaxFrame>;

// ADDRESS, 2, 0x01, CODE.
Frame ControlFrame(uint8_t code, uint8_t address = 0);
// 0, 3, 0x01, 0x15, REASON.
Frame NakFrame(uint8_t reason);
// ADDRESS, 1, 0x01: the wake-up (0xFF) and the poll (0x01).
Frame ShortFrame(uint8_t address);
// The record of CODE: address 0, L = 29, 0x01, 0x02, code, TEXT padded with blanks to 22 bytes
// (cut there), ETB, the two checksum letters, ETX. Also with another text length for the
// opening record of tests: TEXTLENGTH bytes.
Frame DataFrame(uint8_t code, std::string_view text, size_t textLength = kRecordText);

inline size_t FrameLength(const uint8_t* f) {
    return size_t(f[1]) + 2;
}
// A control frame (L = 2) of the telephone with CODE, judged by bytes 0, 1 and 3.
inline bool IsControl(const uint8_t* f, uint8_t code, uint8_t address = 0) {
    return f[0] == address && f[1] == 2 && f[3] == code;
}
// NAK: L = 2 or L = 3 with 0x15 in byte 3.
inline bool IsNakFrame(const uint8_t* f) {
    return (f[1] == 2 || f[1] == 3) && f[3] == kNak;
}
// kFrameValid, or the NAK reason of what is wrong with the frame as a data frame.
int CheckDataFrame(const uint8_t* f);
inline uint8_t RecordCode(const uint8_t* f) {
    return f[4];
}
// The text of a data frame: bytes 5 to L-3.
std::string_view FrameText(const uint8_t* f);

struct DecoderState {
    enum class Step { disabled, dle, stx, address, length, rest } step = Step::disabled;
    uint16_t remaining = 0;
};

uint32_t Encoder(uint16_t command, uint16_t remaining, const uint8_t* data, uint16_t* consumed,
                 uint8_t* buffer, uint16_t fill, uint16_t size, uint16_t* newFill, uint32_t user1,
                 uint32_t user2);
uint32_t Decoder(uint16_t command, uint16_t offered, const uint8_t* data, uint16_t* consumed,
                 uint8_t* block, uint16_t length, uint16_t max, uint16_t* newLength,
                 uint16_t* errorCode, uint32_t user1, uint32_t user2);

} // namespace zorvik::brisca
