/*
 * Fills and reads the messages and turns them into 136 bytes and back, with the type at offset 0,
 * the length at 4 and the data from 8.
 */
#include "Comm/commmsg.h"

#include <algorithm>
#include <cstring>

namespace zorvik {
namespace {

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// The length is kept as given even above 128, while the copy is cut, so a reader must clip it
// again as Text does. Data bytes past the copy keep their old content.
void CCommMsg::Set(uint32_t newType, const void* bytes, uint32_t newLength) {
    type = newType;
    length = newLength;
    const size_t n = std::min<size_t>(newLength, kDataSize);
    if (n > 0 && bytes)
        std::memcpy(data.data(), bytes, n);
}

void CCommMsg::SetValues(uint32_t newType, uint32_t a, uint32_t b) {
    uint8_t v[8];
    Put32(v, a);
    Put32(v + 4, b);
    Set(newType, v, sizeof v);
}

void CCommMsg::SetValue(uint32_t newType, int32_t v) {
    uint8_t b[4];
    Put32(b, static_cast<uint32_t>(v));
    Set(newType, b, sizeof b);
}

void CCommMsg::SetText(uint32_t newType, const std::string& text) {
    // The zeroed buffer and the cut to 127 guarantee a NUL.
    uint8_t b[kDataSize] = {};
    std::memcpy(b, text.data(), std::min(text.size(), kDataSize - 1));
    Set(newType, b, kDataSize);
}

// Index 31 is the last in range (31 * 4 + 4 = 128); the stored length is not consulted.
uint32_t CCommMsg::Value(size_t index) const {
    return index * 4 + 4 <= kDataSize ? Get32(data.data() + index * 4) : 0;
}

std::string CCommMsg::Text() const {
    const size_t n = std::min<size_t>(length, kDataSize);
    const auto* end = std::find(data.begin(), data.begin() + n, 0);
    return std::string(data.begin(), end);
}

std::array<uint8_t, CCommMsg::kSize> CCommMsg::ToBytes() const {
    std::array<uint8_t, kSize> out{};
    Put32(out.data(), type);
    Put32(out.data() + 4, length);
    std::memcpy(out.data() + 8, data.data(), kDataSize);
    return out;
}

bool CCommMsg::FromBytes(const uint8_t* bytes, size_t size) {
    // Without this check, size - 8 below would wrap round.
    if (size < 8)
        return false;
    type = Get32(bytes);
    length = Get32(bytes + 4);
    data.fill(0);
    std::memcpy(data.data(), bytes + 8, std::min(size - 8, kDataSize));
    return true;
}

} // namespace zorvik
