// Fuzzes both telephone families' frame decoders with arbitrary line bytes, offered in chunks of
// sizes the input chooses, into a decode buffer of exactly M bytes (the sanitizers catch a write
// past it): every call consumes what it may, never reports more than it was offered or a block
// longer than M, and each delivered frame goes through the frame checks of its family.
//
// Input: byte 0 picks the family (bit 0) and the largest chunk (bits 1-7, at least 1); the rest
// are the line bytes.
#include "Comm/briscaframe.h"
#include "Comm/lumetraframe.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

template <class State>
void Feed(QelSerialCommDecoder decoder, const uint8_t* data, size_t size, size_t chunk,
          uint16_t max, void (*check)(const uint8_t*)) {
    State state;
    const uintptr_t p = reinterpret_cast<uintptr_t>(&state);
    const uint32_t u1 = uint32_t(p), u2 = uint32_t(uint64_t(p) >> 32);
    std::vector<uint8_t> block(max);
    uint16_t length = 0, consumed = 0, err = 0;
    decoder(QELSRCOM_DEC_CHANGED, 0, nullptr, &consumed, block.data(), 0, max, &length, &err, u1,
            u2);
    size_t at = 0;
    while (at < size) {
        const uint16_t offered = uint16_t(size - at < chunk ? size - at : chunk);
        consumed = 0;
        uint16_t newLength = length;
        const uint32_t r = decoder(QELSRCOM_DEC_DATA, offered, data + at, &consumed, block.data(),
                                   length, max, &newLength, &err, u1, u2);
        if (consumed == 0 || consumed > offered || newLength > max)
            std::abort();
        at += consumed;
        length = newLength;
        if (r == 1) {
            std::vector<uint8_t> frame(max, 0);
            std::copy(block.begin(), block.begin() + length, frame.begin());
            check(frame.data());
            length = 0;
        }
    }
}

void CheckLumetra(const uint8_t* f) {
    if (zorvik::lumetra::FrameLength(f) > zorvik::lumetra::kMaxFrame)
        std::abort();
    if (zorvik::lumetra::IsValidDataFrame(f) &&
        zorvik::lumetra::FrameText(f).size() > zorvik::lumetra::kMaxText)
        std::abort();
}

void CheckBrisca(const uint8_t* f) {
    if (zorvik::brisca::FrameLength(f) > zorvik::brisca::kMaxFrame)
        std::abort();
    if (zorvik::brisca::CheckDataFrame(f) == zorvik::brisca::kFrameValid &&
        zorvik::brisca::FrameText(f).size() > zorvik::brisca::kMaxFrame - 9)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t chunk = (data[0] >> 1) ? (data[0] >> 1) : 1;
    if (data[0] & 1)
        Feed<zorvik::brisca::DecoderState>(&zorvik::brisca::Decoder, data + 1, size - 1, chunk,
                                           zorvik::brisca::kMaxFrame, &CheckBrisca);
    else
        Feed<zorvik::lumetra::DecoderState>(&zorvik::lumetra::Decoder, data + 1, size - 1, chunk,
                                            zorvik::lumetra::kMaxFrame, &CheckLumetra);
    return 0;
}
