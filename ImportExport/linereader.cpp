/*
 * Splits a file into lines ended by LF or CR LF, reading it through one fixed buffer. Lines given
 * to PushBack come first; otherwise ReadLine searches the buffer with FindBreak and calls Fill
 * when it runs out. A line within one buffer is returned as a view into it, one that spans a
 * refill is gathered in held_, so a returned span is good only until the next read. End, read
 * error and invalid text are kept in state_, after which only pushed-back lines are still
 * delivered.
 */
#include "ImportExport/linereader.h"

#include "ImportExport/bytescan.h"

namespace zorvik {
namespace {

// The first LF, CR or NUL in [P, END), END when there is none; the buffer starts at BEGIN.
char* FindBreak(const char* begin, char* p, char* end) {
    while (static_cast<size_t>(end - p) >= kScanBlock) {
        // Bit n of the mask stands for p[n], so the lowest set bit is the nearest break: bits 3
        // and 5 give p + 3.
        if (const uint32_t m = CScanBlock(p, kScanBlock).LineBreaks())
            return p + LowestBit(m);
        p += kScanBlock;
    }
    if (const uint32_t m =
            CScanBlock(p, static_cast<size_t>(end - p), static_cast<size_t>(p - begin))
                .LineBreaks())
        return p + LowestBit(m);
    return end;
}

} // namespace

CLineReader::CLineReader(CFile& file, size_t bufferSize)
    : file_(file), size_(bufferSize ? bufferSize : 1) {
    buffer_.reset(new char[size_]);
}

void CLineReader::PushBack(std::string line) {
    // The line pushed back last is read first: after A, then B, the reader returns B, then A.
    pushedBack_.push_front(std::move(line));
}

bool CLineReader::Fill() {
    // Overwrites the buffer, so any unfinished line in it must have been moved to held_ before.
    // consumed_ counts bytes read from the file, which can be ahead of the lines returned.
    pos_ = 0;
    end_ = file_.Read(buffer_.get(), size_);
    consumed_ += end_;
    if (end_ > 0)
        return true;
    // A short read of a disk file is the end only when no error came with it.
    if (auto* disk = dynamic_cast<CDiskFile*>(&file_); disk && disk->LastError() != 0)
        state_ = stateError;
    return false;
}

bool CLineReader::ReadLine(std::span<char>& line) {
    if (!pushedBack_.empty()) {
        held_ = std::move(pushedBack_.front());
        pushedBack_.pop_front();
        line = held_;
        return true;
    }
    if (state_ != stateNone)
        return false;
    // Whether the line so far is in held_ (it began before a refill).
    bool holding = false;
    // held_ may still contain an earlier line, hence the clearing at the first piece.
    auto hold = [&](const char* from, const char* to) {
        if (!holding)
            held_.clear();
        holding = true;
        held_.append(from, to);
    };
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            if (state_ == stateError)
                return false;
            // A last line without a line end still counts: "a\nb" gives a and b, while "a\n" gives
            // only a. After a read error the partial line is dropped.
            if (holding && !held_.empty()) {
                line = held_;
                return true;
            }
            state_ = stateEnd;
            return false;
        }
        char* const buffer = buffer_.get();
        char* start = buffer + pos_;
        char* p = FindBreak(buffer, start, buffer + end_);
        pos_ = static_cast<size_t>(p - buffer);
        if (pos_ == end_) {
            hold(start, p);
            continue;
        }
        const char c = *p;
        ++pos_;
        if (c == '\0') {
            state_ = stateInvalid;
            return false;
        }
        if (c == '\r') {
            // Only CR LF ends a line.
            if (pos_ == end_) {
                // The LF may be the first byte of the next buffer. With 4 bytes, "abc\r\n" arrives
                // as "abc\r" and "\n": abc is saved before the refill, then start and p are both
                // set to the buffer's start so that nothing is appended twice.
                hold(start, p);
                if (!Fill()) {
                    if (state_ != stateError)
                        state_ = stateInvalid;
                    return false;
                }
                start = p = buffer;
            }
            if (buffer[pos_] != '\n') {
                state_ = stateInvalid;
                return false;
            }
            ++pos_;
        }
        if (holding) {
            held_.append(start, p);
            line = held_;
        } else {
            line = std::span<char>(start, p);
        }
        return true;
    }
}

// Copies the line, so it outlasts the next read.
bool CLineReader::ReadLine(std::string& line) {
    std::span<char> s;
    if (!ReadLine(s)) {
        line.clear();
        return false;
    }
    line.assign(s.data(), s.size());
    return true;
}

} // namespace zorvik
