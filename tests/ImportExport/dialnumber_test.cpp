// Dial-number conversion with the default settings (country 49, area 89, base number 9999,
// outside line 0, prefixes 00 and 0): the canonical form alone, and with libphonenumber reading
// the other forms.
#include "Common/settings.h"
#include "ImportExport/dialnumber.h"

#include <gtest/gtest.h>

namespace zorvik::test {
namespace {

constexpr const char* kUntouched = "untouched";

struct DialCase {
    const char* number;
    int8_t canonical; // the canonical form alone
    const char* canonicalOut;
    int8_t full; // with libphonenumber
    const char* fullOut;
};

const DialCase kCases[] = {
    // The canonical form.
    {"+49 (89) 12345", 0, "012345", 0, "012345"},
    {"+49 (089) 12345", 0, "012345", 0, "012345"},
    {"+49 (30) 1234-56", 0, "00301234-56", 0, "00301234-56"},
    {"+43 (1) 5555", 0, "0004315555", 0, "0004315555"},
    {"+49 (89) 9999-123", 0, "-123", 0, "-123"},
    {"+49 12345", 0, "012345", 0, "012345"},
    {"", 0, "", 0, ""},
    {"089 12345", -3, kUntouched, -3, kUntouched},
    {"+49(89) 1", -3, kUntouched, -3, kUntouched},
    {"+49 (89)1", -3, kUntouched, -3, kUntouched},
    {"+49 (89) 12(3", -2, kUntouched, -2, kUntouched},
    {"+49 (89) 12x", -2, kUntouched, -2, kUntouched},
    {"+49 (89) 12*P5", 0, "012*P5", 0, "012*P5"},
    // Other rules of the parser: an area code of zeros stays, the country code may be empty,
    // a dial character may open the local part, and the separators stay.
    {"+49 (00) 5", 0, "00005", 0, "00005"},
    {"+ (89) 5", 0, "000895", 0, "000895"},
    {"+49 *31#", 0, "0*31#", 0, "0*31#"},
    {"+49 (89) 1.2/3 4", 0, "01.2/3 4", 0, "01.2/3 4"},
    {"+49 ", -3, kUntouched, -3, kUntouched},
    {"+49 -1", -3, kUntouched, -3, kUntouched},
    {"+49", -3, kUntouched, -3, kUntouched},
    // The other forms, read by libphonenumber: the area code without parentheses, no spaces,
    // a tel: address, the trunk prefix in parentheses, an extension, another country, a mobile
    // network's code; a number that it finds invalid keeps the canonical result.
    {"+49 89 1234567", 0, "089 1234567", 0, "01234567"},
    {"+49891234567", -3, kUntouched, 0, "01234567"},
    {"tel:+49-89-1234567", -3, kUntouched, 0, "01234567"},
    {"+49 (0)89 1234567", -3, kUntouched, 0, "01234567"},
    {"+49 89 1234567 ext. 12", -2, kUntouched, 0, "01234567-12"},
    {"+43 1 5555555", 0,
     "00043"
     "1 5555555",
     0, "0004315555555"},
    {"+49 171 2345678", 0, "0171 2345678", 0, "001712345678"},
    {"+49 30 1234567", 0, "030 1234567", 0,
     "0030"
     "1234567"},
    {"+49 89 99991234", 0, "089 99991234", 0, "1234"},
};

TEST(DialNumber, TableOfForms) {
    for (const DialCase& c : kCases) {
        std::string out = kUntouched;
        EXPECT_EQ(ConvertCanonicalDialNumber(c.number, "49", "89", "9999", "0", "00", "0", out),
                  c.canonical)
            << c.number;
        EXPECT_EQ(out, c.canonicalOut) << c.number;
        out = kUntouched;
        EXPECT_EQ(ConvertDialNumber(c.number, "49", "89", "9999", "0", "00", "0", out), c.full)
            << c.number;
        EXPECT_EQ(out, c.fullOut) << c.number;
    }
}

TEST(DialNumber, OwnSettingsDecide) {
    // Another exchange: outside line 9, base number 2530, prefixes 011 and 1, country 1, area
    // 650.
    struct Case {
        const char* number;
        const char* out;
    };
    const Case cases[] = {
        {"+1 (650) 2530000", "000"},          {"+1 (650) 2531111", "92531111"},
        {"+1 (212) 5550100", "912125550100"}, {"+49 (89) 12345", "9011498912345"},
        {"+1 650 253 0000", "000"},           {"+1 212 253 1111", "912122531111"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(ConvertDialNumber(c.number, "1", "650", "2530", "9", "011", "1", out), 0)
            << c.number;
        EXPECT_EQ(out, c.out) << c.number;
    }
}

TEST(DialNumber, TheSixSettingsInTheirPlaces) {
    std::string out;
    EXPECT_EQ(ConvertDialNumberWithSettings("+49 (30) 1234-56", out), 0); // no store: defaults
    EXPECT_EQ(out, "00301234-56");
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    g_setDialConvCountryCode->WriteText("43");
    g_setDialConvAreaCode->WriteText("1");
    g_setDialConvSubscrNum->WriteText("555");
    g_setDialConvPbxOut->WriteText("9");
    g_setDialConvIntlPrefix->WriteText("011");
    g_setDialConvNatlPrefix->WriteText("8");
    const std::pair<const char*, const char*> cases[] = {
        {"+43 (1) 5551", "1"},
        {"+43 (1) 4441", "94441"},
        {"+43 (316) 4441", "983164441"},
        {"+49 (30) 1", "9011"
                       "49301"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(ConvertDialNumberWithSettings(number, out), 0) << number;
        EXPECT_EQ(out, expected) << number;
    }
    for (CSetting* s : {g_setDialConvCountryCode, g_setDialConvAreaCode, g_setDialConvSubscrNum,
                        g_setDialConvPbxOut, g_setDialConvIntlPrefix, g_setDialConvNatlPrefix})
        s->WriteText("");
    SettingsTearDown();
}

} // namespace
} // namespace zorvik::test
