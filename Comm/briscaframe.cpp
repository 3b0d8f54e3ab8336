#include "Comm/briscaframe.h"

#include "Comm/codecstate.h"
#include "Comm/framecheck.h"

#include <algorithm>
#include <cstring>

namespace zorvik::brisca {

Frame ControlFrame(uint8_t code, uint8_t address) {
    return Frame{address, 2, kSoh, code};
}

Frame NakFrame(uint8_t reason) {
    return Frame{0, 3, kSoh, kNak, reason};
}

Frame ShortFrame(uint8_t address) {
    return Frame{address, 1, kSoh};
}

Frame DataFrame(uint8_t code, std::string_view text, size_t textLength) {
    const size_t n = std::min(textLength, kMaxLengthByte - 7);
    Frame f{};
    f[0] = 0;
    f[1] = static_cast<uint8_t>(n + 7);
    f[2] = kSoh;
    f[3] = kStx;
    f[4] = code;
    std::memset(f.data() + 5, ' ', n);
    std::memcpy(f.data() + 5, text.data(), std::min(text.size(), n));
    const uint8_t sum = FrameSum(f.data() + 4, f.data() + 4 + n);
    f[n + 5] = kEtb;
    f[n + 6] = ChecksumHighLetter(sum);
    f[n + 7] = ChecksumLowLetter(sum);
    f[n + 8] = kEtx;
    return f;
}

int CheckDataFrame(const uint8_t* f) {
    const size_t L = f[1];
    if (L < 2 || f[3] != kStx)
        return kReasonControl;
    if (L < 7 || L > kMaxLengthByte || f[L - 2] != kEtb || f[L + 1] != kEtx)
        return kReasonFraming;
    const uint8_t sum = FrameSum(f + 4, f + L - 3);
    if (f[L - 1] != ChecksumHighLetter(sum) || f[L] != ChecksumLowLetter(sum))
        return kReasonChecksum;
    return kFrameValid;
}

std::string_view FrameText(const uint8_t* f) {
    const size_t L = f[1];
    if (L < 7)
        return {};
    return {reinterpret_cast<const char*>(f + 5), L - 7};
}

uint32_t Encoder(uint16_t command, uint16_t remaining, const uint8_t* data, uint16_t* consumed,
                 uint8_t* buffer, uint16_t, uint16_t size, uint16_t* newFill, uint32_t, uint32_t) {
    if (command == QELSRCOM_ENC_DATA) {
        if (remaining < 2 || !data || size < 2)
            return 2;
        const uint16_t n =
            std::min<uint16_t>({uint16_t(data[1] + 2), remaining, uint16_t(size - 2)});
        buffer[0] = kDle;
        buffer[1] = kStx;
        std::memcpy(buffer + 2, data, n);
        *newFill = static_cast<uint16_t>(n + 2);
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
    if (uint32_t r = 0; DecoderControl(command, s, Step::dle, Step::disabled, newLength, r))
        return r;
    for (uint16_t i = 0; i < offered; ++i) {
        const uint8_t b = data[i];
        switch (s.step) {
        case Step::disabled:
            break;
        case Step::dle:
            if (b == kDle)
                s.step = Step::stx;
            break;
        case Step::stx:
            if (b == kStx)
                s.step = Step::address;
            else if (b != kDle)
                s.step = Step::dle;
            break;
        case Step::address:
            length = 0;
            block[length++] = b;
            s.step = Step::length;
            break;
        case Step::length:
            if (b == 0 || size_t(b) + 2 > max || size_t(b) > kMaxLengthByte) {
                length = 0; // empty, or more than the buffer holds: dropped
                s.step = Step::dle;
                break;
            }
            block[length++] = b;
            s.remaining = b;
            s.step = Step::rest;
            break;
        case Step::rest:
            block[length++] = b;
            if (--s.remaining == 0) {
                s.step = Step::dle;
                *consumed = static_cast<uint16_t>(i + 1);
                *newLength = length;
                return 1;
            }
            break;
        }
    }
    *consumed = offered;
    *newLength = length;
    return 0;
}

} // namespace zorvik::brisca
