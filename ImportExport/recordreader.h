// The line channel of a text import: the records of a file (a line, or several when a quoted field
// runs over line ends), each read, converted from the file's encoding and split into its fields.
#pragma once

#include "ImportExport/encoding.h"
#include "ImportExport/linereader.h"
#include "ImportExport/splitter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// Error codes of the line channel.
inline constexpr uint32_t kErrEndOfFile = 0x80300004;
inline constexpr uint32_t kErrSplit = 0x80300006;
inline constexpr uint32_t kErrEmptyLine = 0x80300007;
inline constexpr uint32_t kErrInvalidChar = 0x80300008;
inline constexpr uint32_t kErrRead = 0x80300009;

// A quoted field continues over at most this many further lines.
inline constexpr int kMaxContinuationLines = 32;

// One record of the file.
struct Record {
    uint32_t error = 0; // 0, or an error code of the line channel
    uint32_t line = 0;  // the (first) source line
    size_t position = 0;
    SplitResult split;
};

class CRecordReader {
public:
    // FILE is read from its current position; its lines are in ENCODING (UTF-16 files arrive as
    // UTF-8), converted into CP1252, or CP1253 for GREEK.
    CRecordReader(CFile& file, TextEncoding encoding, bool greek, char separator);

    // The next record; its fields into FIELDS, which hold until the next call.
    Record Read(std::vector<std::string_view>& fields);
    // Bytes taken from the file so far.
    uint64_t Consumed() const { return reader_.Consumed(); }

private:
    // A quoted field open at the line end goes on in the next lines, their line breaks read
    // as spaces. When no later line closes it, those lines are read again as lines of their own.
    void Continue(std::vector<std::string_view>& fields, Record& r);

    CLineReader reader_;
    CLineDecoder decoder_;
    char separator_;
    uint32_t lines_ = 0;
    // The line's buffers are kept from line to line.
    std::string line_;
    std::string scratch_;
    std::string joined_;
};

} // namespace zorvik
