// The ring arithmetic that is not on the hot path: a new header, the header and message-chain
// checks (joining, repair after an abandoned mutex, the debug check after each operation), the
// repair itself and growth of a heap block.
#include "qelsfifo/ring.h"

#include <cstdlib>
#include <cstring>

namespace qelsfifo {

void InitHeader(Block& b, uint32_t mode, uint32_t capacity, uint32_t maxLength, uint32_t now) {
    b.Put(kOffReadLock, kNoLock);
    b.Put(kOffWriteLock, kNoLock);
    b.Put(kOffCapacity, capacity);
    b.Put(kOffCapacityAtCreation, capacity);
    b.Put(kOffMode, mode);
    b.Put(kOffMaxLength, maxLength);
    b.Put(kOffMarker, kMarker);
    b.Put(kOffWidth, WidthFor(maxLength));
    b.Put(kOffTickRead, now);
    b.Put(kOffTickWrite, now);
    b.Put(kOffOpenCount, 0);
}

// Marker, capacity and maximum length fit the block: the fields a repair cannot rebuild.
static bool FrameFits(const Block& b) {
    const uint32_t cap = b.Get(kOffCapacity), max = b.Get(kOffMaxLength);
    return b.Get(kOffMarker) == kMarker && size_t(cap) + kHeaderSize <= b.size && max != 0 &&
           uint64_t(max) + 4 <= cap;
}

bool HeaderSane(const Block& b) {
    const uint32_t cap = b.Get(kOffCapacity);
    if (!FrameFits(b) || cap < kMinCapacity || b.Get(kOffWidth) != WidthFor(b.Get(kOffMaxLength)))
        return false;
    const uint32_t w = b.Get(kOffWrite), r = b.Get(kOffRead), e = b.Get(kOffEnd);
    return w <= cap && r <= cap && e <= cap && b.Get(kOffCount) <= cap;
}

bool MessagesConsistent(const Block& b) {
    const uint32_t cap = b.Get(kOffCapacity), max = b.Get(kOffMaxLength);
    const uint32_t width = b.Get(kOffWidth), count = b.Get(kOffCount);
    const uint32_t read = b.Get(kOffRead), write = b.Get(kOffWrite);
    uint32_t pos = read, end = b.Get(kOffEnd);
    bool wrapped = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos == end) { // the reader wraps once, to the messages before the read offset
            if (wrapped || write > read)
                return false;
            wrapped = true;
            pos = 0;
            end = write;
        }
        if (uint64_t(pos) + width > end)
            return false;
        const uint32_t len = b.SlotLength(pos, width);
        if (len > max || uint64_t(pos) + width + len > end || end > cap)
            return false;
        pos += width + len;
    }
    return count == 0 || pos == write;
}

RepairResult RepairRing(Block& b) {
    if (RingIntact(b))
        return RepairResult::Intact;
    if (!FrameFits(b))
        return RepairResult::Unrepairable; // operations refuse it as damaged
    b.Put(kOffWidth, WidthFor(b.Get(kOffMaxLength)));
    ClearRing(b);
    b.Put(kOffReadLock, kNoLock);
    b.Put(kOffWriteLock, kNoLock);
    return RepairResult::Emptied;
}

bool Grow(Block& b) {
    const uint32_t cap = b.Get(kOffCapacity), max = b.Get(kOffMaxLength);
    const uint64_t growth = uint64_t(max) * 4 + 16;
    const uint64_t newCap = cap + growth;
    if (newCap + kHeaderSize > 0xFFFFFFFFu)
        return false;
    auto* nb = static_cast<uint8_t*>(realloc(b.base, size_t(newCap) + kHeaderSize));
    if (nb == nullptr)
        return false;
    b.base = nb;
    b.size = size_t(newCap) + kHeaderSize;
    const uint32_t r = b.Get(kOffRead), w = b.Get(kOffWrite);
    if (b.Get(kOffCount) != 0 && r >= w) {
        memmove(b.Data() + r + growth, b.Data() + r, cap - r);
        b.Put(kOffRead, uint32_t(r + growth));
        b.Put(kOffEnd, uint32_t(b.Get(kOffEnd) + growth));
    }
    b.Put(kOffCapacity, uint32_t(newCap));
    return true;
}

} // namespace qelsfifo
