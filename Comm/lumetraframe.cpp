#include "Comm/lumetraframe.h"

#include "Comm/codecstate.h"
#include "Comm/framecheck.h"

#include <algorithm>
#include <cstring>

namespace zorvik::lumetra {

Frame ControlFrame(uint8_t code) {
    Frame f{};
    f[0] = 2;
    f[1] = kStx;
    f[2] = code;
    return f;
}

Frame DataFrame(uint8_t code, std::string_view text) {
    const size_t n = std::min(text.size(), kMaxText);
    Frame f{};
    f[0] = static_cast<uint8_t>(n + 7);
    f[1] = kStx;
    f[2] = kStx;
    f[3] = code;
    std::memset(f.data() + 4, ' ', n);
    std::memcpy(f.data() + 4, text.data(), n);
    const uint8_t sum = FrameSum(f.data() + 3, f.data() + 3 + n);
    f[n + 4] = kEtb;
    f[n + 5] = ChecksumHighLetter(sum);
    f[n + 6] = ChecksumLowLetter(sum);
    f[n + 7] = kEtx;
    return f;
}

bool IsValidDataFrame(const uint8_t* f) {
    const size_t L = f[0];
    if (!IsDataFrame(f) || L < 7 || L > kMaxLengthByte)
        return false;
    const uint8_t sum = FrameSum(f + 3, f + L - 4);
    return f[L - 3] == kEtb && f[L - 2] == ChecksumHighLetter(sum) &&
           f[L - 1] == ChecksumLowLetter(sum) && f[L] == kEtx;
}

std::string_view FrameText(const uint8_t* f) {
    const size_t L = f[0];
    if (L < 7)
        return {};
    return {reinterpret_cast<const char*>(f + 4), L - 7};
}

uint32_t Encoder(uint16_t command, uint16_t remaining, const uint8_t* data, uint16_t* consumed,
                 uint8_t* buffer, uint16_t, uint16_t size, uint16_t* newFill, uint32_t, uint32_t) {
    if (command == QELSRCOM_ENC_DATA) {
        if (remaining == 0 || !data)
            return 2;
        const uint16_t n = std::min<uint16_t>({uint16_t(data[0] + 1), remaining, size});
        std::memcpy(buffer, data, n);
        *newFill = n;
        *consumed = remaining;
        return 1;
    }
    return EncoderControlResult(command);
}

namespace {

// Whether the complete frame F is one the telephone sends: a control frame with one of its codes,
// the 3-byte NAK or a valid data frame.
bool IsTelephoneFrame(const uint8_t* f) {
    if (IsDataFrame(f))
        return IsValidDataFrame(f);
    const uint8_t code = f[2];
    return (f[0] == 2 && (code == kSoh || code == kAck || code == kNak || code == kEot)) ||
           IsNakFrame(f);
}

enum class Fed { more, complete, dropped };

// One byte B into the frame in BLOCK of LENGTH bytes (at most MAX).
Fed FeedByte(DecoderState& s, uint8_t b, uint8_t* block, uint16_t& length, uint16_t max) {
    using Step = DecoderState::Step;
    switch (s.step) {
    case Step::disabled:
        return Fed::dropped;
    case Step::length:
        length = 0;
        if (b == 0)
            return Fed::dropped;
        s.remaining = b;
        if (size_t(b) + 1 > max || size_t(b) > kMaxLengthByte) {
            s.step = Step::skip; // more than the buffer holds: dropped
            return Fed::more;
        }
        block[length++] = b;
        s.step = Step::byte1;
        return Fed::more;
    case Step::byte1:
        block[length++] = b;
        --s.remaining;
        if (block[0] == 1) {
            s.step = Step::length; // a frame of one byte is not delivered (LENGTH is kept)
            return Fed::dropped;
        }
        s.step = Step::rest;
        return Fed::more;
    case Step::rest:
        block[length++] = b;
        if (--s.remaining == 0) {
            s.step = Step::length;
            return Fed::complete;
        }
        return Fed::more;
    case Step::skip:
        if (--s.remaining == 0)
            s.step = Step::length;
        return Fed::more;
    }
    return Fed::more;
}

// The frame in BLOCK ended (complete or not delivered) after a quiet line inside it, at block
// position S.gapAt: unless it is a frame of the telephone, the frame is read again from the byte
// after the quiet line. True when that gives a complete frame (the bytes after it are dropped).
bool ReadFromTheGap(DecoderState& s, Fed fed, uint8_t* block, uint16_t& length, uint16_t max) {
    const uint16_t from = s.gapAt;
    const uint16_t end = length;
    s.gapAt = 0;
    if (fed == Fed::complete && IsTelephoneFrame(block))
        return true;
    s.step = DecoderState::Step::length;
    length = 0;
    uint8_t rest[kMaxFrame];
    const uint16_t n = static_cast<uint16_t>(end - from);
    std::memcpy(rest, block + from, n);
    for (uint16_t k = 0; k < n; ++k) {
        const Fed fed = FeedByte(s, rest[k], block, length, max);
        if (fed == Fed::complete) {
            s.step = DecoderState::Step::length;
            return true;
        }
        if (fed == Fed::dropped)
            length = 0;
    }
    return false;
}

} // namespace

uint32_t Decoder(uint16_t command, uint16_t offered, const uint8_t* data, uint16_t* consumed,
                 uint8_t* block, uint16_t length, uint16_t max, uint16_t* newLength, uint16_t*,
                 uint32_t user1, uint32_t user2) {
    using Step = DecoderState::Step;
    DecoderState& s = CodecStateOf<DecoderState>(user1, user2);
    if (uint32_t r = 0; DecoderControl(command, s, Step::length, Step::disabled, newLength, r)) {
        s.gapAt = 0;
        return r;
    }
    const int64_t now = s.clock ? s.clock() : MonotonicMs();
    for (uint16_t i = 0; i < offered; ++i) {
        const uint8_t b = data[i];
        if (now - s.lastByteMs > int64_t(kFrameGapMs)) {
            // A quiet line inside a frame: either a frame cut by a purge was followed by a new
            // one, or the bytes were handed over late (the time is that of the hand-over, not of
            // the arrival). The frame goes on; if it does not end as a frame of the telephone,
            // it is read again from here. A frame being skipped has no bytes kept: it ends here.
            if (s.step == Step::skip)
                s.step = Step::length;
            else if ((s.step == Step::byte1 || s.step == Step::rest) && s.gapAt == 0)
                s.gapAt = length;
        }
        s.lastByteMs = now;
        Fed fed = FeedByte(s, b, block, length, max);
        if (s.gapAt != 0 && fed != Fed::more)
            fed = ReadFromTheGap(s, fed, block, length, max) ? Fed::complete : Fed::dropped;
        if (fed == Fed::dropped && s.step == Step::length)
            length = 0;
        if (fed == Fed::complete) {
            *consumed = static_cast<uint16_t>(i + 1);
            *newLength = length;
            return 1;
        }
    }
    *consumed = offered;
    *newLength = length;
    return 0;
}

} // namespace zorvik::lumetra
