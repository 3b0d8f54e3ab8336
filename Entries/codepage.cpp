/*
 * Converts the 256 byte values separately through one iconv descriptor, so a byte without a
 * counterpart leaves an empty string and does not disturb the rest of the table.
 */
#include "Entries/codepage.h"

#include <iconv.h>

namespace zorvik {

bool EncodeEveryByte(const char* from, const char* to, std::array<std::string, 256>& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    for (int i = 0; i < 256; ++i) {
        char in = static_cast<char>(i);
        char buf[16];
        char* inp = &in;
        char* outp = buf;
        size_t inLeft = 1, outLeft = sizeof buf;
        // Puts the descriptor back in its initial state, so nothing left by the previous byte can
        // influence this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
            out[i].clear();
        else
            out[i].assign(buf, sizeof buf - outLeft);
    }
    iconv_close(cd);
    return true;
}

} // namespace zorvik
