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

uint32_t Decoder(uint16_t command, uint16_t offered, const uint8_t* data, uint16_t* consumed,
                 uint8_t* block, uint16_t length, uint16_t max, uint16_t* newLength, uint16_t*,
                 uint32_t user1, uint32_t user2) {
    using Step = DecoderState::Step;
    DecoderState& s = CodecStateOf<DecoderState>(user1, user2);
    if (uint32_t r = 0; DecoderControl(command, s, Step::length, Step::disabled, newLength, r))
        return r;
    const int64_t now = s.clock ? s.clock() : MonotonicMs();
    for (uint16_t i = 0; i < offered; ++i) {
        const uint8_t b = data[i];
        if (s.step != Step::disabled && s.step != Step::length &&
            now - s.lastByteMs > int64_t(kFrameGapMs)) {
            s.step = Step::length; // a quiet line between: a new frame begins
            length = 0;
        }
        s.lastByteMs = now;
        switch (s.step) {
        case Step::disabled:
            break;
        case Step::length:
            length = 0;
            if (b == 0)
                break;
            s.remaining = b;
            if (size_t(b) + 1 > max || size_t(b) > kMaxLengthByte) {
                s.step = Step::skip; // more than the buffer holds: dropped
                break;
            }
            block[length++] = b;
            s.step = Step::byte1;
            break;
        case Step::byte1:
            block[length++] = b;
            --s.remaining;
            if (block[0] == 1) {
                s.step = Step::length; // a frame of one byte is not delivered
                length = 0;
            } else {
                s.step = Step::rest;
            }
            break;
        case Step::rest:
            block[length++] = b;
            if (--s.remaining == 0) {
                s.step = Step::length;
                *consumed = static_cast<uint16_t>(i + 1);
                *newLength = length;
                return 1;
            }
            break;
        case Step::skip:
            if (--s.remaining == 0)
                s.step = Step::length;
            break;
        }
    }
    *consumed = offered;
    *newLength = length;
    return 0;
}

} // namespace zorvik::lumetra
