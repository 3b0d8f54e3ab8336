// The column sort of a phonebook list: one direction per column, the column of the last sort, and
// what a click on a column header does to the document's entry order.
#pragma once

#include <vector>

namespace zorvik {

class CZorvikDoc;

class CPBSortState {
public:
    // COLUMNS columns, one per field in field order: the name ascending, every other descending.
    explicit CPBSortState(int columns);

    int GetColumnCount() const { return static_cast<int>(ascending_.size()); }
    // The column of the last sort (0 at the start and after a reset).
    int GetSortColumn() const { return sortColumn_; }
    // The direction the next sort of COLUMN uses (or the last one used, for the sort column).
    bool IsAscending(int column) const;

    // Back to the initial directions and column 0.
    void Reset();
    // A click on the header of COLUMN: the sort column's direction flips, another column becomes
    // the sort column with its stored direction; then DOC's entries are sorted by that column.
    // An unknown column does nothing.
    void OnColumnClick(CZorvikDoc& doc, int column);

private:
    std::vector<bool> ascending_;
    int sortColumn_ = 0;
};

} // namespace zorvik
