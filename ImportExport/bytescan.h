// Bit masks of chosen bytes in a block of up to sixteen bytes of a text, for the line reader, the
// splitter and the UTF-8 code: sixteen bytes in one step where the processor has SSE2 (a shorter
// block read as the end of sixteen bytes where the text has them before it, copied into a padded
// block otherwise), byte by byte elsewhere, with the same result.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvik {

inline constexpr size_t kScanBlock = 16;

// Bit K of each mask stands for byte K of the block.
class CScanBlock {
public:
    // The N bytes at P, N at most kScanBlock; BACK bytes before P may be read too (a short block
    // is then read as the sixteen bytes that end with it, not copied).
    CScanBlock(const char* p, size_t n, size_t back = 0) {
#if defined(__SSE2__)
        if (n == kScanBlock) {
            v_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else if (back >= kScanBlock - n) {
            shift_ = static_cast<unsigned>(kScanBlock - n);
            v_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - shift_));
        } else {
            alignas(16) char padded[kScanBlock] = {};
            std::memcpy(padded, p, n);
            v_ = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
            valid_ = (1u << n) - 1;
        }
#else
        (void)back;
        p_ = p;
        n_ = n;
#endif
    }

    // The bytes equal to C.
    uint32_t Equal(char c) const {
#if defined(__SSE2__)
        return Mask(_mm_cmpeq_epi8(v_, _mm_set1_epi8(c)));
#else
        return Where([c](char b) { return b == c; });
#endif
    }
    // The LF, CR and NUL bytes.
    uint32_t LineBreaks() const {
#if defined(__SSE2__)
        return Mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v_, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(v_, _mm_set1_epi8('\r'))),
                                 _mm_cmpeq_epi8(v_, _mm_setzero_si128())));
#else
        return Where([](char b) { return b == '\n' || b == '\r' || b == '\0'; });
#endif
    }
    // The bytes from LO to HI.
    uint32_t InRange(unsigned char lo, unsigned char hi) const {
#if defined(__SSE2__)
        // B - LO, wrapping, is at most HI - LO exactly for the bytes in the range.
        const __m128i d = _mm_sub_epi8(v_, _mm_set1_epi8(static_cast<char>(lo)));
        return Mask(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d));
#else
        return Where([lo, hi](char b) {
            return static_cast<unsigned char>(b) >= lo && static_cast<unsigned char>(b) <= hi;
        });
#endif
    }
    // The bytes that are not ASCII.
    uint32_t NonAscii() const {
#if defined(__SSE2__)
        return Mask(v_);
#else
        return Where([](char b) { return static_cast<unsigned char>(b) >= 0x80; });
#endif
    }

private:
#if defined(__SSE2__)
    uint32_t Mask(__m128i v) const {
        return (static_cast<uint32_t>(_mm_movemask_epi8(v)) >> shift_) & valid_;
    }

    __m128i v_;
    // The block's bytes are the mask's bits from SHIFT on, those of VALID.
    unsigned shift_ = 0;
    uint32_t valid_ = 0xFFFF;
#else
    template <class Test> uint32_t Where(Test test) const {
        uint32_t m = 0;
        for (size_t k = 0; k < n_; ++k)
            m |= static_cast<uint32_t>(test(p_[k])) << k;
        return m;
    }

    const char* p_;
    size_t n_;
#endif
};

// The index of the lowest bit set in M (not 0).
inline size_t LowestBit(uint32_t m) {
    return static_cast<size_t>(std::countr_zero(m));
}

} // namespace zorvik
