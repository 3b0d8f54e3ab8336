// The configuration set: defaults, the guarded setters, the stored form and damaged values.
#include "Common/settings.h"
#include "tests/ImportExport/iefixture.h"

#include <array>

namespace zorvik::test {
namespace {

using Values = std::array<int32_t, 11>;

// Fields() is not const, hence the cast; the record is just read. The order of Fields() is also
// the order of the rows in kDefaults and of the words that Bytes::record writes, so a change there
// affects all three.
Values ValuesOf(const C_IEConfigData& r) {
    Values v{};
    auto fields = const_cast<C_IEConfigData&>(r).Fields();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = *fields[i];
    return v;
}

// The row index is the configuration key. The ninth value is the separator index, 3 for a comma
// and 2 for a semicolon. Rows 0 and 1 differ in the last value alone; rows 2 and 3 are equal and
// differ in their column titles, which are not part of these values.
const Values kDefaults[4] = {
    {1, 0, 0, 1, 0, 0, 1, 0, 3, 1, 0},
    {1, 0, 0, 1, 0, 0, 1, 0, 3, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 0, 2, 1, 0},
    {0, 0, 0, 0, 1, 1, 1, 0, 2, 1, 0},
};

// Little-endian words of 16 and 32 bits, written as the stored form has them.
struct Bytes {
    // The bytes are put together by hand, independently of SaveToBytes, so an error in the saving
    // code cannot hide in the expected value.
    std::string s;
    Bytes& w16(uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
        return *this;
    }
    // The low half goes first, so 3 becomes 03 00 00 00. A negative value keeps its two's
    // complement bits through the cast.
    Bytes& w32(uint32_t v) {
        w16(static_cast<uint16_t>(v));
        return w16(static_cast<uint16_t>(v >> 16));
    }
    // Neither a length nor a final zero is added; the caller writes the length first.
    Bytes& text(const char* t) {
        s += t;
        return *this;
    }
    // The first record introduces its class with the tag FFFF, schema 2, name length 14 and the
    // name; later ones refer back to it with 8001. With eleven values of 4 bytes, the first record
    // takes 66 bytes and each later one 48.
    Bytes& record(uint16_t key, bool first, const Values& v) {
        w16(key);
        if (first)
            w16(0xFFFF).w16(2).w16(14).text("C_IEConfigData");
        else
            w16(0x8001);
        for (int32_t x : v)
            w32(static_cast<uint32_t>(x));
        return *this;
    }
};

class ConfigSet : public ImportExportTest {};

TEST_F(ConfigSet, AFirstStartHasTheDefaultsAndKeyZeroCurrent) {
    C_IEConfigSet& set = IEConfigSet();
    ASSERT_EQ(set.Keys(), (std::vector<uint16_t>{0, 1, 2, 3}));
    for (uint16_t k = 0; k < 4; ++k)
        EXPECT_EQ(ValuesOf(*set.Record(k)), kDefaults[k]) << k;
    EXPECT_EQ(set.CurrentKey(), 0);
    EXPECT_EQ(set.SeparatorChar(), ',');
    std::vector<std::string> titles;
    set.GetFileTitles(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Number", "Text 1", "Text 2", "Text 3"}));
    ASSERT_EQ(set.Select(3), kIEOk);
    set.GetFileTitles(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Telefon", "Info 1", "Info 2", "Info 3"}));
    // 99 is no valid result, so the 1 checked below must have been written by the call.
    uint16_t field = 99;
    EXPECT_EQ(set.FileTitleToField("Telefon", field), kIEOk);
    EXPECT_EQ(field, 1);
    EXPECT_EQ(set.FileTitleToField("Phone", field), kIEFailed);
    EXPECT_EQ(set.LastError(), kErrUnknownTitle);
    EXPECT_EQ(set.Select(7), kIEFailed);
    EXPECT_EQ(set.LastError(), kErrNoSuchConfig);
    // A failed Select leaves the current key as it was.
    EXPECT_EQ(set.CurrentKey(), 3);
}

// The defaults are stored exactly in the object-stream layout.
TEST_F(ConfigSet, TheStoredFormOfTheDefaultsIsKnown) {
    Bytes expected;
    expected.w16(4);
    for (uint16_t k = 0; k < 4; ++k)
        expected.record(k, k == 0, kDefaults[k]);
    expected.w16(0);
    // The total is 2 + 66 + 3 * 48 + 2 = 214 bytes. Nothing follows the current key, so records
    // without a column map add nothing to the stored form.
    EXPECT_EQ(IEConfigSet().SaveToBytes(), expected.s);
}

TEST_F(ConfigSet, ThePlainvoxConfigurationsAreLocked) {
    C_IEConfigSet& set = IEConfigSet();
    for (uint16_t key : {kConfigPlainvoxEnglish, kConfigPlainvoxGerman}) {
        ASSERT_EQ(set.Select(key), kIEOk);
        EXPECT_EQ(set.SetSeparator(0), kIEFailed);
        EXPECT_EQ(set.LastError(), kErrConfigLocked);
        EXPECT_EQ(set.SetLineEnd(1), kIEFailed);
        EXPECT_EQ(set.SetExtraChoice(0), kIEFailed);
        EXPECT_EQ(ValuesOf(set.Current()), kDefaults[key]);
        // The results of these two setters are not looked at; what counts is what the getters
        // report. The 1 passed for the header must not show.
        set.SetHeader(1, 0);
        set.SetOmitTrailingEmpty(0);
        EXPECT_EQ(set.evaluateHeader(), 0);
        EXPECT_EQ(set.omitTrailingEmpty(), 0);
    }
    ASSERT_EQ(set.Select(kConfigBrisca), kIEOk);
    // The same call that failed above works here, so the refusal depends on the configuration and
    // not on the value.
    EXPECT_EQ(set.SetSeparator(0), kIEOk);
    EXPECT_EQ(set.SeparatorChar(), '\t');
}

TEST_F(ConfigSet, SavingAndLoadingKeepsEveryValueTheCurrentKeyAndTheColumnMaps) {
    C_IEConfigSet& set = IEConfigSet();
    set.Select(kConfigLumetra);
    set.SetSeparator(1);
    set.SetLineEnd(1);
    set.SetHeader(1, 1);
    set.SetColumnMap({ColumnMapMode::positions, {2, 0, -1, 4}});
    set.Select(kConfigBrisca);
    set.SetColumnMap({ColumnMapMode::automatic, {}});
    // A key other than 0 is left current, since 0 is also the default and would not reveal a lost
    // key.
    set.Select(kConfigPlainvoxGerman);
    const std::string bytes = set.SaveToBytes();
    // The values are copied before LoadFrom, which overwrites the same set.
    std::vector<Values> before;
    for (uint16_t k = 0; k < 4; ++k)
        before.push_back(ValuesOf(*set.Record(k)));

    set.LoadFrom(bytes);
    EXPECT_EQ(set.CurrentKey(), kConfigPlainvoxGerman);
    for (uint16_t k = 0; k < 4; ++k)
        EXPECT_EQ(ValuesOf(*set.Record(k)), before[k]) << k;
    EXPECT_EQ(set.Record(1)->columnMap,
              (CColumnMapSetting{ColumnMapMode::positions, {2, 0, -1, 4}}));
    EXPECT_EQ(set.Record(0)->columnMap.mode, ColumnMapMode::automatic);
    EXPECT_EQ(set.Record(2)->columnMap.mode, ColumnMapMode::none);
    EXPECT_EQ(set.SaveToBytes(), bytes);
}

TEST_F(ConfigSet, AValueWithSomeKeysKeepsThemAndAddsDefaults) {
    // This row matches none of the default rows, so a stored record cannot be mistaken for an
    // added one.
    const Values custom = {1, 7, 8, 1, 1, 0, 0, 1, 0, 0, 1};
    struct Case {
        std::vector<uint16_t> keys;
        uint16_t storedCurrent;
        uint16_t current;
    };
    // Key 0 added by default becomes current; otherwise the stored key stays.
    for (const Case& c : {Case{{1}, 1, 0}, Case{{2, 0}, 2, 2}, Case{{3}, 3, 0}}) {
        Bytes b;
        b.w16(static_cast<uint16_t>(c.keys.size()));
        // The class description belongs to the first record in the stream, whatever its key; in
        // the second case that is key 2.
        for (size_t i = 0; i < c.keys.size(); ++i)
            b.record(c.keys[i], i == 0, custom);
        b.w16(c.storedCurrent);
        C_IEConfigSet& set = IEConfigSet();
        set.LoadFrom(b.s);
        SCOPED_TRACE(c.storedCurrent);
        EXPECT_EQ(set.CurrentKey(), c.current);
        for (uint16_t k = 0; k < 4; ++k) {
            const bool stored = std::find(c.keys.begin(), c.keys.end(), k) != c.keys.end();
            EXPECT_EQ(ValuesOf(*set.Record(k)), stored ? custom : kDefaults[k]) << k;
        }
        // The maps are rebuilt for the stored records too.
        set.Select(c.keys[0]);
        std::vector<std::string> titles;
        set.GetFileTitles(titles);
        // Key 1 has eight columns and the others used here have five, so the count shows that the
        // titles belong to the selected key.
        EXPECT_EQ(titles.size(), c.keys[0] == 1 ? 8u : 5u);
    }
}

// A value cut anywhere, or of another class or schema, loads what it holds up to the damage and
// defaults for the rest, always with a current record.
TEST_F(ConfigSet, DamagedOrShortValuesLoadWhatTheyHold) {
    C_IEConfigSet& set = IEConfigSet();
    set.Select(kConfigLumetra);
    set.SetSeparator(0);
    // Lumetra is current and its separator is 0 where the default is 3, so both show whether the
    // stored data was used.
    const std::string good = set.SaveToBytes();
    // The Lumetra record ends after the count, the first record and its own 2 + 2 + 44 bytes.
    const size_t lumetraEnd = 2 + (2 + 2 + 2 + 2 + 14 + 44) + (2 + 2 + 44);
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        set.LoadFrom(good.substr(0, n));
        ASSERT_EQ(set.Keys().size(), 4u);
        ASSERT_TRUE(set.HasCurrent());
        // A record counts as a whole or not at all. lumetraEnd is 2 + 66 + 48 = 116, and the
        // separator's own bytes end at 108, yet for lengths 108 to 115 the default 3 is still
        // expected.
        EXPECT_EQ(set.Record(1)->separator, n >= lumetraEnd ? 0 : 3);
    }
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"C_IEConfigData", "C_IEConfigDatX"},
          {std::string("\x02\x00\x0e\x00", 4), std::string("\x03\x00\x0e\x00", 4)}}) {
        // Both changes keep the length and hit the class description in the first record, so
        // nothing after it can be used and key 0 becomes current again. The schema is searched
        // together with the name length to find the right place; the explicit length 4 is needed
        // because of the zero bytes.
        std::string bad = good;
        bad.replace(bad.find(from), from.size(), to);
        set.LoadFrom(bad);
        EXPECT_EQ(set.Record(1)->separator, 3);
        EXPECT_EQ(set.CurrentKey(), 0);
    }
}

// Load and Save go through the settings value ConfigData.
TEST_F(ConfigSet, LoadAndSaveUseTheSettingsValue) {
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    g_setConfigData->WriteBytes(std::vector<uint8_t>{});
    C_IEConfigSet& set = IEConfigSet();
    set.Load();
    set.Select(kConfigLumetra);
    set.SetLineEnd(1);
    set.Save();
    CMemFile stored;
    ASSERT_TRUE(g_setConfigData->ReadBytes(stored));
    EXPECT_EQ(stored.Data(), set.SaveToBytes());
    // The set in memory goes back to its defaults first, so the values checked below can come from
    // the settings alone.
    set.LoadFrom(std::string());
    set.Load();
    EXPECT_EQ(set.CurrentKey(), kConfigLumetra);
    EXPECT_EQ(set.lineEnd(), 1);
    SettingsTearDown();
}

// The column map of a file lists its titles by position and stores them as archive strings.
TEST_F(ConfigSet, FileColumnMapsListByPositionAndStoreTheirTitles) {
    C_IETextIF map;
    // 300 characters do not fit into a length of one byte, so this title tests the longer form of
    // the length.
    const std::string longTitle(300, 'x');
    map.SetAt("second", 1);
    map.SetAt(longTitle, 2);
    map.SetAt("first", 0);
    CMemFile mem;
    CArchive out(mem, CArchive::store);
    map.Serialize(out);
    // The twelve bytes are the count 3 in four bytes, the length 6, the six letters and the low
    // byte of position 1.
    EXPECT_EQ(mem.Data().substr(0, 12), std::string("\x03\0\0\0\x06second\x01\0", 12));
    // Writing left the position at the end, so it goes back to the start before loading.
    mem.Seek(0);
    C_IETextIF back;
    CArchive in(mem, CArchive::load);
    back.Serialize(in);
    std::vector<std::string> titles;
    back.GetTitles(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"first", "second", longTitle}));
    // A stream cut inside a title throws, never reads past its end.
    CMemFile cut(mem.Data().substr(0, 20));
    CArchive shortIn(cut, CArchive::load);
    C_IETextIF partial;
    EXPECT_THROW(partial.Serialize(shortIn), CArchiveError);
}

} // namespace
} // namespace zorvik::test
