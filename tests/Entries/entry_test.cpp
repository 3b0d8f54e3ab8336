/*
 * Checks the two phonebook entry families against known bytes and worked values: CLumetraEntry,
 * with eight fields of 24 characters, and CBriscaEntry, with five of 22. Text goes in through the
 * setters as PC text, is held in PC or device form according to the entry's character set, and
 * passes through checking, converting, storing, loading, importing and line formatting. Entries
 * point to the character set they are given, so each test declares the set before the entries that
 * use it. The collation locale is state outside the entries; the tests that depend on it set or
 * reset it themselves.
 */
#include "Entries/briscaentry.h"
#include "Entries/collate.h"
#include "Entries/lumetraentry.h"
#include "Entries/olderrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorvik {
namespace {

// Only the first two of the eight settings matter to these tests: the device type and the
// language. A refused Init is reported as a test failure, but the set is still returned, so the
// calling test runs on.
CDeviceCharset MakeCharset(uint8_t type, uint8_t language) {
    CDeviceCharset cs;
    EXPECT_TRUE(cs.Init({type, language, 0, 0, 0, 0, 0, 0}));
    return cs;
}

// A byte archive with the calls SerializeData makes.
struct ByteArchive {
    // The archive's direction: SerializeData asks IsStoring and then either writes the entry's
    // block or reads it. Reading starts at pos 0, so a second archive made from the first one's
    // bytes reads them from the beginning.
    bool storing;
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    bool IsStoring() const { return storing; }
    void Write(const void* p, unsigned n) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p),
                     static_cast<const uint8_t*>(p) + n);
    }
    // Gives at most what is left and returns that count, which is how a reader notices a short
    // file. With 100 bytes held and 204 asked for at the start, it copies 100 and returns 100.
    unsigned Read(void* p, unsigned n) {
        const size_t got = std::min<size_t>(n, bytes.size() - pos);
        std::memcpy(p, bytes.data() + pos, got);
        pos += got;
        return static_cast<unsigned>(got);
    }
};

// BYTES bytes of the committed fixture file NAME from OFFSET on.
std::vector<uint8_t> FixtureBytes(const std::string& name, size_t offset, size_t bytes) {
    std::ifstream in(std::string(ZORVIK_FIXTURE_DIR) + "/" + name, std::ios::binary);
    const std::vector<uint8_t> all{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    // A missing file leaves the stream unopened and the vector empty, so it ends here too, as a
    // file that is too short does. The empty result then fails the caller's size assertion before
    // LoadData sees it.
    if (all.size() < offset + bytes)
        return {};
    return std::vector<uint8_t>(all.begin() + offset, all.begin() + offset + bytes);
}

// Known answers of the stored entry blocks: the first entry block of the committed Lumetra file
// (after its 76-byte header and the 204-byte title block) and the second one of the Brisca file.
// Each reads to its fields, and the same fields store to the same bytes.
TEST(Entry, StoredBlocksKnownAnswers) {
    // Skips 76 + 204 = 280 bytes and takes bytes 280 to 483 of the file.
    const std::vector<uint8_t> lumetraBlock = FixtureBytes("lumetra.lum", 76 + 204, 204);
    ASSERT_EQ(lumetraBlock.size(), CLumetraEntry::kBlockSize);
    const CDeviceCharset nine = MakeCharset(kDeviceTypeUnrestricted, 2);
    CLumetraEntry l(&nine, true);
    ASSERT_TRUE(l.LoadData(lumetraBlock.data(), lumetraBlock.size()));
    // The field order is the name, three numbers, then four texts. Preferred number 2 counts from
    // zero among the numbers, so it means "+49 171 5550", which is field 3.
    const char* lumetraFields[] = {"Anna Albers", "0301234",     "",      "+49 171 5550", "ACME",
                                   "Sales",       "Hauptstr. 1", "Berlin"};
    for (int i = 0; i < CLumetraEntry::kFieldCount; ++i)
        EXPECT_EQ(l.GetField(i), lumetraFields[i]) << i;
    EXPECT_EQ(l.GetPreferredNumber(), 2);
    CLumetraEntry made(&nine, true);
    for (int i = 0; i < CLumetraEntry::kFieldCount; ++i)
        made.SetField(i, lumetraFields[i]);
    // The eight fields of 25 bytes fill bytes 0 to 199; the preferred number lies in the four
    // bytes after them. SetField does not reach it, so without this call the stored block could
    // not match at its end.
    made.SetPreferredNumber(2);
    std::vector<uint8_t> stored;
    made.StoreData(stored);
    EXPECT_EQ(stored, lumetraBlock);

    // Type 'D', language 2: the a umlaut is device code 5, the sharp s code 8.
    const std::vector<uint8_t> briscaBlock = FixtureBytes("brisca.bri", 76 + 116, 116);
    ASSERT_EQ(briscaBlock.size(), CBriscaEntry::kBlockSize);
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    // Made in PC form on purpose: LoadData has to switch the entry to device form, or GetField
    // below would return the device codes unconverted.
    CBriscaEntry b(&d, false);
    ASSERT_TRUE(b.LoadData(briscaBlock.data(), briscaBlock.size()));
    // The literal is split after \xDF because a hex escape takes in all hex digits that follow,
    // and the "e" of the next word is one.
    const char* briscaFields[] = {"Kr\xE4mer, Jo", "+49 (30) 77", "",
                                  "Stra\xDF"
                                  "e 5",
                                  ""};
    // GetStored shows the text as it is held, with device code 5, while GetField turns the same
    // byte back into \xE4.
    EXPECT_EQ(b.GetStored(0), "Kr\x05mer, Jo");
    for (int i = 0; i < CBriscaEntry::kFieldCount; ++i)
        EXPECT_EQ(b.GetField(i), briscaFields[i]) << i;
    // Made in device form, so SetField converts the PC text on the way in and the stored bytes can
    // equal the fixture's.
    CBriscaEntry madeB(&d, true);
    for (int i = 0; i < CBriscaEntry::kFieldCount; ++i)
        madeB.SetField(i, briscaFields[i]);
    std::vector<uint8_t> storedB;
    madeB.StoreData(storedB);
    EXPECT_EQ(storedB, briscaBlock);
}

TEST(Entry, SettersCutToTheFieldWidth) {
    const std::string thirty(30, 'a');
    const CDeviceCharset nine = MakeCharset(kDeviceTypeUnrestricted, 2);
    // The cut has to be the same whether the setter stores PC text as it is or converts it to
    // device codes first.
    for (bool converted : {false, true}) {
        CLumetraEntry l(&nine, converted);
        CBriscaEntry b(&nine, converted);
        for (int i = 0; i < CLumetraEntry::kFieldCount; ++i) {
            l.SetField(i, thirty);
            EXPECT_EQ(l.GetField(i), std::string(24, 'a')) << i;
        }
        for (int i = 0; i < CBriscaEntry::kFieldCount; ++i) {
            b.SetField(i, thirty);
            EXPECT_EQ(b.GetField(i), std::string(22, 'a')) << i;
        }
        // Byte 24 is the last of the Lumetra name's 25 bytes and byte 22 the last of the Brisca
        // name's 23. They must stay NUL even after the longest text, since the next field begins
        // right behind them.
        EXPECT_EQ(l.GetData()[24], 0);
        EXPECT_EQ(b.GetData()[22], 0);
    }
}

TEST(Entry, UnknownFieldIndexesDoNothing) {
    CLumetraEntry l;
    l.SetName("n");
    l.SetText(3, "t4");
    // The whole block is compared, not just the fields named, because a bad index could land
    // elsewhere. Number 3, simply counted on from field 1, would be field 4, the first text; text
    // 4 would be field 8, at byte 200, where the preferred number lies.
    std::vector<uint8_t> before(l.GetData(), l.GetData() + CLumetraEntry::kBlockSize);
    l.SetField(8, "x");
    l.SetField(-1, "x");
    l.SetNumber(3, "x");
    l.SetText(4, "x");
    EXPECT_EQ(std::vector<uint8_t>(l.GetData(), l.GetData() + CLumetraEntry::kBlockSize), before);
    EXPECT_EQ(l.GetField(8), "");
    EXPECT_EQ(l.GetText(3), "t4");
    CBriscaEntry b;
    b.SetField(5, "x");
    EXPECT_EQ(b.GetField(5), "");
    // Five empty fields are joined by four separators, so the refused "x" has left no trace in the
    // line either.
    EXPECT_EQ(b.FormatLine(';'), ";;;;");
}

TEST(LumetraEntry, PreferredNumber) {
    // Setting -1 stands for no choice, and the entry then answers with the first number that is
    // filled: "", "2", "" gives 1, and "1", "", "3" gives 0. With no number filled the answer
    // stays -1. A choice of a filled number is kept, as in the last row.
    struct Case {
        const char* n1;
        const char* n2;
        const char* n3;
        int set, expected;
    } cases[] = {
        {"", "2", "", -1, 1}, {"", "", "", -1, -1},  {"1", "", "3", -1, 0},
        {"", "", "3", -1, 2}, {"1", "2", "3", 2, 2},
    };
    for (const Case& c : cases) {
        CLumetraEntry e;
        EXPECT_EQ(e.GetPreferredNumber(), -1);
        e.SetNumber(0, c.n1);
        e.SetNumber(1, c.n2);
        e.SetNumber(2, c.n3);
        e.SetPreferredNumber(c.set);
        EXPECT_EQ(e.GetPreferredNumber(), c.expected) << c.n1 << "|" << c.n2 << "|" << c.n3;
    }
    CLumetraEntry e;
    // Clear leaves 0, not the -1 of a new entry, so the two states differ in the stored block.
    // Setting -1 again while the numbers are empty fills the four bytes from 200 to 203 with 0xFF.
    e.SetPreferredNumber(-1);
    e.Clear();
    EXPECT_EQ(e.GetPreferredNumber(), 0);
    EXPECT_EQ(e.GetData()[203], 0);
    e.SetPreferredNumber(-1);
    EXPECT_EQ(e.GetData()[200], 0xFF);
    EXPECT_EQ(e.GetData()[203], 0xFF);
}

TEST(LumetraEntry, CompareFieldsMask) {
    // The sign checked at the end holds in byte order, so a locale left by another test must not
    // be in force here.
    ResetCollationLocale();
    CLumetraEntry a;
    for (int i = 0; i < 8; ++i)
        a.SetField(i, "v" + std::to_string(i));
    a.SetPreferredNumber(1);
    // The mask keeps a byte for each kind of field: the name in the lowest, the numbers from
    // 0x100, the texts from 0x10000. A difference in field 3, the third number, gives 0x400, and
    // one in field 7, the fourth text, gives 0x80000. The top bit is kept for the preferred
    // number.
    const uint32_t bits[8] = {0x1, 0x100, 0x200, 0x400, 0x10000, 0x20000, 0x40000, 0x80000};
    for (int i = 0; i < 8; ++i) {
        CLumetraEntry b;
        b.Assign(a);
        b.SetField(i, "other");
        EXPECT_EQ(a.CompareFields(b), bits[i]) << i;
    }
    CLumetraEntry b;
    b.Assign(a);
    EXPECT_EQ(a.CompareFields(b), 0u);
    b.SetPreferredNumber(2);
    EXPECT_EQ(a.CompareFields(b), 0x80000000u);
    // The byte comparison orders letter case, so a name differing in case differs.
    b.Assign(a);
    // The name was "v0". As bytes 'v' is 0x76 and 'V' is 0x56, so the lower-case name sorts after
    // the other one.
    b.SetName("V0");
    EXPECT_EQ(a.CompareFields(b), 0x1u);
    EXPECT_GT(a.CompareForSort(b), 0);
}

TEST(BriscaEntry, CompareFieldsIsByteWiseOnStoredText) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    CBriscaEntry a(&d, true), b(&d, true);
    a.SetName("Ann!");
    b.SetName("Ann@"); // both characters are stored as spaces
    EXPECT_EQ(a.CompareFields(b), 0u);
    // Brisca has a single number, yet its texts still start at 0x10000, so a bit means the same
    // kind of field in both families.
    const uint32_t bits[5] = {0x1, 0x100, 0x10000, 0x20000, 0x40000};
    for (int i = 0; i < 5; ++i) {
        CBriscaEntry c(&d, true);
        c.Assign(a);
        c.SetField(i, "Zz");
        EXPECT_EQ(a.CompareFields(c), bits[i]) << i;
    }
}

TEST(Entry, ConvertFromTheOtherFamily) {
    CLumetraEntry l;
    l.SetName(std::string(24, 'N'));
    for (int i = 0; i < 3; ++i)
        l.SetNumber(i, "num" + std::to_string(i));
    for (int i = 0; i < 4; ++i)
        l.SetText(i, "text" + std::to_string(i));

    // Brisca has room for one number and takes the preferred one of the Lumetra entry. With all
    // three filled, -1 and the out-of-range values 3 and 7 give the first.
    struct Case {
        int preferred;
        const char* number;
    } cases[] = {{2, "num2"}, {-1, "num0"}, {1, "num1"}, {3, "num0"}, {7, "num0"}};
    for (const Case& c : cases) {
        l.SetPreferredNumber(c.preferred);
        CBriscaEntry b;
        b.ConvertFrom(l);
        // The 24 characters of the Lumetra name are cut to the 22 that a Brisca field holds.
        EXPECT_EQ(b.GetName(), std::string(22, 'N'));
        EXPECT_EQ(b.GetNumber(), c.number) << c.preferred;
        EXPECT_EQ(b.GetText(0), "text0");
        EXPECT_EQ(b.GetText(2), "text2");
    }

    CBriscaEntry b;
    b.SetName("Brisca");
    b.SetNumber("123");
    b.SetText(0, "b0");
    b.SetText(1, "b1");
    b.SetText(2, "b2");
    // Set to 2 first so that the reset to 0 can be seen: the one Brisca number goes into number 0
    // and becomes the preferred one. What Brisca has no counterpart for, numbers 1 and 2 and the
    // fourth text, keeps its old content.
    l.SetPreferredNumber(2);
    l.ConvertFrom(b);
    EXPECT_EQ(l.GetName(), "Brisca");
    EXPECT_EQ(l.GetNumber(0), "123");
    EXPECT_EQ(l.GetNumber(1), "num1");
    EXPECT_EQ(l.GetNumber(2), "num2");
    EXPECT_EQ(l.GetPreferredNumber(), 0);
    EXPECT_EQ(l.GetText(2), "b2");
    EXPECT_EQ(l.GetText(3), "text3");

    // Device form to device form of another character set goes through PC text.
    const CDeviceCharset nine = MakeCharset(kDeviceTypeUnrestricted, 2);
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    CLumetraEntry ld(&nine, true);
    ld.SetName("\xC4pfel");
    CBriscaEntry bd(&d, true);
    bd.ConvertFrom(ld);
    // The same letter, \xC4 in PC text, is code 1 in the type D set. Copying the Lumetra bytes
    // across unchanged would leave another character here.
    EXPECT_EQ(bd.GetStored(0), "\x01pfel");
    EXPECT_EQ(bd.GetName(), "\xC4pfel");
    // An entry of the same family is not converted from.
    CBriscaEntry same;
    same.ConvertFrom(bd);
    EXPECT_EQ(same.GetName(), "");
}

TEST(Entry, ValidateMessageIds) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    // The fields are checked in the order name, number, text, and the first fault decides the
    // message: "12!" together with "t!" reports the number. The rules differ by kind of field,
    // since '&' is refused in a name but accepted in a text.
    struct Case {
        const char* name;
        const char* number;
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"Anna", "+49 (30) 1234", "A&B $", 0},    {"", "1", "t", kMsgInvalidName},
        {"1Anna", "1", "t", kMsgInvalidName},     {"An&na", "1", "t", kMsgInvalidName},
        {"Anna", "12!", "t!", kMsgInvalidNumber}, {"Anna", "12", "t!", kMsgInvalidText},
    };
    for (const Case& c : cases) {
        CBriscaEntry b(&d, false);
        b.SetName(c.name);
        b.SetNumber(c.number);
        b.SetText(2, c.text);
        // This entry has no character set of its own and is given one in the call to Validate,
        // while the Brisca entry above uses its own and passes null. Both ways must give the same
        // answer.
        CLumetraEntry l(nullptr, false);
        l.SetName(c.name);
        l.SetNumber(1, c.number);
        l.SetText(3, c.text);
        // Starts at a value that is no expected result, so the first row proves that Validate
        // writes 0 on success and does not just leave the variable alone.
        uint32_t id = 12345;
        EXPECT_EQ(b.Validate(nullptr, &id), c.expected == 0) << c.name;
        EXPECT_EQ(id, c.expected) << c.name;
        EXPECT_EQ(l.Validate(&d, &id), c.expected == 0) << c.name;
        EXPECT_EQ(id, c.expected) << c.name;
    }
    // Type 9 takes every character; a name must still be there.
    const CDeviceCharset nine = MakeCharset(kDeviceTypeUnrestricted, 0);
    CLumetraEntry l(&nine, false);
    l.SetName("1!&");
    EXPECT_TRUE(l.Validate(nullptr, nullptr));
    l.SetName("");
    EXPECT_FALSE(l.Validate(nullptr, nullptr));

    // A stored field that fills its whole width has no room for its NUL and is refused.
    uint8_t block[CLumetraEntry::kBlockSize] = {};
    std::memcpy(block, "Name", 4);
    // Offset 150 is 6 x 25, the start of field 6, the third text. Writing 25 characters takes the
    // byte meant for the NUL as well. The setters cannot produce this, so the block is built by
    // hand.
    std::memset(block + 150, 'a', 25);
    CLumetraEntry full(block, &nine);
    EXPECT_EQ(full.GetStored(6).size(), 25u);
    uint32_t id = 0;
    EXPECT_FALSE(full.Validate(nullptr, &id));
    EXPECT_EQ(id, kMsgInvalidText);
}

// The one-pass check and device copy gives what Validate, Assign and ToDevice give, on both
// families, with national characters, a refused field of each kind, the byte beyond the fields
// (the preferred number) and a field without its NUL; a refused entry leaves the copy as it was.
TEST(Entry, ValidateToDeviceIsValidateAssignAndToDevice) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    const char* const cases[][3] = {
        {"M\xFCller, J\xFCrgen", "+49 (89) 1234",
         "Stra\xDF"
         "e ~5"},
        {"Anna", "", ""},
        {"", "1", "t"},
        {"1Anna", "1", "t"},
        {"An&na", "1", "t"},
        {"Anna", "12!", "t"},
        {"Anna", "12", "t!"},
    };
    // Runs the three separate steps on ref and the single call on fused, then compares the
    // results. The two ids start at different values, so they can only agree if both calls wrote
    // them. The comparison of the data covers the whole block, including what lies beyond the
    // fields.
    auto check = [&d](const CFieldBlockEntry& pc, CFieldBlockEntry& fused, CFieldBlockEntry& ref) {
        const std::vector<uint8_t> before(fused.GetData(), fused.GetData() + fused.GetDataSize());
        uint32_t refId = 1, fusedId = 2;
        const bool ok = pc.Validate(&d, &refId);
        ref.Assign(pc);
        ref.ToDevice(&d);
        EXPECT_EQ(pc.ValidateToDevice(d, &fusedId, fused), ok);
        EXPECT_EQ(fusedId, refId);
        if (ok) {
            EXPECT_EQ(std::memcmp(fused.GetData(), ref.GetData(), ref.GetDataSize()), 0);
            EXPECT_TRUE(fused.IsConverted());
            EXPECT_EQ(fused.GetCharset(), &d);
        } else {
            EXPECT_EQ(std::memcmp(fused.GetData(), before.data(), before.size()), 0);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        CBriscaEntry b;
        b.SetName(c[0]);
        b.SetNumber(c[1]);
        b.SetText(1, c[2]);
        CBriscaEntry bFused(&d, true), bRef(&d, true);
        // Old content makes both outcomes visible: an accepted entry must replace it completely,
        // and a refused one must leave it in place.
        bFused.SetName("old");
        check(b, bFused, bRef);
        CLumetraEntry l;
        l.SetName(c[0]);
        l.SetNumber(2, c[1]);
        l.SetText(3, c[2]);
        l.SetPreferredNumber(2);
        CLumetraEntry lFused(&d, true), lRef(&d, true);
        lFused.SetName("old");
        check(l, lFused, lRef);
    }
    // A text field without room for its NUL.
    uint8_t block[CLumetraEntry::kBlockSize] = {};
    std::memcpy(block, "Name", 4);
    std::memset(block + 150, 'a', 25);
    CLumetraEntry full(block, nullptr);
    CLumetraEntry fused(&d, true), ref(&d, true);
    check(full, fused, ref);
    // Another family is refused without a message.
    CBriscaEntry b;
    b.SetName("Anna");
    uint32_t id = 7;
    // The target is still a Lumetra entry, so the Brisca source is refused. The id is set to 0
    // here too, which means that an id of 0 alone does not show success; the return value has to
    // be looked at.
    EXPECT_FALSE(b.ValidateToDevice(d, &id, fused));
    EXPECT_EQ(id, 0u);
}

// The check of texts straight from a split line gives what SetField and then ValidateToDevice
// give: texts cut at a NUL and to the field's width, a NUL inside a refused field, fewer texts
// than fields, on a restricted and an unrestricted character set.
TEST(Entry, ValidateTextsToDeviceIsSetFieldThenValidateToDevice) {
    using namespace std::string_view_literals;
    const CDeviceCharset restricted = MakeCharset(kDeviceTypeD, 2);
    const CDeviceCharset unrestricted = MakeCharset(kDeviceTypeUnrestricted, 2);
    // The views carry their length, so the characters behind an embedded NUL are really passed in.
    // "An\0!na" must count as "An", without its '!', and "\0Anna" as an empty name. The long name
    // has 30 characters: Lumetra keeps "Anna Bertha Christina Do", Brisca stops after the space
    // before "Dorothea".
    const std::vector<std::vector<std::string_view>> cases = {
        {"M\xFCller, J\xFCrgen"sv, "+49 (89) 1234"sv,
         "Stra\xDF"
         "e 5"sv},
        {"Anna"sv},
        {""sv, "1"sv},
        {"Anna"sv, "12!"sv},
        {"An\0!na"sv, "1\0!"sv, "t"sv},
        {"\0Anna"sv, "1"sv},
        {"Anna Bertha Christina Dorothea"sv, "123456789012345678901234567890"sv},
        {"Anna"sv, "1"sv, "t"sv, "u"sv, "v"sv, "w"sv, "x"sv, "y"sv},
    };
    auto check = [](const CDeviceCharset& d, const std::vector<std::string_view>& texts,
                    CFieldBlockEntry& pc, CFieldBlockEntry& ref, CFieldBlockEntry& fused) {
        // Texts beyond the last field are left out: of the eight in the last case Brisca takes
        // five and Lumetra all eight.
        const int count = std::min<int>(static_cast<int>(texts.size()), pc.FieldCount());
        for (int i = 0; i < count; ++i)
            pc.SetField(i, texts[i]);
        uint32_t refId = 1, fusedId = 2;
        const bool ok = pc.ValidateToDevice(d, &refId, ref);
        // The entry's own fields play no part: only the bytes beyond them are taken.
        EXPECT_EQ(pc.ValidateToDevice(texts.data(), count, d, &fusedId, fused), ok);
        EXPECT_EQ(fusedId, refId);
        // Holds for refused texts as well, because ref and fused both start as new entries and a
        // refusal leaves them unchanged.
        EXPECT_EQ(std::memcmp(fused.GetData(), ref.GetData(), ref.GetDataSize()), 0);
    };
    for (const CDeviceCharset* d : {&restricted, &unrestricted}) {
        for (const auto& texts : cases) {
            SCOPED_TRACE(std::string(texts[0]) + (d == &restricted ? " restricted" : " any"));
            CBriscaEntry b, bRef(d, true), bFused(d, true);
            check(*d, texts, b, bRef, bFused);
            CLumetraEntry l, lRef(d, true), lFused(d, true);
            check(*d, texts, l, lRef, lFused);
        }
    }
}

// Every field filled to its whole width of characters (24 Lumetra, 22 Brisca) is valid.
TEST(Entry, FieldsOfTheFullWidthAreValid) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    // This is the upper limit of a valid field: 24 characters and the NUL fill the 25 bytes
    // exactly. One character more in the stored block, and the field is refused.
    CLumetraEntry l(&d, true);
    for (int i = 0; i < CLumetraEntry::kFieldCount; ++i)
        l.SetField(i, std::string(24, 'A'));
    CBriscaEntry b(&d, true);
    for (int i = 0; i < CBriscaEntry::kFieldCount; ++i)
        b.SetField(i, std::string(22, 'A'));
    for (const CPBEntry* e : {static_cast<const CPBEntry*>(&l), static_cast<const CPBEntry*>(&b)}) {
        ASSERT_EQ(e->GetField(0).size(), e == &l ? 24u : 22u);
        uint32_t id = 12345;
        EXPECT_TRUE(e->Validate(nullptr, &id));
        EXPECT_EQ(id, 0u);
    }
}

TEST(Entry, StoredBlockRoundTripAndShortLoad) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    CBriscaEntry b(&d, true);
    b.SetName("\xC4rger");
    std::vector<uint8_t> stored;
    b.StoreData(stored);
    ASSERT_EQ(stored.size(), CBriscaEntry::kBlockSize);
    // The stored form differs from the block in memory, so a plain copy of GetData is no
    // substitute for StoreData, nor is copying bytes in a substitute for LoadData.
    EXPECT_NE(std::memcmp(stored.data(), b.GetData(), stored.size()), 0);

    CBriscaEntry loaded(&d, false);
    // One byte too few is enough for a refusal, and the refused load must not have switched the
    // entry to device form.
    EXPECT_FALSE(loaded.LoadData(stored.data(), stored.size() - 1));
    EXPECT_FALSE(loaded.IsConverted());
    ASSERT_TRUE(loaded.LoadData(stored.data(), stored.size()));
    EXPECT_TRUE(loaded.IsConverted()); // a loaded Brisca block is device form
    EXPECT_EQ(loaded.GetName(), "\xC4rger");

    CLumetraEntry l;
    l.SetName("lumetra");
    l.SetPreferredNumber(2);
    ByteArchive out{true, {}};
    ASSERT_TRUE(l.SerializeData(out));
    ASSERT_EQ(out.bytes.size(), CLumetraEntry::kBlockSize);
    ByteArchive in{false, out.bytes};
    CLumetraEntry back;
    ASSERT_TRUE(back.SerializeData(in));
    EXPECT_FALSE(back.IsConverted()); // Lumetra keeps the form it was made with
    EXPECT_EQ(back.GetName(), "lumetra");
    EXPECT_EQ(back.GetPreferredNumber(), 2);

    // Stops 104 bytes short of a block. The entry must keep its old name, so the incoming bytes
    // may not replace its data until the whole block has been read.
    ByteArchive shortIn{false, std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 100)};
    CLumetraEntry untouched;
    untouched.SetName("keep");
    EXPECT_FALSE(untouched.SerializeData(shortIn));
    EXPECT_EQ(untouched.GetName(), "keep");
}

TEST(Entry, QuoteField) {
    const CBriscaEntry e;
    // Only the separator itself is put in quotes, not the whole field, and a quote in the text is
    // doubled. The last row does both: the quote becomes two, then the semicolon is wrapped, which
    // gives four quotes and one semicolon.
    struct Case {
        const char* text;
        char separator;
        const char* expected;
    } cases[] = {
        {"", ';', ""},           {"a\"b", ';', "a\"\"b"}, {"x;y", ';', "x\";\"y"},
        {"a,b", ',', "a\",\"b"}, {"plain", ',', "plain"}, {"\";", ';', "\"\"\";\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.QuoteField(c.text, c.separator), c.expected) << c.text;

    CLumetraEntry l;
    l.SetName("a;b");
    l.SetNumber(2, "3");
    l.SetText(3, "t\"4");
    l.SetPreferredNumber(2);
    // Eight fields give seven separators that stand outside quotes. The preferred number is set
    // but does not appear in the line.
    EXPECT_EQ(l.FormatLine(';'), "a\";\"b;;;3;;;;t\"\"4");
}

TEST(Entry, Tidy) {
    // Blanks at both ends go first, then one pair of equal quotes around the rest. A single quote
    // character is not a pair, and a double quote closed by an apostrophe does not match, so both
    // stay. Quotes and blanks inside the text are kept.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  'Name'  ", "Name"}, {"'", "'"}, {"\"abc'", "\"abc'"}, {"\t\"x\"\r\n", "x"},
        {" \v\f ", ""},         {"''", ""}, {"'a' b'", "a' b"},   {" in side ", "in side"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPBEntry::TidyText(c.text), c.expected) << c.text;
        CBriscaEntry b;
        b.SetText(1, c.text);
        b.SetName(c.text);
        b.Tidy();
        EXPECT_EQ(b.GetText(1), c.expected) << c.text;
        EXPECT_EQ(b.GetName(), c.expected) << c.text;
    }
}

TEST(Entry, FormConversions) {
    const CDeviceCharset c2 = MakeCharset(kDeviceTypeC, 2);
    CBriscaEntry b(nullptr, false);
    // In the type C set the A umlaut has the code that '[' has in PC text, and '[' itself has none
    // and becomes a space. That loss is final: the later conversions bring back the umlaut as \x8E
    // in OEM text and \xC4 in PC text, but the space remains.
    b.SetName("\xC4[x");
    b.ToDevice(&c2);
    EXPECT_TRUE(b.IsConverted());
    EXPECT_EQ(b.GetCharset(), &c2);
    EXPECT_EQ(b.GetStored(0), "[ x");
    b.ToPcOem();
    EXPECT_FALSE(b.IsConverted());
    EXPECT_EQ(b.GetStored(0), "\x8E x");
    b.OemToDevice(&c2);
    EXPECT_EQ(b.GetStored(0), "[ x");
    b.ToPc();
    EXPECT_EQ(b.GetStored(0), "\xC4 x");

    // Recode from one device set to another.
    const CDeviceCharset d2 = MakeCharset(kDeviceTypeD, 2);
    // Recode reads the stored bytes as codes of its first set, so the entry has to be in the type
    // C form before the call.
    b.ToDevice(&c2);
    b.Recode(&c2, &d2);
    EXPECT_EQ(b.GetStored(0), "\x01 x");

    // An entry without a character set keeps its text.
    CLumetraEntry plain;
    plain.SetName("n");
    plain.ToPc();
    plain.ToDevice(nullptr);
    EXPECT_FALSE(plain.IsConverted());
    EXPECT_EQ(plain.GetName(), "n");
}

TEST(Entry, BlockConstructionAndAssign) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 0);
    CBriscaEntry src(&d, true);
    src.SetName("Bob");
    // The mark belongs to the entry object and not to its data block, so the copy built from the
    // block below does not have it.
    src.SetMarkTake();
    CBriscaEntry copy(src.GetData(), &d);
    EXPECT_TRUE(copy.IsConverted());
    EXPECT_EQ(copy.GetName(), "Bob");
    EXPECT_FALSE(copy.GetMarkTake());

    CBriscaEntry assigned;
    assigned.Assign(src);
    EXPECT_EQ(assigned.GetCharset(), &d);
    EXPECT_TRUE(assigned.IsConverted());
    EXPECT_EQ(assigned.CompareFields(src), 0u);
    CLumetraEntry other;
    other.Assign(src); // another family: nothing happens
    EXPECT_EQ(other.GetCharset(), nullptr);
    CLumetraEntry l;
    l.SetName("title");
    other.CopyFrom(l);
    EXPECT_EQ(other.GetName(), "title");

    // The marks are independent of each other: clearing the replace mark leaves the take and
    // matched marks standing.
    src.SetMarkReplace();
    src.SetMarkMatched();
    src.ClearMarkReplace();
    EXPECT_TRUE(src.GetMarkTake() && src.GetMarkMatched() && !src.GetMarkReplace());
    src.ClearMarks();
    EXPECT_FALSE(src.GetMarkTake() || src.GetMarkMatched());
}

TEST(Entry, RunTimeClassInformation) {
    auto l = CEntryClass::CreateObject("CLumetraEntry");
    auto b = CEntryClass::CreateObject("CBriscaEntry");
    ASSERT_TRUE(l && b);
    EXPECT_TRUE(l->IsKindOf(ZORVIK_ENTRY_CLASS(CLumetraEntry)));
    EXPECT_TRUE(l->IsKindOf(ZORVIK_ENTRY_CLASS(CPBEntry)));
    EXPECT_FALSE(l->IsKindOf(ZORVIK_ENTRY_CLASS(CBriscaEntry)));
    EXPECT_TRUE(b->IsKindOf(ZORVIK_ENTRY_CLASS(CBriscaEntry)));
    EXPECT_EQ(b->GetDataSize(), 116u);
    EXPECT_EQ(l->GetDataSize(), 204u);
    EXPECT_FALSE(l->IsConverted());
    EXPECT_EQ(l->GetCharset(), nullptr);
    // The base class is known to IsKindOf but cannot be made by name; the result is null, just as
    // for a name that is not known.
    EXPECT_EQ(CEntryClass::CreateObject("CPBEntry"), nullptr);
    EXPECT_EQ(CEntryClass::CreateObject("CSomething"), nullptr);
    // Classes are compared by the address of their class object, so a lookup by name has to return
    // that same object and not an equal one.
    EXPECT_EQ(CEntryClass::FromName("CBriscaEntry"), ZORVIK_ENTRY_CLASS(CBriscaEntry));
    EXPECT_EQ(ZORVIK_ENTRY_CLASS(CBriscaEntry)->schema, 1u);
    auto made = ZORVIK_ENTRY_CLASS(CBriscaEntry)->CreateObject();
    EXPECT_EQ(made->GetRuntimeClass(), ZORVIK_ENTRY_CLASS(CBriscaEntry));
}

TEST(Entry, FillFromImportRecord) {
    const CDeviceCharset d = MakeCharset(kDeviceTypeD, 2);
    // The record carries only a class letter. The table turns 'B' into "Kunden", which becomes the
    // first text; without a table, as in the Lumetra call below, that text stays empty.
    COlderClassTable classes;
    classes.SetName('B', "Kunden");
    COlderRecord r;
    r.SetName("\x8E"
              "rger, Hans  " +
              std::string(20, 'x')); // OEM A-umlaut
    r.SetNumber("0301234");
    r.SetClassLetter('B');
    r.SetFirstText("first!");
    r.SetSecondText("second");

    CBriscaEntry b(&d, true);
    ASSERT_TRUE(b.FillFromImportRecord(r, &classes, &d));
    EXPECT_TRUE(b.IsConverted());
    // The name has 33 characters: 13 up to and including the two blanks, then twenty x. The cut at
    // 22 leaves nine of them. The blanks in the middle survive the tidying.
    EXPECT_EQ(b.GetName(), "\xC4rger, Hans  xxxxxxxxx"); // cut to 22
    EXPECT_EQ(b.GetNumber(), "0301234");
    EXPECT_EQ(b.GetText(0), "Kunden");
    EXPECT_EQ(b.GetText(1), "first"); // '!' became a space, then tidied away
    EXPECT_EQ(b.GetText(2), "second");

    CLumetraEntry l(&d, true);
    ASSERT_TRUE(l.FillFromImportRecord(r, nullptr, &d));
    EXPECT_EQ(l.GetText(0), "");
    EXPECT_EQ(l.GetText(1), "first");
    EXPECT_EQ(l.GetText(2), "second");
    EXPECT_EQ(l.GetPreferredNumber(), 0);

    COlderRecord empty = r;
    empty.SetName("");
    EXPECT_FALSE(b.FillFromImportRecord(empty, &classes, &d));
    const CDeviceCharset nine = MakeCharset(kDeviceTypeUnrestricted, 2);
    // With the unrestricted set the import accepts an empty name, although Validate refuses one
    // under the same type. Without a character set the import is refused, as the next line shows.
    EXPECT_TRUE(l.FillFromImportRecord(empty, &classes, &nine));
    EXPECT_FALSE(b.FillFromImportRecord(r, &classes, nullptr));
    COlderRecord blank = r;
    blank.SetName(" Anna"); // the name is checked before it is tidied
    EXPECT_FALSE(b.FillFromImportRecord(blank, &classes, &d));
    COlderRecord digit = r;
    digit.SetName("1abc");
    EXPECT_FALSE(b.FillFromImportRecord(digit, &classes, &d));
    EXPECT_FALSE(l.FillFromImportRecord(digit, &classes, &d));
}

TEST(Collation, LocaleCollationOnTheLocaleEncoding) {
    EXPECT_FALSE(SetCollationLocale("xx_NOWHERE.UTF-8"));
    EXPECT_EQ(CollationLocale(), "");
    // Byte order: the euro sign (0x80 in CP1252) sorts before A-umlaut (0xC4).
    EXPECT_LT(CollateCompare("\x80", "\xC4"), 0);
    // The comparison ends at a NUL even when the view goes on, so the five characters count as
    // "abc".
    EXPECT_EQ(CollateCompare("abc", std::string_view("abc\0x", 5)), 0);
    ASSERT_TRUE(SetCollationLocale("C.UTF-8"));
    EXPECT_FALSE(CollationLocale().empty());
    // In the locale's encoding the euro sign (U+20AC) comes after A-umlaut (U+00C4).
    EXPECT_GT(CollateCompare("\x80", "\xC4"), 0);
    EXPECT_LT(CollateCompare("a", "b"), 0);
    // Puts byte order back, both for the check below and for the tests that run afterwards in the
    // same process.
    ResetCollationLocale();
    EXPECT_LT(CollateCompare("\x80", "\xC4"), 0);
}

TEST(Collation, LanguageChoosesItsLocaleOrFallsBackToBytes) {
    const bool german = InitCollationLocale(0x07);
    // Passes with or without a German locale on the machine: success must go together with a
    // locale name that begins with "de_", and failure with one that does not.
    EXPECT_EQ(german, CollationLocale().rfind("de_", 0) == 0) << CollationLocale();
    EXPECT_FALSE(InitCollationLocale(0x3FF)); // no such language
    EXPECT_EQ(CollationLocale(), "");
    // Shows that bytes are compared again: 'B' is 0x42 and 'a' is 0x61, while a language's own
    // order would put "a" first.
    EXPECT_LT(CollateCompare("B", "a"), 0);
    ResetCollationLocale();
}

} // namespace
} // namespace zorvik
