// The delta list on its own: order, deltas, the wrap of the tick count and re-arming.
#include "qeltimer/deltalist.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace qeltimer;

// A handful of records and a list; reads the list back as (record index, absolute due tick).
class DeltaListTest : public ::testing::Test {
protected:
    std::array<QelTimerRecord, 8> rec{};
    DeltaList list;

    std::vector<std::pair<int, uint32_t>> Read() const {
        std::vector<std::pair<int, uint32_t>> out;
        uint32_t due = 0;
        const QelTimerRecord* prev = nullptr;
        for (const QelTimerRecord* e = list.head; e != nullptr; prev = e, e = e->next) {
            EXPECT_EQ(e->prev, prev);
            EXPECT_TRUE(e->running);
            due = prev == nullptr ? e->delta : due + e->delta;
            out.emplace_back(static_cast<int>(e - rec.data()), due);
        }
        return out;
    }
};

using Entries = std::vector<std::pair<int, uint32_t>>;

struct InsertCase {
    const char* name;
    std::vector<uint32_t> dues; // record i is inserted with dues[i], in this order
    Entries expected;
    uint32_t now = 0; // tick of the starts
};

class InsertOrder : public DeltaListTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertOrder, OrdersByDueTickWithEqualTicksInReverseStartOrder) {
    const InsertCase& c = GetParam();
    for (size_t i = 0; i < c.dues.size(); ++i) {
        Insert(list, &rec[i], c.dues[i], c.now);
    }
    EXPECT_EQ(Read(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertOrder,
    ::testing::Values(
        InsertCase{"ascending", {10, 20, 30}, {{0, 10}, {1, 20}, {2, 30}}},
        InsertCase{"descending", {30, 20, 10}, {{2, 10}, {1, 20}, {0, 30}}},
        InsertCase{"equal_head", {100, 100, 100}, {{2, 100}, {1, 100}, {0, 100}}},
        InsertCase{
            "equal_middle", {10, 50, 50, 90, 50}, {{0, 10}, {4, 50}, {2, 50}, {1, 50}, {3, 90}}},
        InsertCase{"equal_tail", {10, 40, 40}, {{0, 10}, {2, 40}, {1, 40}}},
        // Due ticks on both sides of the wrap of the 32-bit count.
        InsertCase{"across_wrap",
                   {0xFFFFFFF0u, 0x10u, 0xFFFFFFFFu, 0x0u},
                   {{0, 0xFFFFFFF0u}, {2, 0xFFFFFFFFu}, {3, 0x0u}, {1, 0x10u}},
                   0xFFFFFFE0u},
        InsertCase{
            "head_after_wrap", {0x5u, 0xFFFFFFFBu}, {{1, 0xFFFFFFFBu}, {0, 0x5u}}, 0xFFFFFFF0u},
        // The head is 5 ms overdue; a timer for 0x7FFFFFFF ms goes behind it, although the
        // difference of the two due ticks is negative as a signed number.
        InsertCase{"overdue_head_and_longest_time",
                   {1000, 1005 + 0x7FFFFFFFu},
                   {{0, 1000}, {1, 1005 + 0x7FFFFFFFu}},
                   1005}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeltaListTest, UnlinkKeepsTheOthersDueTicks) {
    for (int i = 0; i < 4; ++i) {
        Insert(list, &rec[i], 10u * (i + 1), 0);
    }
    Unlink(list, &rec[1]); // middle
    EXPECT_EQ(Read(), (Entries{{0, 10}, {2, 30}, {3, 40}}));
    Unlink(list, &rec[0]); // head: the successor's delta becomes absolute
    EXPECT_EQ(Read(), (Entries{{2, 30}, {3, 40}}));
    Unlink(list, &rec[3]); // tail
    EXPECT_EQ(Read(), (Entries{{2, 30}}));
    EXPECT_FALSE(rec[0].running);
    EXPECT_FALSE(rec[1].running);
    EXPECT_EQ(WaitUntilHead(list, 25), 5u);
    Unlink(list, &rec[2]);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(WaitUntilHead(list, 25), kNoLimit);
}

// A periodic timer of 10 ms started at tick 0 whose thread is held up until tick 35 fires for 10,
// 20 and 30 back to back and is then due at 40, in step with its start.
TEST_F(DeltaListTest, PeriodicTimerFiresMissedPeriodsAndKeepsPhase) {
    rec[0].period = 10;
    Insert(list, &rec[0], 10, 0);
    rec[1].period = 0;
    Insert(list, &rec[1], 1000, 0);
    std::vector<int32_t> lateness;
    const size_t fired = ServeDue(list, 35, [&](QelTimerRecord* t, int32_t late) {
        EXPECT_EQ(t, &rec[0]);
        lateness.push_back(late);
    });
    EXPECT_EQ(fired, 3u);
    EXPECT_EQ(lateness, (std::vector<int32_t>{-25, -15, -5}));
    EXPECT_EQ(Read(), (Entries{{0, 40}, {1, 1000}}));
    EXPECT_EQ(WaitUntilHead(list, 35), 5u);
}

TEST_F(DeltaListTest, ServingInterleavesTimersByDueTick) {
    rec[0].period = 10; // due 10, 20, 30, ...
    Insert(list, &rec[0], 10, 0);
    Insert(list, &rec[1], 15, 0); // one-shot
    rec[2].period = 20;           // due 20, 40, ...
    Insert(list, &rec[2], 20, 0);
    std::vector<int> order;
    ServeDue(list, 30, [&](QelTimerRecord* t, int32_t) {
        order.push_back(static_cast<int>(t - rec.data()));
    });
    // At 20 the re-armed timer 0 goes before timer 2, which has the same due tick.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 2, 0}));
    EXPECT_FALSE(rec[1].running);
    EXPECT_EQ(Read(), (Entries{{0, 40}, {2, 40}}));
}

TEST_F(DeltaListTest, ServingAcrossTheWrap) {
    rec[0].period = 0x20;
    Insert(list, &rec[0], 0xFFFFFFF0u, 0xFFFFFFD0u);
    std::vector<int32_t> lateness;
    auto record = [&](QelTimerRecord*, int32_t late) { lateness.push_back(late); };
    EXPECT_EQ(ServeDue(list, 0xFFFFFFEFu, record), 0u);
    EXPECT_EQ(ServeDue(list, 0xFFFFFFF0u, record), 1u);
    EXPECT_EQ(WaitUntilHead(list, 0xFFFFFFF0u), 0x20u);
    EXPECT_EQ(ServeDue(list, 0x0Fu, record), 0u);
    EXPECT_EQ(ServeDue(list, 0x12u, record), 1u);
    EXPECT_EQ(lateness, (std::vector<int32_t>{0, -2}));
    EXPECT_EQ(Read(), (Entries{{0, 0x30u}}));
}

} // namespace
