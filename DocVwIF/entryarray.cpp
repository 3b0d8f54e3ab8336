/*
 * Adds, removes and sorts the entries a phonebook owns; indexes are not checked, so callers must
 * pass valid ones.
 */
#include "DocVwIF/entryarray.h"

namespace zorvik {

int CEntryArray::Add(std::unique_ptr<CPBEntry> entry) {
    items_.push_back(std::move(entry));
    return GetSize() - 1;
}

void CEntryArray::InsertAt(int at, std::unique_ptr<CPBEntry> entry) {
    // AT may range from 0 to GetSize(); the latter appends.
    items_.insert(items_.begin() + at, std::move(entry));
}

void CEntryArray::RemoveAt(int i) {
    items_.erase(items_.begin() + i);
}

void CEntryArray::SortByName(bool ascending) {
    if (GetSize() < 2)
        return;
    Sort(
        0, GetSize() - 1, [](const CPBEntry& a, const CPBEntry& b) { return a.CompareForSort(b); },
        ascending);
}

} // namespace zorvik
