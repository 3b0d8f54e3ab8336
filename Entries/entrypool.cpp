#include "Entries/entrypool.h"

#include <atomic>
#include <new>

// Under AddressSanitizer the pool stands aside.
#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_ENTRY_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_ENTRY_POOL 0
#endif
#endif
#ifndef ZORVIK_ENTRY_POOL
#define ZORVIK_ENTRY_POOL 1
#endif

namespace zorvik {
namespace {

struct Slot {
    Slot* next;
};

// The slots of one size: the shared list of slots given back, and the blocks they come from.
class CSlotPool {
public:
    explicit constexpr CSlotPool(size_t slotSize) : slotSize_(slotSize) {}

    // The whole shared list (null when it is empty).
    Slot* TakeShared() { return shared_.exchange(nullptr, std::memory_order_acquire); }
    // Puts the linked slots FIRST to LAST onto the shared list.
    void GiveBack(Slot* first, Slot* last) {
        Slot* head = shared_.load(std::memory_order_relaxed);
        do {
            last->next = head;
        } while (!shared_.compare_exchange_weak(head, first, std::memory_order_release,
                                                std::memory_order_relaxed));
    }
    // The slots of a new block, linked.
    Slot* NewBlock() {
        const size_t count = kBlockBytes / slotSize_;
        char* block = static_cast<char*>(::operator new(kBlockBytes));
        for (size_t i = 0; i < count; ++i)
            reinterpret_cast<Slot*>(block + i * slotSize_)->next =
                i + 1 < count ? reinterpret_cast<Slot*>(block + (i + 1) * slotSize_) : nullptr;
        made_.fetch_add(count, std::memory_order_relaxed);
        return reinterpret_cast<Slot*>(block);
    }
    size_t Made() const { return made_.load(std::memory_order_relaxed); }

private:
    static constexpr size_t kBlockBytes = 64 * 1024;

    const size_t slotSize_;
    std::atomic<Slot*> shared_{nullptr};
    std::atomic<size_t> made_{0};
};

// Room for a Brisca entry (152 bytes) and for a Lumetra entry (240 bytes); multiples of 16 keep
// every slot aligned as operator new aligns.
constexpr size_t kSlotSizes[] = {160, 256};
constexpr int kPools = 2;
constinit CSlotPool g_pools[kPools] = {CSlotPool(kSlotSizes[0]), CSlotPool(kSlotSizes[1])};

int PoolOf(size_t size) {
    for (int p = 0; p < kPools; ++p)
        if (size <= kSlotSizes[p])
            return p;
    return -1;
}

#if ZORVIK_ENTRY_POOL
// A thread's own slots of each pool, given back to the shared lists when the thread ends.
struct CLocalSlots {
    Slot* head[kPools] = {};
    ~CLocalSlots() {
        for (int p = 0; p < kPools; ++p) {
            if (!head[p])
                continue;
            Slot* last = head[p];
            while (last->next)
                last = last->next;
            g_pools[p].GiveBack(head[p], last);
        }
    }
};
thread_local CLocalSlots t_local;
#endif

} // namespace

void* AllocateEntryStorage(size_t size) {
#if ZORVIK_ENTRY_POOL
    if (const int p = PoolOf(size); p >= 0) {
        Slot*& head = t_local.head[p];
        if (!head)
            head = g_pools[p].TakeShared();
        if (!head)
            head = g_pools[p].NewBlock();
        Slot* s = head;
        head = s->next;
        return s;
    }
#endif
    return ::operator new(size);
}

void FreeEntryStorage(void* storage, [[maybe_unused]] size_t size) noexcept {
    if (!storage)
        return;
#if ZORVIK_ENTRY_POOL
    if (const int p = PoolOf(size); p >= 0) {
        Slot* s = static_cast<Slot*>(storage);
        g_pools[p].GiveBack(s, s);
        return;
    }
#endif
    ::operator delete(storage);
}

size_t EntrySlotsMade(size_t size) {
    const int p = PoolOf(size);
    return p >= 0 ? g_pools[p].Made() : 0;
}

} // namespace zorvik
