#include "ImportExport/olderlines.h"

#include "Common/scramble.h"
#include "DocVwIF/zorvkdoc.h"

namespace zorvik {
namespace {

constexpr size_t kTextMax = kOlderTextArea - 1; // 39
constexpr size_t kUnusedLineMin = 14;

// The lines of a line-form file, counted from 1.
class CLineReader {
public:
    explicit CLineReader(COlderFile& file) : file_(file) {}

    enum Status { kLine, kEnd, kTooLong };
    // The next line into LINE: kEnd when the file ended before the line had a byte other than a
    // line feed, kTooLong for a line of more than 128 bytes.
    Status Next(std::string& line) {
        line.clear();
        ++number_;
        bool any = false;
        for (int c; (c = file_.Get()) >= 0;) {
            const char ch = static_cast<char>(SwapBitPairs(static_cast<uint8_t>(c)));
            if (ch == '\n')
                continue;
            if (ch == '\r')
                return kLine;
            any = true;
            if (line.size() == kOlderLineMax)
                return kTooLong;
            line.push_back(ch);
        }
        return any ? kLine : kEnd;
    }
    uint32_t Number() const { return number_; }

private:
    COlderFile& file_;
    uint32_t number_ = 0;
};

class CLineParser {
public:
    CLineParser(CZorvikDoc& doc, COlderFile& file, CImportLog& log)
        : doc_(doc), lines_(file), log_(log) {}

    void Run() {
        std::string line;
        CLineReader::Status status;
        // Class groups; the first other line is the first line of the entries.
        while ((status = lines_.Next(line)) == CLineReader::kLine && line == kOlderClassMarker) {
            std::string letter, name;
            if (!Take(letter, 1, 1) || !COlderClassTable::IsClassLetter(letter[0]) ||
                !Take(name, 0, kOlderClassNameMax))
                return Fail();
            classes_.SetName(letter[0], name);
        }
        for (;; status = lines_.Next(line)) {
            if (status == CLineReader::kEnd ||
                (status == CLineReader::kLine && (line.empty() || line == kOlderEndMarker)))
                break;
            if (status == CLineReader::kTooLong || line != kOlderEntryMarker || !Entry())
                return Fail();
            if (full_)
                break;
        }
        doc_.SetModifiedFlag(true);
        SucceedOlderImport(log_);
    }

private:
    // The next line into LINE when it has MIN to MAX bytes.
    bool Take(std::string& line, size_t min, size_t max) {
        return lines_.Next(line) == CLineReader::kLine && line.size() >= min && line.size() <= max;
    }

    // The six lines after an entry marker; false when they do not form a group.
    bool Entry() {
        std::string name, number, letter, first, second, unused;
        const uint32_t nameLine = lines_.Number() + 1;
        if (!Take(name, 0, kTextMax) || !Take(number, 0, kTextMax) || !Take(letter, 0, 1) ||
            (!letter.empty() && !COlderClassTable::IsClassLetter(letter[0])) ||
            !Take(first, 0, kTextMax) || !Take(second, 0, kTextMax))
            return false;
        // The last line is not used; the file may end in its place.
        const CLineReader::Status last = lines_.Next(unused);
        if (last == CLineReader::kTooLong ||
            (last == CLineReader::kLine && !unused.empty() &&
             (unused.size() < kUnusedLineMin || unused.size() > kTextMax)))
            return false;
        COlderRecord record;
        record.SetName(name);
        record.SetNumber(number);
        record.SetClassLetter(letter.empty() ? kOlderNoClass : letter[0]);
        record.SetFirstText(first);
        record.SetSecondText(second);
        full_ = !AddOlderRecordLogged(doc_, record, classes_, log_, nameLine);
        return true;
    }

    void Fail() { FailOlderImport(log_, kMsgOlderReadFailed, lines_.Number()); }

    CZorvikDoc& doc_;
    CLineReader lines_;
    CImportLog& log_;
    COlderClassTable classes_;
    // The phonebook took no more: the rest of the file is not read.
    bool full_ = false;
};

void ReadLines(CZorvikDoc& doc, COlderFile& file, CImportLog& log) {
    CLineParser(doc, file, log).Run();
}

} // namespace

uint16_t ReadOlderLines(CZorvikDoc& doc, const std::string& path, CImportLog& log) {
    return ReadOlderFile(doc, path, ReadLines, log);
}

bool ImportOlderLines(CZorvikDoc& doc, const std::string& path) {
    return ImportOlderFile(doc, path, ReadLines);
}

} // namespace zorvik
