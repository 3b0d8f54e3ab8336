#include "ImportExport/textsource.h"

#include "ImportExport/textimport.h"

namespace zorvik {

// The records: each line read (in the reader's buffer where it can be), converted into a buffer
// of the run where its encoding asks for it, and split into views of the line (a field with a
// doubled quote built once in a scratch buffer), the buffers kept from line to line.
class CTextSource::CRecords {
public:
    CRecords(CFile& file, TextEncoding encoding, bool greek, char separator)
        : reader_(file), decoder_(encoding, greek), separator_(separator) {}

    TextRecord Read(std::vector<std::string_view>& fields) {
        TextRecord r;
        fields.clear();
        std::span<char> raw;
        if (!reader_.ReadLine(raw)) {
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
        std::string_view line(raw.data(), raw.size());
        if (!decoder_.PassThrough()) {
            if (converted_.size() < raw.size())
                converted_.resize(raw.size());
            line = std::string_view(converted_.data(),
                                    decoder_.ConvertTo(raw.data(), raw.size(), converted_.data()));
        }
        if (line.empty()) {
            r.error = kErrEmptyLine;
            return r;
        }
        r.split = SplitLine(line, separator_, fields, scratch_);
        if (r.split.count == kSplitUnterminated)
            Continue(line, fields, r);
        if (r.split.count < 0) {
            r.error = kErrSplit;
            r.position = r.split.position;
            fields.clear();
        }
        return r;
    }

    uint64_t Consumed() const { return reader_.Consumed(); }

private:
    // A quoted field open at the line end goes on in the next lines, their line breaks read
    // as spaces. When no later line closes it, those lines are read again as lines of their own.
    // FIRST, the converted first line, holds only until the next line is read.
    void Continue(std::string_view first, std::vector<std::string_view>& fields, TextRecord& r) {
        std::vector<std::string> taken;
        std::span<char> raw;
        joined_ = first;
        while (static_cast<int>(taken.size()) < kMaxContinuationLines && reader_.ReadLine(raw)) {
            taken.emplace_back(raw.data(), raw.size());
            joined_ += ' ';
            joined_.append(raw.data(), decoder_.Convert(raw.data(), raw.size()));
            SplitResult s = SplitLine(joined_, separator_, fields, scratch_);
            if (s.count == kSplitUnterminated)
                continue;
            lines_ += static_cast<uint32_t>(taken.size());
            r.split = s;
            // A position past the first line would point into another line.
            r.split.position = 0;
            return;
        }
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            reader_.PushBack(std::move(*it));
    }

    CLineReader reader_;
    CLineDecoder decoder_;
    char separator_;
    uint32_t lines_ = 0;
    // The converted line (its room only grows).
    std::string converted_;
    std::string scratch_;
    std::string joined_;
};

CTextSource::CTextSource(CFile& file, bool encodingGiven, TextEncoding encoding, bool greek,
                         char separator)
    : greek_(greek), source_(&file) {
    if (encodingGiven) {
        detected_.encoding = encoding;
        detected_.bomLength = ByteOrderMarkLength(file, encoding);
    } else {
        detected_ = DetectEncoding(file);
    }
    if (detected_.encoding == TextEncoding::utf16le ||
        detected_.encoding == TextEncoding::utf16be) {
        utf16_ = CMemFile(Utf16FileToUtf8(file, detected_.bomLength,
                                          detected_.encoding == TextEncoding::utf16be));
        source_ = &utf16_;
    } else {
        file.Seek(detected_.bomLength);
    }
    records_ = std::make_unique<CRecords>(*source_, detected_.encoding, greek, separator);
}

CTextSource::~CTextSource() = default;

TextRecord CTextSource::Read(std::vector<std::string_view>& fields) {
    return records_->Read(fields);
}

TextRecord CTextSource::Read(std::vector<std::string>& fields) {
    std::vector<std::string_view> views;
    const TextRecord r = records_->Read(views);
    fields.assign(views.begin(), views.end());
    return r;
}

std::string CTextSource::EncodingText() const {
    std::string name = EncodingName(detected_.encoding, greek_);
    if (detected_.bomLength)
        name += " (BOM)";
    return name;
}

uint64_t CTextSource::Length() const {
    return source_->GetLength();
}

uint64_t CTextSource::Consumed() const {
    return records_->Consumed();
}

} // namespace zorvik
