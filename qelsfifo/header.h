// The FIFO block: a 100-byte header of 32-bit little-endian words followed by the data area, and
// the length prefix of each message slot. Shared FIFOs keep the block in named shared memory
// seen by several processes, so the layout is fixed; it is written and read byte by byte.
//
// Header (offset, size, meaning):
//    0  4  capacity: current size of the data area in bytes
//    4  4  mode bits (QELSFIFO_MODE_...)
//    8  4  signal word 1: message target, thread id or APC routine (low half)
//   12  4  signal word 2: message number, or the APC's thread handle (low half)
//   16  4  signal word 3: wParam, or the APC argument (low half)
//   20  4  signal word 4: lParam (not used in APC mode) (low half)
//   24  4  initialisation marker, 100 once the header is set up
//   28  4  maximum message length in bytes
//   32  4  width of the length prefix: 1, 2 or 4
//   36  4  number of messages held
//   40  4  write offset: end of the most recently written message
//   44  4  read offset: start of the oldest message
//   48  4  end-of-data mark: end of the valid data in the segment being read
//   52  4  read-lock offset; all ones when no read lock is held
//   56  4  length of the read-locked message
//   60  4  write-lock offset; all ones when no write lock is held
//   64  4  length reserved by the write lock
//   68  4  tick of the last removal
//   72  4  tick of the last write
//   76  4  open count: handles open on this FIFO over all processes
//   80  4  capacity at creation
//   84 16  high halves of signal words 1-4 (private FIFOs of 64-bit processes; else zero)
//
// Message slot at a data-area offset (offset, size, meaning):
//    0  w  message length - 1, little-endian (w = the prefix width above)
//    w  L  the L message bytes (1 to the maximum length)
// A slot always lies whole inside the data area.
//
// No C++ structure lives in shared memory: the header is bytes, so its layout does not depend on
// the compiler.
#ifndef QELSFIFO_HEADER_H
#define QELSFIFO_HEADER_H

#include <cstddef>
#include <cstdint>

namespace qelsfifo {

inline constexpr uint32_t kHeaderSize = 100;
inline constexpr uint32_t kMarker = 100;
inline constexpr uint32_t kNoLock = 0xFFFFFFFFu;
inline constexpr uint32_t kMinCapacity = 16;

// Header offsets.
enum : uint32_t {
    kOffCapacity = 0,
    kOffMode = 4,
    kOffSignal1 = 8, // signal words 1-4 at 8, 12, 16, 20
    kOffMarker = 24,
    kOffMaxLength = 28,
    kOffWidth = 32,
    kOffCount = 36,
    kOffWrite = 40,
    kOffRead = 44,
    kOffEnd = 48,
    kOffReadLock = 52,
    kOffReadLockLength = 56,
    kOffWriteLock = 60,
    kOffWriteLockLength = 64,
    kOffTickRead = 68,
    kOffTickWrite = 72,
    kOffOpenCount = 76,
    kOffCapacityAtCreation = 80,
    kOffSignalHigh1 = 84, // high halves of signal words 1-4 at 84, 88, 92, 96
};
inline constexpr uint32_t kSignalWords = 4;
static_assert(kOffSignal1 + 4 * kSignalWords == kOffMarker, "signal words end at the marker");
static_assert(kOffSignalHigh1 + 4 * kSignalWords == kHeaderSize, "the header is 100 bytes");

inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The width of the length prefix for messages of up to MAX_LENGTH bytes.
inline uint32_t WidthFor(uint32_t maxLength) {
    return maxLength <= 256 ? 1 : maxLength <= 65536 ? 2 : 4;
}

// A FIFO block: BASE points to the header, SIZE is the number of bytes that may be touched (the
// header and the data area; a joined shared block may be larger than its header says).
struct Block {
    uint8_t* base = nullptr;
    size_t size = 0;

    uint32_t Get(uint32_t off) const { return Get32(base + off); }
    void Put(uint32_t off, uint32_t v) { Put32(base + off, v); }
    // A time stamp changes once a millisecond at most: unchanged, its cache line is not written.
    void PutTick(uint32_t off, uint32_t tick) {
        if (Get(off) != tick)
            Put(off, tick);
    }
    uint8_t* Data() const { return base + kHeaderSize; }

    // The length of the message whose slot starts at data offset AT (prefix value + 1; 0 when
    // the prefix holds all ones in a width of 4).
    uint32_t SlotLength(uint32_t at, uint32_t width) const {
        uint32_t prefix = 0;
        for (uint32_t b = 0; b < width; ++b)
            prefix |= uint32_t(Data()[at + b]) << (8 * b);
        return prefix + 1;
    }
    void SetSlotLength(uint32_t at, uint32_t width, uint32_t len) {
        const uint32_t prefix = len - 1;
        for (uint32_t b = 0; b < width; ++b)
            Data()[at + b] = uint8_t(prefix >> (8 * b));
    }
};

} // namespace qelsfifo

#endif
