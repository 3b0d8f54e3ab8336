#include "ImportExport/splitter.h"

#include "ImportExport/bytescan.h"

namespace zorvik {
namespace {

// The separators and quotes of a line, found sixteen bytes at a time: the masks of the block
// looked at last are kept, so that each block is looked at once while the splitter goes on.
class CFieldScanner {
public:
    CFieldScanner(const char* p, size_t len, char separator)
        : p_(p), len_(len), separator_(separator) {}

    // The first separator at or after byte I (the line's length when there is none).
    size_t NextSeparator(size_t i) { return Next<false>(i); }
    // The first quote at or after byte I (the line's length when there is none).
    size_t NextQuote(size_t i) { return Next<true>(i); }

private:
    template <bool quote> size_t Next(size_t i) {
        while (i < len_) {
            const size_t base = i & ~(kScanBlock - 1);
            if (base != base_) {
                const size_t n = len_ - base < kScanBlock ? len_ - base : kScanBlock;
                const CScanBlock block(p_ + base, n);
                separators_ = block.Equal(separator_);
                quotes_ = block.Equal(kQuoteChar);
                base_ = base;
            }
            const uint32_t m = (quote ? quotes_ : separators_) & (~0u << (i - base));
            if (m)
                return base + LowestBit(m);
            i = base + kScanBlock;
        }
        return len_;
    }

    const char* const p_;
    const size_t len_;
    const char separator_;
    size_t base_ = ~size_t(0);
    uint32_t separators_ = 0, quotes_ = 0;
};

} // namespace

SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string_view>& fields,
                      std::string& scratch) {
    // The four states; an ordinary byte at a field start is taken by the unquoted state, and
    // each state takes its run of ordinary bytes at once (the scanner finds its end). A field is
    // the bytes of the line from START to END, until a doubled quote makes it differ from them:
    // from then on it is built in SCRATCH, whose room is made once for the whole line, so that no
    // field moves.
    enum { fieldStart, unquoted, quoted, afterQuote } state = fieldStart;
    SplitResult r;
    const char* const p = line.data();
    const size_t len = line.size();
    fields.clear();
    scratch.clear();
    if (scratch.capacity() < len)
        scratch.reserve(len);
    CFieldScanner scan(p, len, separator);
    size_t start = 0, end = 0, built = 0;
    bool fieldQuoted = false, inScratch = false;
    // Called at every field end: kept inline.
    auto close = [&]() __attribute__((always_inline)) {
        const std::string_view f =
            inScratch ? std::string_view(scratch.data() + built, scratch.size() - built)
                      : std::string_view(p + start, end - start);
        if (!fieldQuoted && !f.empty())
            r.allQuoted = false;
        fields.push_back(f);
    };
    // The next field starts at byte I.
    auto next = [&](size_t i) __attribute__((always_inline)) {
        start = end = i;
        fieldQuoted = inScratch = false;
    };
    auto done = [&] {
        close();
        r.count = static_cast<int>(fields.size());
        return r;
    };
    auto fail = [&](int error, size_t position) {
        fields.clear();
        r.count = error;
        r.position = position;
        return r;
    };
    size_t i = 0;
    for (;;) {
        switch (state) {
        case fieldStart:
            if (i == len)
                return done();
            if (p[i] == kQuoteChar) {
                state = quoted;
                fieldQuoted = true;
                start = end = ++i;
            } else if (p[i] == separator) {
                close();
                next(++i);
            } else {
                state = unquoted;
            }
            break;
        case unquoted: {
            // Up to the separator; quotes are kept as they are.
            const size_t j = scan.NextSeparator(i);
            end = j;
            if (j == len)
                return done();
            close();
            next(j + 1);
            state = fieldStart;
            i = j + 1;
            break;
        }
        case quoted: {
            const size_t j = scan.NextQuote(i);
            if (j == len)
                return fail(kSplitUnterminated, len ? len - 1 : 0);
            if (inScratch)
                scratch.append(p + i, j - i);
            else
                end = j;
            state = afterQuote;
            i = j + 1;
            break;
        }
        case afterQuote:
            if (i == len)
                return done();
            if (p[i] == kQuoteChar) {
                // A doubled quote stands for one.
                if (!inScratch) {
                    built = scratch.size();
                    scratch.append(p + start, end - start);
                    inScratch = true;
                }
                scratch += kQuoteChar;
                state = quoted;
                ++i;
            } else if (p[i] == separator) {
                close();
                next(++i);
                state = fieldStart;
            } else {
                return fail(kSplitBadAfterQuote, i);
            }
            break;
        }
    }
}

SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string>& fields) {
    std::vector<std::string_view> views;
    std::string scratch;
    const SplitResult r = SplitLine(line, separator, views, scratch);
    fields.assign(views.begin(), views.end());
    return r;
}

} // namespace zorvik
