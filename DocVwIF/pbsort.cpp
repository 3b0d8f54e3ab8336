// The column sort of a phonebook list.
#include "DocVwIF/pbsort.h"

#include "DocVwIF/zorvkdoc.h"

namespace zorvik {

// A negative count gives an empty table, for which OnColumnClick ignores every column.
CPBSortState::CPBSortState(int columns)
    : ascending_(static_cast<size_t>(columns > 0 ? columns : 0)) {
    Reset();
}

bool CPBSortState::IsAscending(int column) const {
    return column >= 0 && column < GetColumnCount() && ascending_[static_cast<size_t>(column)];
}

void CPBSortState::Reset() {
    for (size_t i = 0; i < ascending_.size(); ++i)
        ascending_[i] = i == 0;
    sortColumn_ = 0;
}

// From the start, a click on column 2 sorts it descending and a second click ascending; a click on
// column 0 then sorts ascending, because its stored direction was not flipped meanwhile.
void CPBSortState::OnColumnClick(CZorvikDoc& doc, int column) {
    if (column < 0 || column >= GetColumnCount())
        return;
    if (column == sortColumn_)
        ascending_[static_cast<size_t>(column)] = !ascending_[static_cast<size_t>(column)];
    else
        sortColumn_ = column;
    doc.SortEntries(column, ascending_[static_cast<size_t>(column)]);
}

} // namespace zorvik
