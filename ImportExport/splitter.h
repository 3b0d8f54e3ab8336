// Splits one line into its fields: fields separated by a separator character, each optionally
// enclosed in double quotes, a doubled quote inside standing for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

inline constexpr char kQuoteChar = '"';

// Split errors.
inline constexpr int kSplitBadAfterQuote =
    -2; // a byte other than a quote or the separator after a closing quote
inline constexpr int kSplitUnterminated = -3; // the line ends inside a quoted field

struct SplitResult {
    // The number of fields, or one of the errors above.
    int count = 0;
    // With an error: the 0-based position of the byte that caused it (the last byte of the line
    // for an unterminated quote).
    size_t position = 0;
    // Whether every non-empty field was quoted (the form the text export writes).
    bool allQuoted = true;
};

// Splits LINE at SEPARATOR into FIELDS (emptied first), which point into LINE, or into SCRATCH
// for a quoted field with a doubled quote; they hold while both are unchanged.
SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string_view>& fields,
                      std::string& scratch);

// Splits LINE at SEPARATOR into FIELDS (emptied first), copies of their texts.
SplitResult SplitLine(std::string_view line, char separator, std::vector<std::string>& fields);

} // namespace zorvik
