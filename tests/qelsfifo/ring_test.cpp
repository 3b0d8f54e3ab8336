// The ring arithmetic on its own (ring.cpp, no kernel layer): placement, the reader's wrap,
// prefixes, free size, growth, and the header and message-chain checks with their repair.
#include "qelsfifo/header.h"
#include "qelsfifo/ring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace qelsfifo;

// A heap block with a fresh header; messages are written and read as the library does.
class Ring {
public:
    Ring(uint32_t capacity, uint32_t maxLength) {
        b.size = size_t(capacity) + kHeaderSize;
        b.base = static_cast<uint8_t*>(calloc(b.size, 1));
        InitHeader(b, 0, capacity, maxLength, 1234);
    }
    ~Ring() { free(b.base); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // Places and publishes LEN bytes of C; the slot offset, or -1 when full.
    int64_t Write(uint32_t len, char c) {
        const uint32_t width = b.Get(kOffWidth);
        uint32_t at = 0;
        if (!Place(b, width + len, at))
            return -1;
        memset(b.Data() + at + width, c, len);
        AppendSlot(b, at, len);
        b.SetSlotLength(at, width, len);
        return at;
    }
    // Removes the oldest message; its bytes, or "<empty>" and the like.
    std::string Read() {
        uint32_t at = 0, len = 0;
        switch (FindOldest(b, at, len)) {
        case OldestResult::Ok:
            break;
        case OldestResult::Empty:
            return "<empty>";
        case OldestResult::ReadLocked:
            return "<locked>";
        case OldestResult::Damaged:
            return "<damaged>";
        }
        std::string m(reinterpret_cast<const char*>(b.Data() + at + b.Get(kOffWidth)), len);
        RemoveSlot(b, at, len);
        return m;
    }
    uint32_t Get(uint32_t off) const { return b.Get(off); }
    void SetOffsets(uint32_t write, uint32_t read, uint32_t count) {
        b.Put(kOffWrite, write);
        b.Put(kOffRead, read);
        b.Put(kOffCount, count);
    }

    Block b;
};

TEST(RingHeader, NewHeaderFields) {
    Ring r(64, 20);
    const uint32_t expected[][2] = {{kOffCapacity, 64},
                                    {kOffMarker, 100},
                                    {kOffMaxLength, 20},
                                    {kOffWidth, 1},
                                    {kOffCount, 0},
                                    {kOffReadLock, 0xFFFFFFFF},
                                    {kOffWriteLock, ~0u},
                                    {kOffTickRead, 1234},
                                    {kOffTickWrite, 1234},
                                    {kOffOpenCount, 0},
                                    {kOffCapacityAtCreation, 64}};
    for (const auto& e : expected)
        EXPECT_EQ(r.Get(e[0]), e[1]) << "offset " << e[0];
    // Little-endian words: the capacity's bytes.
    EXPECT_EQ(r.b.base[0], 64);
    EXPECT_EQ(r.b.base[1], 0);
    EXPECT_TRUE(BlockValid(r.b));
    EXPECT_TRUE(RingIntact(r.b));
}

struct PrefixCase {
    uint32_t maxLength;
    uint32_t width;
    uint32_t length;
    uint8_t bytes[4]; // the prefix as stored
};

class RingPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(RingPrefix, WidthAndStoredLength) {
    const PrefixCase c = GetParam();
    EXPECT_EQ(WidthFor(c.maxLength), c.width);
    Ring r(c.maxLength + 64, c.maxLength);
    ASSERT_EQ(r.Write(c.length, 'p'), 0);
    for (uint32_t i = 0; i < c.width; ++i)
        EXPECT_EQ(r.b.Data()[i], c.bytes[i]) << "prefix byte " << i;
    EXPECT_EQ(r.b.SlotLength(0, c.width), c.length);
    EXPECT_EQ(r.Get(kOffWrite), c.width + c.length);
    EXPECT_TRUE(RingIntact(r.b));
}

INSTANTIATE_TEST_SUITE_P(Table, RingPrefix,
                         ::testing::Values(PrefixCase{256, 1, 256, {0xFF}},
                                           PrefixCase{256, 1, 1, {0x00}},
                                           PrefixCase{257, 2, 257, {0x00, 0x01}},
                                           PrefixCase{65536, 2, 65536, {0xFF, 0xFF}},
                                           PrefixCase{65537, 4, 65537, {0x00, 0x00, 0x01, 0x00}}));

struct PlaceCase {
    uint32_t write, read, count, need;
    int64_t at; // -1: full
};

class RingPlace : public ::testing::TestWithParam<PlaceCase> {};

// A data area of 32 bytes whose offsets are set directly.
TEST_P(RingPlace, WhereASlotGoes) {
    const PlaceCase c = GetParam();
    Ring r(32, 16);
    r.SetOffsets(c.write, c.read, c.count);
    uint32_t at = 99;
    const bool fits = Place(r.b, c.need, at);
    EXPECT_EQ(fits, c.at >= 0);
    if (fits) {
        EXPECT_EQ(at, uint32_t(c.at));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RingPlace,
    ::testing::Values(PlaceCase{0, 0, 0, 32, 0},      // empty: the whole area
                      PlaceCase{20, 20, 0, 5, 0},     // empty with offsets not at 0: offset 0
                      PlaceCase{0, 0, 0, 33, -1},     // larger than the area
                      PlaceCase{11, 11, 2, 1, -1},    // write = read with messages: full
                      PlaceCase{22, 0, 2, 10, 22},    // behind the write offset, exactly
                      PlaceCase{22, 11, 1, 11, 0},    // too few behind, enough before the reader
                      PlaceCase{22, 10, 1, 11, -1},   // too few on both sides
                      PlaceCase{11, 22, 2, 11, 11},   // in the gap before the reader, exactly
                      PlaceCase{11, 22, 2, 12, -1})); // gap too small

struct FreeCase {
    uint32_t write, read, count, free;
};

class RingFree : public ::testing::TestWithParam<FreeCase> {};

TEST_P(RingFree, CountsBytesAroundTheMessages) {
    const FreeCase c = GetParam();
    Ring r(32, 16);
    r.SetOffsets(c.write, c.read, c.count);
    EXPECT_EQ(FreeSize(r.b), c.free);
}

INSTANTIATE_TEST_SUITE_P(Table, RingFree,
                         ::testing::Values(FreeCase{7, 7, 0, 32}, FreeCase{22, 11, 1, 21},
                                           FreeCase{11, 22, 2, 11}, FreeCase{16, 16, 2, 0}));

TEST(RingWrap, TheReaderWrapsAtTheEndOfDataMark) {
    Ring r(32, 16);
    ASSERT_EQ(r.Write(10, 'A'), 0);
    ASSERT_EQ(r.Write(10, 'B'), 11);
    EXPECT_EQ(r.Read(), std::string(10, 'A'));
    ASSERT_EQ(r.Write(10, 'C'), 0); // 10 bytes behind 22 are too few; 11 before the reader do
    EXPECT_EQ(r.Get(kOffEnd), 22u);
    EXPECT_EQ(r.Get(kOffWrite), 11u);
    EXPECT_TRUE(RingIntact(r.b));
    EXPECT_EQ(r.Write(1, 'x'), -1);
    EXPECT_EQ(r.Read(), std::string(10, 'B'));
    EXPECT_EQ(r.Get(kOffRead), 22u); // at the mark; the next read wraps
    EXPECT_TRUE(RingIntact(r.b));
    EXPECT_EQ(r.Read(), std::string(10, 'C'));
    EXPECT_EQ(r.Get(kOffEnd), 11u);
    EXPECT_EQ(r.Read(), "<empty>");
    EXPECT_TRUE(RingIntact(r.b));
}

TEST(RingOldest, LockedAndDamaged) {
    Ring r(32, 16);
    ASSERT_EQ(r.Write(4, 'a'), 0);
    r.b.Put(kOffReadLock, 0);
    EXPECT_EQ(r.Read(), "<locked>");
    r.b.Put(kOffReadLock, kNoLock);
    r.b.Data()[0] = 40; // a prefix that leaves the data area
    EXPECT_EQ(r.Read(), "<damaged>");
}

TEST(RingGrow, AWrappedUpperSegmentMovesUp) {
    Ring r(32, 10); // grows by 56
    ASSERT_EQ(r.Write(10, 'a'), 0);
    ASSERT_EQ(r.Write(10, 'b'), 11);
    EXPECT_EQ(r.Read(), std::string(10, 'a'));
    ASSERT_EQ(r.Write(10, 'c'), 0);
    EXPECT_EQ(r.Write(10, 'd'), -1);
    ASSERT_TRUE(Grow(r.b));
    EXPECT_EQ(r.Get(kOffCapacity), 88u);
    EXPECT_EQ(r.Get(kOffCapacityAtCreation), 32u);
    EXPECT_EQ(r.b.size, 188u);
    EXPECT_EQ(r.Get(kOffRead), 67u);
    EXPECT_EQ(r.Get(kOffEnd), 78u);
    EXPECT_TRUE(RingIntact(r.b));
    ASSERT_EQ(r.Write(10, 'd'), 11);
    for (char c : {'b', 'c', 'd'})
        EXPECT_EQ(r.Read(), std::string(10, c));
}

struct DamageCase {
    const char* what;
    uint32_t offset; // header field, or kHeaderSize + a data byte
    uint32_t value;
    bool sane;
    bool consistent; // only when sane
    RepairResult repair;
};

class RingCheck : public ::testing::TestWithParam<DamageCase> {};

// Two held messages, the second wrapped to offset 0 (cap 32, max 16: B at 11, C at 0).
TEST_P(RingCheck, DamageIsFoundAndRepairedWherePossible) {
    const DamageCase c = GetParam();
    Ring r(32, 16);
    r.Write(10, 'A');
    r.Write(10, 'B');
    r.Read();
    r.Write(10, 'C');
    ASSERT_TRUE(RingIntact(r.b));
    if (c.offset >= kHeaderSize)
        r.b.base[c.offset] = uint8_t(c.value);
    else
        r.b.Put(c.offset, c.value);
    EXPECT_EQ(HeaderSane(r.b), c.sane);
    if (c.sane) {
        EXPECT_EQ(MessagesConsistent(r.b), c.consistent);
    }
    r.b.Put(kOffReadLock, 3);
    EXPECT_EQ(RepairRing(r.b), c.repair);
    if (c.repair == RepairResult::Emptied) {
        EXPECT_TRUE(RingIntact(r.b));
        EXPECT_EQ(r.Get(kOffCount), 0u);
        EXPECT_EQ(r.Get(kOffReadLock), kNoLock);
        EXPECT_EQ(r.Get(kOffWriteLock), kNoLock);
        EXPECT_EQ(r.Get(kOffWidth), 1u);
        EXPECT_EQ(r.Write(5, 'n'), 0); // usable again
        EXPECT_EQ(r.Read(), std::string(5, 'n'));
    } else if (c.repair == RepairResult::Intact) {
        EXPECT_EQ(r.Get(kOffReadLock), 3u); // an intact ring keeps its locks
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RingCheck,
    ::testing::Values(
        DamageCase{"none", kOffTickRead, 7, true, true, RepairResult::Intact},
        DamageCase{"count", kOffCount, 7, true, false, RepairResult::Emptied},
        DamageCase{"count low", kOffCount, 1, true, false, RepairResult::Emptied},
        DamageCase{"width", kOffWidth, 2, false, false, RepairResult::Emptied},
        DamageCase{"write offset", kOffWrite, 33, false, false, RepairResult::Emptied},
        DamageCase{"read offset", kOffRead, 12, true, false, RepairResult::Emptied},
        DamageCase{"end mark", kOffEnd, 33, false, false, RepairResult::Emptied},
        DamageCase{"prefix", kHeaderSize + 11, 16, true, false, RepairResult::Emptied},
        DamageCase{"marker", kOffMarker, 0, false, false, RepairResult::Unrepairable},
        DamageCase{"capacity", kOffCapacity, 5000, false, false, RepairResult::Unrepairable},
        DamageCase{"maximum 0", kOffMaxLength, 0, false, false, RepairResult::Unrepairable},
        DamageCase{"maximum", kOffMaxLength, 29, false, false, RepairResult::Unrepairable}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

} // namespace
