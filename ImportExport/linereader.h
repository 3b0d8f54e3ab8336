// Reads the lines of a text file through a buffer: a line ends at LF or CR LF; a NUL byte or a CR
// without LF is an invalid character; a last line without an end is still a line.
#pragma once

#include "Platform/framework/archive.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

namespace zorvik {

class CLineReader {
public:
    enum State { stateNone = 0, stateInvalid = 1, stateEnd = 2, stateError = 3 };

    explicit CLineReader(CFile& file, size_t bufferSize = 64 * 1024);

    // The next line without its end into LINE: the bytes in the buffer where the line lies whole
    // in it, a copy otherwise; they hold until the next call, and the caller may change them in
    // place. False with State() telling why there is none.
    bool ReadLine(std::span<char>& line);
    // The same with a copy of the line.
    bool ReadLine(std::string& line);
    State GetState() const { return state_; }
    // Lines given back are read again, the last given first.
    void PushBack(std::string line);
    // Bytes taken from the file so far (lines given back not subtracted).
    uint64_t Consumed() const { return consumed_; }

private:
    // Refills the buffer; false at the end of the file or on a read failure (state 3).
    bool Fill();

    CFile& file_;
    // Left uninitialised: only the bytes read are looked at.
    std::unique_ptr<char[]> buffer_;
    size_t size_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t consumed_ = 0;
    State state_ = stateNone;
    // A line that runs over a refill, or one given back, while it is the current line.
    std::string held_;
    std::deque<std::string> pushedBack_;
};

} // namespace zorvik
