// What both telephone families' data frames share: the checksum of the record code and the
// text, sent as two letters 'A' to 'P', and the rule by which a received text is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvik {

// The control characters of the line frames.
inline constexpr uint8_t kCharSoh = 0x01;
inline constexpr uint8_t kCharStx = 0x02;
inline constexpr uint8_t kCharEtx = 0x03;
inline constexpr uint8_t kCharEot = 0x04;
inline constexpr uint8_t kCharAck = 0x06;
inline constexpr uint8_t kCharDle = 0x10;
inline constexpr uint8_t kCharNak = 0x15;
inline constexpr uint8_t kCharEtb = 0x17;

// The 8-bit sum of the bytes FIRST up to LAST (both included).
inline uint8_t FrameSum(const uint8_t* first, const uint8_t* last) {
    unsigned sum = 0;
    for (const uint8_t* p = first; p <= last; ++p)
        sum += *p;
    return static_cast<uint8_t>(sum);
}
inline uint8_t ChecksumHighLetter(uint8_t sum) {
    return static_cast<uint8_t>('A' + (sum >> 4));
}
inline uint8_t ChecksumLowLetter(uint8_t sum) {
    return static_cast<uint8_t>('A' + (sum & 0x0F));
}

// A received text as it is stored: at most MAXIMUM characters, trailing white space removed
// (bytes of 0x80 and above are never white space).
inline std::string StoredFrameText(const uint8_t* text, size_t length, size_t maximum) {
    std::string out(reinterpret_cast<const char*>(text), length < maximum ? length : maximum);
    while (!out.empty()) {
        const uint8_t c = static_cast<uint8_t>(out.back());
        if (c != ' ' && (c < '\t' || c > '\r'))
            break;
        out.pop_back();
    }
    return out;
}

} // namespace zorvik
