#include "ImportExport/linereader.h"

#include <cstring>

namespace zorvik {

CLineReader::CLineReader(CFile& file, size_t bufferSize)
    : file_(file), buffer_(bufferSize ? bufferSize : 1) {}

void CLineReader::PushBack(std::string line) {
    pushedBack_.push_front(std::move(line));
}

bool CLineReader::Fill() {
    pos_ = 0;
    end_ = file_.Read(buffer_.data(), buffer_.size());
    consumed_ += end_;
    if (end_ > 0)
        return true;
    // A short read of a disk file is the end only when no error came with it.
    if (auto* disk = dynamic_cast<CDiskFile*>(&file_); disk && disk->LastError() != 0)
        state_ = stateError;
    return false;
}

bool CLineReader::ReadLine(std::string& line) {
    line.clear();
    if (!pushedBack_.empty()) {
        line = std::move(pushedBack_.front());
        pushedBack_.pop_front();
        return true;
    }
    if (state_ != stateNone)
        return false;
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            if (state_ == stateError)
                return false;
            if (!line.empty())
                return true;
            state_ = stateEnd;
            return false;
        }
        // The run of ordinary bytes up to the next LF, CR or NUL is taken at once.
        const char* start = buffer_.data() + pos_;
        const char* stop = buffer_.data() + end_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', stop - start));
        const char* p = lf ? lf : stop;
        for (char special : {'\r', '\0'})
            if (const void* s = std::memchr(start, special, p - start))
                p = static_cast<const char*>(s);
        line.append(start, p);
        pos_ += p - start;
        if (p == stop)
            continue;
        const char c = *p;
        ++pos_;
        if (c == '\n')
            return true;
        if (c == '\0') {
            state_ = stateInvalid;
            return false;
        }
        // CR: only CR LF ends a line.
        if (pos_ == end_ && !Fill()) {
            if (state_ != stateError)
                state_ = stateInvalid;
            return false;
        }
        if (buffer_[pos_] != '\n') {
            state_ = stateInvalid;
            return false;
        }
        ++pos_;
        return true;
    }
}

} // namespace zorvik
