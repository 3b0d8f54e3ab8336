// Which columns of an imported text file fill which fields of an entry: none (column p fills
// field p), automatic (the column titles of the file's first line are recognised, as address
// books and spreadsheets write them in English and German) or a list of positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class CPBEntry;

enum class ColumnMapMode : uint8_t { none = 0, automatic = 1, positions = 2 };

// The column map as the configuration keeps it.
struct CColumnMapSetting {
    ColumnMapMode mode = ColumnMapMode::none;
    // Positions: per entry field, the 0-based file column that fills it, -1 for none.
    std::vector<int> positions;

    bool operator==(const CColumnMapSetting&) const = default;
    // "none", "auto" or a list such as "3,1,-,5" (1-based columns for the fields in their order,
    // "-" for none); false for anything else.
    static bool Parse(std::string_view text, CColumnMapSetting& out);
    std::string Text() const;
};

// What a recognised column title holds.
enum class HeaderRole {
    none,
    name,
    given,
    middle,
    family,
    phone,
    company,
    email,
    note,
    jobTitle,
};

// The role of a column title (compared without case and surrounding blanks; CP1252 text).
HeaderRole RecognizeHeader(std::string_view title);

// The map of one file's columns onto the fields of an entry family.
class CColumnMap {
public:
    // Column p fills field p, for COLUMNS columns.
    static CColumnMap Identity(int columns);
    // From a list of positions (per field, a 0-based column or -1).
    static CColumnMap FromPositions(const std::vector<int>& positions, int fieldCount);
    // From the titles of a file's first line for a family of FIELDCOUNT fields whose fields
    // 1 to NUMBERCOUNT are numbers. False when no column holds the names.
    static bool FromHeader(const std::vector<std::string>& titles, int fieldCount, int numberCount,
                           CColumnMap& map);

    // Fills ENTRY's fields from FIELDS: a field from several columns takes their non-empty
    // texts joined by a space; the number fields that no column fills take the non-empty texts
    // of the phone columns in order.
    void Apply(const std::vector<std::string_view>& fields, CPBEntry& entry) const;
    void Apply(const std::vector<std::string>& fields, CPBEntry& entry) const;
    // Per field F below COUNT, the one column that fills it, or -1 when none does, into COLUMNS;
    // false when a field joins several columns or the phone columns fill numbers, where only
    // Apply fills an entry.
    bool SingleColumns(int count, int* columns) const;

    // The number of fields a line should have; 0 when it is not checked.
    int ExpectedColumns() const { return expected_; }
    void SetExpectedColumns(int columns) { expected_ = columns; }
    // Per entry field, the columns that fill it.
    const std::vector<std::vector<int>>& FieldColumns() const { return fieldColumns_; }
    // The phone columns and the number fields they fill.
    const std::vector<int>& PhoneColumns() const { return phoneColumns_; }
    const std::vector<int>& NumberFields() const { return numberFields_; }

private:
    std::vector<std::vector<int>> fieldColumns_;
    std::vector<int> phoneColumns_;
    std::vector<int> numberFields_;
    int expected_ = 0;
};

} // namespace zorvik
