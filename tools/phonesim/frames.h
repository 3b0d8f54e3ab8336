// The line frames of the two telephone families, as the telephone builds and reads them: control
// frames, NAK with a reason, data frames with their two checksum letters, and the decoders that
// cut the byte stream from the program into frames.
#pragma once

#include "tools/phonesim/line.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zorvik::phonesim {

inline constexpr uint8_t kSoh = 0x01;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kEtb = 0x17;

// The longest frame the program's decoder holds announces 32 bytes; the simulator's oversize
// frames announce 40.
inline constexpr uint8_t kMaxLength = 32;
inline constexpr uint8_t kOversizeLength = 40;
// A pause of this many milliseconds inside a frame drops what was read of it.
inline constexpr int kByteGapMs = 500;

// NAK reasons, the same in both families.
enum : uint8_t {
    kReasonControl = 0,   // a control frame where a data frame was expected
    kReasonLength = 2,    // the expected code with the wrong length
    kReasonFraming = 3,   // ETB or ETX missing
    kReasonChecksum = 4,  // checksum letters wrong
    kReasonCode = 6,      // unexpected record code
    kReasonOpening = 9,   // not the opening record
    kReasonTimeout = 255, // time-out, or a frame not addressed 0
};

// The two checksum letters of SUM: 'A' + high nibble, 'A' + low nibble.
inline uint8_t ChecksumHigh(uint8_t sum) {
    return static_cast<uint8_t>('A' + (sum >> 4));
}
inline uint8_t ChecksumLow(uint8_t sum) {
    return static_cast<uint8_t>('A' + (sum & 15));
}
// The 8-bit sum of the record code and the text.
uint8_t RecordSum(uint8_t code, const std::string& text);

// A frame as the decoder delivers it. Lumetra: the length byte and the bytes it counts. Brisca:
// the frame proper (address, length byte, the bytes it counts). OVERSIZE: its length byte was
// above 32.
struct Frame {
    Bytes bytes;
    bool oversize = false;
};

// What a frame from the program answers to a frame of the telephone.
struct Answer {
    enum Kind { ack, nak, eot, poll, other } kind = other;
    uint8_t reason = 0; // of a NAK in its 3-byte form

    static Answer Of(Kind k, uint8_t reason = 0) {
        Answer a;
        a.kind = k;
        a.reason = reason;
        return a;
    }
};

// A frame where the telephone awaits a record: EOT, a record, or a refusal with its NAK reason.
struct Received {
    enum Kind { eot, record, refused } kind = refused;
    uint8_t reason = 0;
    uint8_t code = 0;
    uint8_t length = 0; // the length byte L
    std::string text;

    static Received Of(Kind k, uint8_t reason = 0) {
        Received r;
        r.kind = k;
        r.reason = reason;
        return r;
    }
};

class CFraming {
public:
    virtual ~CFraming() = default;
    // The telephone's control frame with CODE (ACK, NAK, EOT), as line bytes.
    virtual Bytes Control(uint8_t code) const = 0;
    virtual Bytes Nak(uint8_t reason) const = 0;
    // A data frame with CODE and TEXT (n bytes, L = n + 7), as line bytes. A CHECKSUM of -1 is
    // the right one; another value is sent in its place.
    virtual Bytes Data(uint8_t code, const std::string& text, int checksum = -1) const = 0;
    // LINEFRAME with its length byte raised to 40 and blanks behind it up to that length.
    virtual Bytes Oversize(const Bytes& lineFrame) const = 0;
    // Noise that the program's decoder must pass over.
    virtual Bytes Stray() const = 0;
    // The next frame from the program, waiting until DEADLINE.
    virtual ReadStatus ReadFrame(CLine& line, int64_t deadline, Frame& frame) const = 0;
    virtual Answer ClassifyAnswer(const Frame& frame) const = 0;
    // Checks the frame structure (framing, checksum, address); the record code and length are
    // for the telephone to judge.
    virtual Received CheckRecord(const Frame& frame) const = 0;
};

std::unique_ptr<CFraming> MakeLumetraFraming();
std::unique_ptr<CFraming> MakeBriscaFraming();

// Brisca frames of the opening, frame proper as line bytes.
Bytes BriscaLine(const Bytes& proper);

} // namespace zorvik::phonesim
