#include "ImportExport/splitter.h"

#include <cstring>

namespace zorvik {

SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string_view>& fields,
                      std::string& scratch) {
    // The four states; an ordinary byte at a field start is taken by the unquoted state, and
    // each state takes its run of ordinary bytes at once. A field is the bytes of the line from
    // START to END, until a doubled quote makes it differ from them: from then on it is built in
    // SCRATCH, whose room is made once for the whole line, so that no field moves.
    enum { fieldStart, unquoted, quoted, afterQuote } state = fieldStart;
    SplitResult r;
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
            const void* s = std::memchr(p + i, separator, len - i);
            const size_t j = s ? static_cast<const char*>(s) - p : len;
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
            const void* q = std::memchr(p + i, kQuoteChar, len - i);
            if (!q)
                return fail(kSplitUnterminated, len ? len - 1 : 0);
            const size_t j = static_cast<const char*>(q) - p;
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
