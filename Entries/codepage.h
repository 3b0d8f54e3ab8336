// Single-byte code pages converted with iconv, one byte at a time.
#pragma once

#include <array>
#include <string>

namespace zorvik {

// Every byte value of the code page FROM in the encoding TO; an empty text for a byte without a
// counterpart. False when iconv knows no such conversion.
bool EncodeEveryByte(const char* from, const char* to, std::array<std::string, 256>& out);

} // namespace zorvik
