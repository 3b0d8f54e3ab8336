// The line layer of the Lumetra family: frames of one length byte L and the L bytes it counts,
// control frames (ready, ACK, NAK, EOT), data frames with record code, text and checksum, and
// the transmit encoder and receive decoder the serial port library runs.
//
// The decoder keeps its place in the byte stream by the length bytes alone, so it also watches
// the time between bytes: a frame is sent at line rate, and after a purge has cut a frame the
// next frame after a quiet line (more than kFrameGapMs between two bytes) must be read from its
// start. The times are those at which the serial thread hands the bytes over, though, not of
// their arrival, and a thread that runs late makes a quiet line inside a whole frame. So the
// frame read so far is kept: when it ends as a frame the telephone sends (a control frame, the
// 3-byte NAK, a valid data frame) it is delivered; otherwise it is dropped and read again from
// the byte after the quiet line. A length byte above 32 announces more than the decode buffer
// holds: that frame is dropped, its announced bytes are skipped, and it is never delivered.
#pragma once

#include "Comm/framecheck.h"
#include "qelsrcom/qelsrcom.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik::lumetra {

inline constexpr uint8_t kSoh = kCharSoh;
inline constexpr uint8_t kStx = kCharStx;
inline constexpr uint8_t kEtx = kCharEtx;
inline constexpr uint8_t kEot = kCharEot;
inline constexpr uint8_t kAck = kCharAck;
inline constexpr uint8_t kNak = kCharNak;
inline constexpr uint8_t kEtb = kCharEtb;

inline constexpr size_t kMaxFrame = 33; // M: the length byte and at most 32 more
inline constexpr size_t kMaxLengthByte = kMaxFrame - 1;
inline constexpr size_t kMaxText = 25;
inline constexpr uint32_t kFrameGapMs = 50;

using Frame = std::array<uint8_t, kMaxFrame>;

// The control frame 2, 0x02, CODE.
Frame ControlFrame(uint8_t code);
// The data frame of CODE with TEXT (at most 25 bytes): L = n + 7, 0x02, 0x02, code, text, ETB,
// the two checksum letters, ETX.
Frame DataFrame(uint8_t code, std::string_view text);

// Frames from the telephone, as the decoder delivers them.
inline size_t FrameLength(const uint8_t* f) {
    return size_t(f[0]) + 1;
}
// A data frame has 0x02 in byte 2; anything else is a control frame (code in byte 2).
inline bool IsDataFrame(const uint8_t* f) {
    return f[0] >= 3 && f[2] == kStx;
}
inline bool IsReadyFrame(const uint8_t* f) {
    return f[0] == 2 && f[2] == kSoh;
}
// NAK: L = 2, or L = 3 with 0x15 in byte 2.
inline bool IsNakFrame(const uint8_t* f) {
    return (f[0] == 2 || f[0] == 3) && f[2] == kNak;
}
// A data frame whose checksum letters match, with ETB and ETX in their places.
bool IsValidDataFrame(const uint8_t* f);
// The record code and the text of a data frame.
inline uint8_t RecordCode(const uint8_t* f) {
    return f[3];
}
std::string_view FrameText(const uint8_t* f);

// Decoder state; one per channel (the callbacks' user values point to it), or one per process
// when the user values are 0.
struct DecoderState {
    enum class Step { disabled, length, byte1, rest, skip } step = Step::disabled;
    uint16_t remaining = 0;
    // Where a quiet line came inside the frame being read (its position in the block), 0: none.
    uint16_t gapAt = 0;
    int64_t lastByteMs = 0;
    // The clock of the gap rule (milliseconds); null: the monotonic clock.
    int64_t (*clock)() = nullptr;
};

uint32_t Encoder(uint16_t command, uint16_t remaining, const uint8_t* data, uint16_t* consumed,
                 uint8_t* buffer, uint16_t fill, uint16_t size, uint16_t* newFill, uint32_t user1,
                 uint32_t user2);
uint32_t Decoder(uint16_t command, uint16_t offered, const uint8_t* data, uint16_t* consumed,
                 uint8_t* block, uint16_t length, uint16_t max, uint16_t* newLength,
                 uint16_t* errorCode, uint32_t user1, uint32_t user2);

} // namespace zorvik::lumetra
