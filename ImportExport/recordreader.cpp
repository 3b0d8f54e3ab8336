/*
 * Turns lines into records: each line is read, converted, then split, and a quoted field left open
 * pulls in further lines until it closes. The returned fields are views into the reader's own
 * buffers, which the next call overwrites. Line numbers advance only for lines that were really
 * consumed.
 */
#include "ImportExport/recordreader.h"

namespace zorvik {

CRecordReader::CRecordReader(CFile& file, TextEncoding encoding, bool greek, char separator)
    : reader_(file), decoder_(encoding, greek), separator_(separator) {}

Record CRecordReader::Read(std::vector<std::string_view>& fields) {
    Record r;
    fields.clear();
    if (!reader_.ReadLine(line_)) {
        // The line that holds the invalid character, or the one that could not be read.
        r.line = lines_ + 1;
        switch (reader_.GetState()) {
        case CLineReader::stateInvalid:
            r.error = kErrInvalidChar;
            break;
        case CLineReader::stateEnd:
            r.error = kErrEndOfFile;
            break;
        default:
            r.error = kErrRead;
            break;
        }
        return r;
    }
    r.line = ++lines_;
    decoder_.Convert(line_);
    if (line_.empty()) {
        r.error = kErrEmptyLine;
        return r;
    }
    r.split = SplitLine(line_, separator_, fields, scratch_);
    // If no later line closes the quote, r.split keeps the first line's error and is reported
    // below.
    if (r.split.count == kSplitUnterminated)
        Continue(fields, r);
    if (r.split.count < 0) {
        r.error = kErrSplit;
        r.position = r.split.position;
        fields.clear();
    }
    return r;
}

void CRecordReader::Continue(std::vector<std::string_view>& fields, Record& r) {
    std::vector<std::string> taken;
    std::string raw;
    joined_ = line_;
    while (static_cast<int>(taken.size()) < kMaxContinuationLines && reader_.ReadLine(raw)) {
        std::string next = raw;
        decoder_.Convert(next);
        // The raw line is kept, not the converted one: a line given back passes through the
        // decoder again when it is reread.
        taken.push_back(std::move(raw));
        joined_ += ' ';
        joined_ += next;
        SplitResult s = SplitLine(joined_, separator_, fields, scratch_);
        if (s.count == kSplitUnterminated)
            continue;
        lines_ += static_cast<uint32_t>(taken.size());
        r.split = s;
        // A position past the first line would point into another line.
        r.split.position = 0;
        return;
    }
    // Given back last line first, because the line given back last is read first; this restores
    // the file's order.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        reader_.PushBack(std::move(*it));
}

} // namespace zorvik
