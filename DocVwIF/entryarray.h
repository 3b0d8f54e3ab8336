// The entry array of a phonebook document: owned entries with the quicksort the views and the
// documents use.
#pragma once

#include "Entries/pbentry.h"

#include <memory>
#include <utility>
#include <vector>

namespace zorvik {

class CEntryArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    CPBEntry* GetAt(int i) const { return items_[static_cast<size_t>(i)].get(); }
    CPBEntry* operator[](int i) const { return GetAt(i); }

    // Takes ownership of ENTRY: appended, or inserted before index AT.
    int Add(std::unique_ptr<CPBEntry> entry);
    void InsertAt(int at, std::unique_ptr<CPBEntry> entry);
    // Deletes the entry at I and removes its slot.
    void RemoveAt(int i);
    void Swap(int i, int j) {
        std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
    }
    void DeleteAll() { items_.clear(); }
    // Room for COUNT entries in all, so that adding up to that many moves no slot.
    void Reserve(int count) {
        if (count > 0)
            items_.reserve(static_cast<size_t>(count));
    }

    // Quicksort of the range [FIRST, LAST] with CMP(a, b) (<0, 0, >0) in the given direction.
    // The order of entries that compare equal is not kept. An empty or one-element range (as
    // from a sort over an empty array) is left alone.
    template <class Cmp> void Sort(int first, int last, Cmp cmp, bool ascending);
    // Sort over the whole array with the entries' own name comparison.
    void SortByName(bool ascending);
    // Index of the first element E for which CMP(ENTRY, E) is 0, or -1.
    template <class Cmp> int Find(const CPBEntry& entry, Cmp cmp) const;

private:
    std::vector<std::unique_ptr<CPBEntry>> items_;
};

template <class Cmp> void CEntryArray::Sort(int first, int last, Cmp cmp, bool ascending) {
    if (first >= last)
        return;
    const int d = ascending ? 1 : -1;
    // The sign of a comparison, so that the direction never overflows.
    auto dir = [&](const CPBEntry* a, const CPBEntry* b) {
        int c = cmp(*a, *b);
        return d * ((c > 0) - (c < 0));
    };
    for (;;) {
        const CPBEntry* pivot = GetAt((first + last) / 2);
        int i = first, j = last;
        do {
            while (dir(GetAt(i), pivot) < 0)
                ++i;
            while (dir(pivot, GetAt(j)) < 0)
                --j;
            if (i <= j) {
                Swap(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (first < j)
            Sort(first, j, cmp, ascending);
        if (i < last)
            first = i;
        else
            break;
    }
}

template <class Cmp> int CEntryArray::Find(const CPBEntry& entry, Cmp cmp) const {
    for (int i = 0; i < GetSize(); ++i)
        if (cmp(entry, *GetAt(i)) == 0)
            return i;
    return -1;
}

} // namespace zorvik
