#include "ImportExport/splitter.h"

#include <cstring>

namespace zorvik {

SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string>& fields) {
    // The four states; an ordinary byte at a field start is taken by the unquoted state, and
    // each state takes its run of ordinary bytes at once.
    enum { fieldStart, unquoted, quoted, afterQuote } state = fieldStart;
    SplitResult r;
    const char* const p = line.data();
    const size_t len = line.size();
    // The strings of FIELDS are reused from line to line.
    size_t used = 0;
    std::string* field = nullptr;
    bool fieldQuoted = false;
    auto open = [&] {
        if (used == fields.size())
            fields.emplace_back();
        field = &fields[used++];
        field->clear();
        fieldQuoted = false;
    };
    auto close = [&] {
        if (!fieldQuoted && !field->empty())
            r.allQuoted = false;
    };
    auto done = [&] {
        close();
        fields.resize(used);
        r.count = static_cast<int>(used);
        return r;
    };
    auto fail = [&](int error, size_t position) {
        fields.clear();
        r.count = error;
        r.position = position;
        return r;
    };
    open();
    size_t i = 0;
    for (;;) {
        switch (state) {
        case fieldStart:
            if (i == len)
                return done();
            if (p[i] == kQuoteChar) {
                state = quoted;
                fieldQuoted = true;
                ++i;
            } else if (p[i] == separator) {
                close();
                open();
                ++i;
            } else {
                state = unquoted;
            }
            break;
        case unquoted: {
            // Up to the separator; quotes are kept as they are.
            const void* s = std::memchr(p + i, separator, len - i);
            const size_t j = s ? static_cast<const char*>(s) - p : len;
            field->append(p + i, j - i);
            if (j == len)
                return done();
            close();
            open();
            state = fieldStart;
            i = j + 1;
            break;
        }
        case quoted: {
            const void* q = std::memchr(p + i, kQuoteChar, len - i);
            if (!q)
                return fail(kSplitUnterminated, len ? len - 1 : 0);
            const size_t j = static_cast<const char*>(q) - p;
            field->append(p + i, j - i);
            state = afterQuote;
            i = j + 1;
            break;
        }
        case afterQuote:
            if (i == len)
                return done();
            if (p[i] == kQuoteChar) {
                *field += kQuoteChar;
                state = quoted;
                ++i;
            } else if (p[i] == separator) {
                close();
                open();
                state = fieldStart;
                ++i;
            } else {
                return fail(kSplitBadAfterQuote, i);
            }
            break;
        }
    }
}

} // namespace zorvik
