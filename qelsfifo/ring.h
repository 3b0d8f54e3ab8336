// The ring arithmetic of a FIFO block: where a message goes, how the offsets move when it is
// published and removed, where the reader wraps, free space, growth, and the check that the
// header and the chain of messages add up. Works on the bytes of a block alone (no locks, no
// kernel objects); the callers hold the FIFO's lock. The hot steps are inline.
#ifndef QELSFIFO_RING_H
#define QELSFIFO_RING_H

#include "qelsfifo/header.h"

#include <cstdint>

namespace qelsfifo {

// Writes a new header: no locks, no messages, both ticks NOW, open count 0.
void InitHeader(Block& b, uint32_t mode, uint32_t capacity, uint32_t maxLength, uint32_t now);

// Whether the block is set up (the marker stands in the header).
inline bool BlockValid(const Block& b) {
    return b.base != nullptr && b.Get(kOffMarker) == kMarker;
}

// Whether the header describes a FIFO that fits its block: marker, capacity, maximum length,
// prefix width, and offsets and count within the capacity.
bool HeaderSane(const Block& b);

// Walks the held messages; true when they run from the read offset to the write offset (wrapping
// once at the end-of-data mark) with lengths of 1 to the maximum. Needs a sane header.
bool MessagesConsistent(const Block& b);

// Both checks: what every operation leaves behind.
inline bool RingIntact(const Block& b) {
    return HeaderSane(b) && MessagesConsistent(b);
}

enum class RepairResult {
    Intact,       // nothing to do
    Emptied,      // messages dropped, locks ended, prefix width set again
    Unrepairable, // marker, capacity or maximum length do not fit the block
};
// Makes a ring that does not add up usable again by emptying it.
RepairResult RepairRing(Block& b);

// Where a slot of NEED bytes goes; false when the FIFO is full. A message may fill the free gap
// exactly; an empty FIFO places at offset 0.
inline bool Place(const Block& b, uint32_t need, uint32_t& at) {
    const uint32_t cap = b.Get(kOffCapacity), w = b.Get(kOffWrite), r = b.Get(kOffRead);
    if (w == r) {
        if (b.Get(kOffCount) != 0)
            return false;
        if (need > cap)
            return false;
        at = 0;
        return true;
    }
    if (w > r) {
        if (cap - w >= need) {
            at = w;
            return true;
        }
        if (r >= need) {
            at = 0;
            return true;
        }
        return false;
    }
    if (r - w >= need) {
        at = w;
        return true;
    }
    return false;
}

// Counts a message of LEN bytes placed at AT and moves the write offset and end-of-data mark
// behind it (the prefix is written separately). True when the FIFO was empty before.
inline bool AppendSlot(Block& b, uint32_t at, uint32_t len) {
    const uint32_t width = b.Get(kOffWidth);
    const bool wasEmpty = b.Get(kOffCount) == 0;
    if (wasEmpty) {
        b.Put(kOffRead, at);
        b.Put(kOffEnd, at);
    }
    b.Put(kOffCount, b.Get(kOffCount) + 1);
    const uint32_t write = at + width + len;
    b.Put(kOffWrite, write);
    if (write > b.Get(kOffEnd))
        b.Put(kOffEnd, write);
    return wasEmpty;
}

enum class OldestResult { Ok, Empty, ReadLocked, Damaged };

// The oldest message: its slot offset AT and length LEN. A reader at the end-of-data mark wraps
// to offset 0 first (also when only peeking).
inline OldestResult FindOldest(Block& b, uint32_t& at, uint32_t& len) {
    if (b.Get(kOffCount) == 0)
        return OldestResult::Empty;
    if (b.Get(kOffReadLock) != kNoLock)
        return OldestResult::ReadLocked;
    if (b.Get(kOffRead) == b.Get(kOffEnd)) {
        b.Put(kOffRead, 0);
        b.Put(kOffEnd, b.Get(kOffWrite));
    }
    const uint32_t width = b.Get(kOffWidth), cap = b.Get(kOffCapacity);
    at = b.Get(kOffRead);
    if (uint64_t(at) + width > cap)
        return OldestResult::Damaged;
    len = b.SlotLength(at, width);
    if (len == 0 || uint64_t(at) + width + len > cap)
        return OldestResult::Damaged;
    return OldestResult::Ok;
}

// Drops the oldest message (at AT, LEN bytes); the number of messages left.
inline uint32_t RemoveSlot(Block& b, uint32_t at, uint32_t len) {
    b.Put(kOffRead, at + b.Get(kOffWidth) + len);
    const uint32_t count = b.Get(kOffCount) - 1;
    b.Put(kOffCount, count);
    return count;
}

// Drops every message: count, offsets and end-of-data mark become 0.
inline void ClearRing(Block& b) {
    b.Put(kOffCount, 0);
    b.Put(kOffWrite, 0);
    b.Put(kOffRead, 0);
    b.Put(kOffEnd, 0);
}

// Free bytes (not whole slots): the capacity when empty, else the gaps around the messages.
inline uint32_t FreeSize(const Block& b) {
    const uint32_t cap = b.Get(kOffCapacity), w = b.Get(kOffWrite), r = b.Get(kOffRead);
    if (b.Get(kOffCount) == 0)
        return cap;
    if (r < w)
        return cap - w + r;
    return r - w;
}

// Enlarges a heap block by 4 x the maximum length + 16 (realloc); a wrapped upper segment moves
// up with the growth. False when the new size does not fit 32 bits or memory runs out.
bool Grow(Block& b);

} // namespace qelsfifo

#endif
