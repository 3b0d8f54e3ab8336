#include "Entries/briscaentry.h"
#include "Entries/entrypool.h"
#include "Entries/lumetraentry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

// Storage made for the entries of one phonebook serves the next one: a second round of the
// same entries makes no new slots, whichever thread gave them back; and the slots a thread
// holds go back when it ends.
TEST(EntryPool, SlotsOfFreedEntriesServeTheNextOnesAcrossThreads) {
    const size_t brisca = sizeof(CBriscaEntry);
    if (EntrySlotsMade(brisca) == 0) {
        // The first entry makes the pool's first block, unless the pool stands aside.
        delete new CBriscaEntry;
        if (EntrySlotsMade(brisca) == 0)
            GTEST_SKIP() << "every entry is its own allocation in this build";
    }
    std::vector<std::unique_ptr<CPBEntry>> entries;
    std::thread maker([&] {
        for (int i = 0; i < 2000; ++i)
            entries.push_back(std::make_unique<CBriscaEntry>());
    });
    maker.join();
    const size_t made = EntrySlotsMade(brisca);
    std::set<const CPBEntry*> first;
    for (const auto& e : entries)
        first.insert(e.get());
    EXPECT_EQ(first.size(), entries.size());
    entries.clear();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2000; ++i)
            entries.push_back(std::make_unique<CBriscaEntry>());
        EXPECT_EQ(EntrySlotsMade(brisca), made);
        entries.clear();
    }
    // Each size has its slots: a Lumetra entry is not put into a Brisca slot.
    auto lumetra = std::make_unique<CLumetraEntry>();
    EXPECT_EQ(first.count(lumetra.get()), 0u);
    EXPECT_GT(EntrySlotsMade(sizeof(CLumetraEntry)), 0u);
    // Other sizes are not pooled.
    EXPECT_EQ(EntrySlotsMade(4096), 0u);
    void* large = AllocateEntryStorage(4096);
    FreeEntryStorage(large, 4096);
}

} // namespace
} // namespace zorvik
