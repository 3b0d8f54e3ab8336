#include "ImportExport/splitter.h"

#include "ImportExport/bytescan.h"

#include <bit>

namespace zorvik {
namespace {

// The separators and quotes of a line, found sixteen bytes at a time: the masks of the 64 bytes
// looked at last are kept, so that each byte is looked at once while the splitter goes on.
class CFieldScanner {
public:
    CFieldScanner(const char* p, size_t len, char separator)
        : p_(p), len_(len), separator_(separator) {}

    // The first separator at or after byte I (the line's length when there is none).
    size_t NextSeparator(size_t i) { return Next<false>(i); }
    // The first quote at or after byte I (the line's length when there is none).
    size_t NextQuote(size_t i) { return Next<true>(i); }

private:
    static constexpr size_t kWord = 64;

    template <bool quote> size_t Next(size_t i) {
        while (i < len_) {
            const size_t base = i & ~(kWord - 1);
            if (base != base_)
                Load(base);
            const uint64_t m = (quote ? quotes_ : separators_) & (~uint64_t(0) << (i - base));
            if (m)
                return base + static_cast<size_t>(std::countr_zero(m));
            i = base + kWord;
        }
        return len_;
    }

    void Load(size_t base) {
        base_ = base;
        separators_ = quotes_ = 0;
        for (size_t k = 0; k < kWord && base + k < len_; k += kScanBlock) {
            const size_t left = len_ - base - k;
            const CScanBlock block(p_ + base + k, left < kScanBlock ? left : kScanBlock, base + k);
            separators_ |= uint64_t(block.Equal(separator_)) << k;
            quotes_ |= uint64_t(block.Equal(kQuoteChar)) << k;
        }
    }

    const char* const p_;
    const size_t len_;
    const char separator_;
    size_t base_ = ~size_t(0);
    uint64_t separators_ = 0, quotes_ = 0;
};

// The same for a line of at most kMaxBytes, its masks made at once.
class CLineMasks {
public:
    static constexpr size_t kMaxBytes = 256;

    CLineMasks(const char* p, size_t len, char separator) : len_(len) {
        size_t k = 0;
        for (; k + kScanBlock <= len; k += kScanBlock)
            Add(CScanBlock(p + k, kScanBlock), k, separator);
        if (k < len)
            Add(CScanBlock(p + k, len - k, k), k, separator);
    }

    size_t NextSeparator(size_t i) const { return Next(separators_, i); }
    size_t NextQuote(size_t i) const { return Next(quotes_, i); }

private:
    static constexpr size_t kWord = 64;
    static constexpr size_t kWords = kMaxBytes / kWord;

    // The masks of BLOCK, which starts at byte K.
    void Add(const CScanBlock& block, size_t k, char separator) {
        separators_[k / kWord] |= uint64_t(block.Equal(separator)) << (k % kWord);
        quotes_[k / kWord] |= uint64_t(block.Equal(kQuoteChar)) << (k % kWord);
    }

    size_t Next(const uint64_t* masks, size_t i) const {
        size_t w = i / kWord;
        if (i >= len_)
            return len_;
        uint64_t m = masks[w] & (~uint64_t(0) << (i % kWord));
        while (m == 0) {
            if (++w * kWord >= len_)
                return len_;
            m = masks[w];
        }
        return w * kWord + static_cast<size_t>(std::countr_zero(m));
    }

    const size_t len_;
    uint64_t separators_[kWords] = {};
    uint64_t quotes_[kWords] = {};
};

// The common line in one go: fields unquoted, or quoted without a doubled quote. False, with
// FIELDS undefined, for any other line (a doubled quote, an error), which the four states take.
template <class Scanner>
bool SplitPlain(std::string_view line, char separator, Scanner& scan,
                std::vector<std::string_view>& fields, SplitResult& r) {
    const char* const p = line.data();
    const size_t len = line.size();
    size_t i = 0;
    for (;;) {
        if (i < len && p[i] == kQuoteChar) {
            const size_t j = scan.NextQuote(i + 1);
            if (j == len || (j + 1 < len && p[j + 1] != separator))
                return false;
            fields.emplace_back(p + i + 1, j - i - 1);
            if (j + 1 == len)
                break;
            i = j + 2;
        } else {
            const size_t j = scan.NextSeparator(i);
            fields.emplace_back(p + i, j - i);
            if (j != i)
                r.allQuoted = false;
            if (j == len)
                break;
            i = j + 1;
        }
    }
    r.count = static_cast<int>(fields.size());
    return true;
}

// Any line: the four states. An ordinary byte at a field start is taken by the unquoted state, and
// each state takes its run of ordinary bytes at once (the scanner finds its end). A field is the
// bytes of the line from START to END, until a doubled quote makes it differ from them: from then
// on it is built in SCRATCH, whose room is made once for the whole line, so that no field moves.
template <class Scanner>
SplitResult SplitStates(std::string_view line, char separator, Scanner& scan,
                        std::vector<std::string_view>& fields, std::string& scratch) {
    SplitResult r;
    enum { fieldStart, unquoted, quoted, afterQuote } state = fieldStart;
    const char* const p = line.data();
    const size_t len = line.size();
    fields.clear();
    scratch.clear();
    if (scratch.capacity() < len)
        scratch.reserve(len);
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

// The plain pass, and the four states where it gives up, over the masks of SCANNER.
template <class Scanner>
SplitResult Split(std::string_view line, char separator, std::vector<std::string_view>& fields,
                  std::string& scratch) {
    Scanner scan(line.data(), line.size(), separator);
    SplitResult r;
    if (SplitPlain(line, separator, scan, fields, r))
        return r;
    return SplitStates(line, separator, scan, fields, scratch);
}

} // namespace

SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string_view>& fields,
                      std::string& scratch) {
    fields.clear();
    return line.size() <= CLineMasks::kMaxBytes
               ? Split<CLineMasks>(line, separator, fields, scratch)
               : Split<CFieldScanner>(line, separator, fields, scratch);
}

SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string>& fields) {
    std::vector<std::string_view> views;
    std::string scratch;
    const SplitResult r = SplitLine(line, separator, views, scratch);
    fields.assign(views.begin(), views.end());
    return r;
}

} // namespace zorvik
