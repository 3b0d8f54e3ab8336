// The records of an imported text file: its encoding found from the bytes or named by the user
// (a UTF-16 file converted to UTF-8 in memory), its lines decoded into the phonebook's code page
// and split into fields, a quoted field going on over line ends. The import and the preview of
// the text file dialog read through it, so both see a file alike.
#pragma once

#include "ImportExport/encoding.h"
#include "ImportExport/linereader.h"
#include "ImportExport/splitter.h"
#include "Platform/framework/archive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// One record of the file: a line, or several when a quoted field runs over line ends.
struct TextRecord {
    uint32_t error = 0; // 0, or an error code of the line channel (textimport.h)
    uint32_t line = 0;  // the (first) source line
    size_t position = 0;
    SplitResult split;
};

class CTextSource {
public:
    // FILE stays the caller's and must outlive this object. Without ENCODINGGIVEN the encoding
    // is found from the whole file; GREEK picks CP1253 as the target code page.
    CTextSource(CFile& file, bool encodingGiven, TextEncoding encoding, bool greek, char separator);
    ~CTextSource();
    CTextSource(const CTextSource&) = delete;
    CTextSource& operator=(const CTextSource&) = delete;

    // The next record's fields into FIELDS (emptied on a split error), views that hold until
    // the next call.
    TextRecord Read(std::vector<std::string_view>& fields);
    // The same with copies of the fields.
    TextRecord Read(std::vector<std::string>& fields);

    // The encoding read, as the log names it ("UTF-8 (BOM)", "CP1252", ...).
    std::string EncodingText() const;
    // The bytes of the text (after a UTF-16 conversion) and those taken so far.
    uint64_t Length() const;
    uint64_t Consumed() const;

private:
    class CRecords;

    DetectedEncoding detected_;
    bool greek_;
    CMemFile utf16_;
    CFile* source_;
    std::unique_ptr<CRecords> records_;
};

} // namespace zorvik
