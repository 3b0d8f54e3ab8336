/*
 * Pins down the byte layout of the older import record and its class name table by building bytes
 * by hand and comparing them with what the accessors read and write.
 */
#include "Entries/olderrecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvik {
namespace {

TEST(OlderRecord, FieldsSitAtTheirOffsets) {
    uint8_t bytes[kOlderRecordSize] = {};
    std::memcpy(bytes + 0, "Name", 4);
    std::memcpy(bytes + 40, "0301", 4);
    bytes[80] = 'C';
    std::memcpy(bytes + 82, "first", 5);
    std::memset(bytes + 122, 's', 40); // no terminator: 39 characters count
    const COlderRecord r = COlderRecord::FromBytes(bytes);
    EXPECT_EQ(r.Name(), "Name");
    EXPECT_EQ(r.Number(), "0301");
    EXPECT_EQ(r.ClassLetter(), 'C');
    EXPECT_EQ(r.FirstText(), "first");
    EXPECT_EQ(r.SecondText(), std::string(39, 's'));

    COlderRecord built;
    EXPECT_EQ(built.ClassLetter(), kOlderNoClass);
    built.SetName("Name");
    built.SetNumber("0301");
    built.SetClassLetter('C');
    built.SetFirstText("first");
    // Cut to 39 characters and a NUL, which is why the last byte of the hand-made block is cleared
    // before the two are compared.
    built.SetSecondText(std::string(50, 's'));
    bytes[122 + 39] = 0;
    EXPECT_EQ(std::memcmp(built.Bytes().data(), bytes, kOlderRecordSize), 0);
}

TEST(OlderClassTable, SlotsAndLetters) {
    uint8_t slot[kOlderClassSlotSize] = {0xAA, 0xBB};
    std::memset(slot + 2, 'k', 20); // no terminator: 19 characters count
    COlderClassTable t;
    // Slots run from 0 for 'A' to 11 for 'L', so 'M' is refused and 'P' has no name. A slot is two
    // bytes and a 20-byte name, and 12 times 22 gives the 264 below.
    t.SetSlotBytes(11, slot);
    EXPECT_EQ(t.NameOf('L'), std::string(19, 'k'));
    EXPECT_TRUE(t.SetName('A', "Friends"));
    EXPECT_FALSE(t.SetName('M', "x"));
    EXPECT_EQ(t.NameOf('A'), "Friends");
    EXPECT_EQ(t.NameOf('P'), "");
    EXPECT_EQ(t.NameOf('B'), "");
    const auto a = t.SlotBytes(0);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()) + 2), "Friends");
    t.Clear();
    EXPECT_EQ(t.NameOf('L'), "");
    EXPECT_EQ(kOlderClassTableSize, 264u);
}

} // namespace
} // namespace zorvik
