/*
 * Checks how characters and texts are converted between a telephone's device codes, PC text and
 * the OEM code pages, and which characters a field or a name may hold. A CDeviceCharset first gets
 * its eight setup bytes through Init; the tests then ask it in both directions and compare the
 * answers with the two tables, indexed by language code and position. NationalCode turns a
 * position into the device code of the type. CCharSet, a set of byte values kept as bits, is
 * tested by itself at the end.
 */
#include "Entries/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

// The national tables as the telephones define them, per language code.
constexpr uint8_t kTableC[10][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0x5B, 0x5C, 0x5D, 0x5E, 0x7B, 0x7C, 0x7D, 0x7E},
    {0xC4, 0xD6, 0xDC, 0x7C, 0xE4, 0xF6, 0xFC, 0xDF},
    {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xC9, 0xC7, 0xA3},
    {0xD1, 0xBF, 0xA1, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA},
    {0xC7, 0xC3, 0xD5, 0xC2, 0xCA, 0xD4, 0xDB, 0xCB},
    {0xC4, 0xD6, 0xD0, 0xDE, 0xC9, 0xC5, 0xC6, 0xD8},
    {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xC9, 0xC7, 0x7C},
    {0xC3, 0xC4, 0xC8, 0xCB, 0xCE, 0xD0, 0xD6, 0xD8},
    {0xC2, 0xCA, 0xC0, 0xD4, 0xDB, 0xC9, 0xC7, 0xC8},
};
constexpr uint8_t kTableD[10][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0x5B, 0x5C, 0x5D, 0x5E, 0x7B, 0x7C, 0x7D, 0x7E},
    {0xC4, 0xD6, 0xDC, 0x7C, 0xE4, 0xF6, 0xFC, 0xDF},
    {0xE9, 0xC9, 0xE8, 0xC8, 0xEB, 0xCB, 0xEF, 0xCF},
    {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xA1},
    {0xE1, 0xE3, 0xE9, 0xE2, 0xF3, 0xF5, 0xFA, 0xE7},
    {0xC4, 0xD6, 0xDE, 0xD0, 0xC9, 0xC5, 0xC6, 0xD8},
    {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xC1, 0xC9, 0xCD},
    {0xC3, 0xC4, 0xC8, 0xCB, 0xCE, 0xD0, 0xD6, 0xD8},
    {0xE0, 0xE2, 0xE9, 0xE8, 0xEA, 0xF4, 0xFB, 0xE7},
};

// The last six setup bytes are pairs of selector and replacement character, the first pair for
// device code 29 and the last for 31. A selector of 0 replaces nothing, so the defaults leave the
// superscripts in place.
CDeviceCharset Make(uint8_t type, uint8_t language, uint8_t s29 = 0, uint8_t p29 = 0) {
    CDeviceCharset cs;
    EXPECT_TRUE(cs.Init({type, language, s29, p29, 0, 0, 0, 0}));
    return cs;
}

// Device code of national table position K.
uint8_t NationalCode(uint8_t type, int k) {
    if (type == kDeviceTypeD)
        return static_cast<uint8_t>(1 + k);
    // Type 'C' splits the eight positions into two runs, 91 to 94 and 123 to 126: position 3 gives
    // 94 and position 4 gives 123. Type 'D' has a single run from 1 to 8.
    return static_cast<uint8_t>(k < 4 ? 91 + k : 123 + (k - 4));
}

TEST(DeviceCharset, NationalCharactersBothTypesAllLanguages) {
    for (uint8_t type : {kDeviceTypeC, kDeviceTypeD}) {
        for (uint8_t lang = 0; lang < 10; ++lang) {
            SCOPED_TRACE(testing::Message() << "type " << type << " language " << int(lang));
            const CDeviceCharset cs = Make(type, lang);
            const uint8_t(&table)[8] = type == kDeviceTypeC ? kTableC[lang] : kTableD[lang];
            for (int k = 0; k < 8; ++k) {
                const uint8_t code = NationalCode(type, k);
                EXPECT_EQ(cs.DeviceToPc(code), table[k]) << k;
                // The first position with that character wins on the way back.
                int first = 0;
                // Ends at k at the latest. In language 0 the eight entries are spaces, so the
                // search stops at 0 and a space is expected to become code 91 on type 'C' and code
                // 1 on type 'D'.
                while (table[first] != table[k])
                    ++first;
                EXPECT_EQ(cs.PcToDevice(table[k]), NationalCode(type, first)) << k;
                EXPECT_EQ(cs.OemToDevice(cs.DeviceToOem(code)), NationalCode(type, first)) << k;
                EXPECT_TRUE(cs.IsFieldChar(table[k]));
            }
            // Characters outside the field set never reach the telephone.
            for (uint8_t outside : {uint8_t('!'), uint8_t('@'), uint8_t(0xB9), uint8_t(0xB2)}) {
                EXPECT_FALSE(cs.IsFieldChar(outside));
                EXPECT_EQ(cs.PcToDevice(outside), ' ') << int(outside);
            }
            // The superscripts still show for device codes 29 to 31.
            EXPECT_EQ(cs.DeviceToPc(29), 0xB9);
            EXPECT_EQ(cs.DeviceToPc(30), 0xB2);
            EXPECT_EQ(cs.DeviceToPc(31), 0xB3);
            EXPECT_EQ(cs.PcToDevice('&'), '&');
            EXPECT_EQ(cs.PcToDevice(127), 127);
            EXPECT_FALSE(cs.IsValidName(""));
            EXPECT_FALSE(cs.IsValidName("1abc"));
            EXPECT_FALSE(cs.IsValidName("A&B"));
            EXPECT_TRUE(cs.IsValidFieldText("A&B $1"));
            if (type == kDeviceTypeD) {
                EXPECT_EQ(cs.PcToDevice(0xBB), 126);
                EXPECT_EQ(cs.DeviceToPc(126), 0xBB);
                // Language 1 has '~' as its last national character, so on type 'D' it is sent as
                // code 8 there.
                if (lang != 1) {
                    EXPECT_EQ(cs.PcToDevice('~'), ' ');
                }
            }
        }
    }
}

TEST(DeviceCharset, UnrestrictedTypePassesAllButTheSuperscripts) {
    const CDeviceCharset cs = Make(kDeviceTypeUnrestricted, 2);
    for (int c = 0; c < 256; ++c) {
        const auto ch = static_cast<uint8_t>(c);
        if (c >= 29 && c <= 31)
            continue;
        EXPECT_EQ(cs.DeviceToPc(ch), ch) << c;
        // A round trip can change these codes: device code 0xB9 reads as PC 0xB9, but PC 0xB9 is
        // sent as 29.
        if (ch != 0xB9 && ch != 0xB2 && ch != 0xB3) {
            EXPECT_EQ(cs.PcToDevice(ch), ch) << c;
        }
    }
    EXPECT_EQ(cs.PcToDevice(0xB9), 29);
    EXPECT_EQ(cs.PcToDevice(0xB2), 30);
    EXPECT_EQ(cs.PcToDevice(0xB3), 31);
    EXPECT_EQ(cs.DeviceToPc(30), 0xB2);
    // An empty name passes this check for the unrestricted type; an entry's Validate refuses it on
    // its own.
    EXPECT_TRUE(cs.IsValidName(""));
    EXPECT_TRUE(cs.IsValidName("1&"));
}

TEST(DeviceCharset, OverridePairs) {
    // The selectors probe both ends of the range that switches a replacement on: 17 and 29 are
    // just outside, 18 and 28 just inside.
    struct Case {
        uint8_t selector;
        bool applies;
    } cases[] = {{17, false}, {18, true}, {20, true}, {28, true}, {29, false}, {0, false}};
    for (const Case& c : cases) {
        const CDeviceCharset cs = Make(kDeviceTypeUnrestricted, 0, c.selector, 'x');
        EXPECT_EQ(cs.DeviceToPc(29), c.applies ? 'x' : 0xB9) << int(c.selector);
        // The replacement changes how code 29 is shown, not the other direction: 'x' is still sent
        // as 'x' and not as 29.
        EXPECT_EQ(cs.PcToDevice('x'), 'x');
        EXPECT_EQ(cs.DeviceToPc(30), 0xB2);
    }
    CDeviceCharset pair31;
    ASSERT_TRUE(pair31.Init({kDeviceTypeD, 2, 0, 0, 0, 0, 25, 'q'}));
    EXPECT_EQ(pair31.DeviceToPc(31), 'q');
    EXPECT_EQ(pair31.DeviceToPc(29), 0xB9);
}

TEST(DeviceCharset, SetsOfTypeCLanguageTwo) {
    const CDeviceCharset cs = Make(kDeviceTypeC, 2);
    EXPECT_EQ(cs.DeviceToPc(91), 0xC4);
    EXPECT_EQ(cs.PcToDevice(0xC4), 91);
    EXPECT_EQ(cs.PcToDevice('['), ' ');
    EXPECT_TRUE(cs.IsValidName("\xC4rger"));
    EXPECT_TRUE(cs.IsValidName("\xFC"));
    EXPECT_FALSE(cs.IsValidName("\xDF")); // sharp s may not start a name
    // The literal is split because a hex escape takes in as many hex digits as follow, and 'e' is
    // one.
    EXPECT_TRUE(cs.IsValidName("Stra\xDF"
                               "e")); // but may follow
    // 0xC4 has a device code in language 3 too, at position 0 of the table, yet a name may not
    // begin with it: having a code is not enough.
    EXPECT_FALSE(Make(kDeviceTypeC, 3).IsValidName("\xC4"));
    EXPECT_TRUE(Make(kDeviceTypeD, 4).IsValidName("\xD1u"));
}

// The first character of a name must also be a text character: on a type 'C' telephone in
// Spanish the small n tilde may start a name but has no device code, the capital one has.
TEST(DeviceCharset, FirstCharacterOfANameIsCheckedAgainstTheTextCharacters) {
    const CDeviceCharset cs = Make(kDeviceTypeC, 4);
    EXPECT_TRUE(cs.IsNameStart(0xF1));
    EXPECT_FALSE(cs.IsTextChar(0xF1));
    EXPECT_FALSE(cs.IsValidName("\xF1u"));
    EXPECT_TRUE(cs.IsValidName("\xD1u"));
}

TEST(DeviceCharset, UnknownTypeIsRefused) {
    CDeviceCharset cs;
    // After a refused Init the object can still be asked, but it does not accept even 'A' and
    // turns it into a space.
    EXPECT_FALSE(cs.Init({'X', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(cs.IsFieldChar('A'));
    EXPECT_EQ(cs.PcToDevice('A'), ' ');
}

// A 'C' or 'D' record with a language code of 10 or more: unrestricted sets, no national table,
// national codes pass unchanged.
TEST(DeviceCharset, LanguageCodeOfTenOrMoreConvertsWithoutNationalCharacters) {
    for (uint8_t type : {kDeviceTypeC, kDeviceTypeD}) {
        for (uint8_t lang : {uint8_t(10), uint8_t(99), uint8_t(255)}) {
            const CDeviceCharset cs = Make(type, lang);
            EXPECT_EQ(cs.NationalTable(), nullptr);
            for (int c = 32; c < 256; ++c) {
                const auto ch = static_cast<uint8_t>(c);
                if (ch == 126 || ch == 127 || ch == 0xB9 || ch == 0xB2 || ch == 0xB3 || ch == 0xBB)
                    continue;
                EXPECT_EQ(cs.DeviceToPc(ch), ch) << c;
                EXPECT_EQ(cs.PcToDevice(ch), ch) << c;
            }
            EXPECT_EQ(cs.DeviceToPc(1), 1);
            EXPECT_EQ(cs.DeviceToPc(126), type == kDeviceTypeD ? 0xBB : 126);
            // Device code 126 is the guillemet on a 'D' telephone: '~' has no code there and
            // becomes a space instead of coming back as a guillemet.
            EXPECT_EQ(cs.PcToDevice('~'), type == kDeviceTypeD ? ' ' : 126);
            EXPECT_EQ(cs.IsFieldChar('~'), type != kDeviceTypeD);
            EXPECT_EQ(cs.PcToDevice(0xBB), type == kDeviceTypeD ? 126 : 0xBB);
            // The field characters are unrestricted here, but a name still may not begin with a
            // digit. The '!' that becomes a space in languages 0 to 9 is accepted after the first
            // letter.
            EXPECT_FALSE(cs.IsValidName("1a"));
            EXPECT_TRUE(cs.IsValidName("a!"));
        }
    }
}

TEST(DeviceCharset, OemCodePages) {
    const CDeviceCharset german = Make(kDeviceTypeC, 2);
    EXPECT_EQ(german.DeviceToOem(91), 0x8E); // Ä in CP850
    EXPECT_EQ(german.OemToDevice(0x8E), 91);
    const CDeviceCharset greek = Make(kDeviceTypeD, kLanguageGreek);
    EXPECT_TRUE(greek.IsGreek());
    EXPECT_EQ(greek.DeviceToOem(1), 0x82); // Γ in CP737
    EXPECT_EQ(greek.OemToDevice(0x82), 1);
    EXPECT_EQ(AnsiToOem('A', false), 'A');
    EXPECT_EQ(OemToAnsi('A', true), 'A');
}

TEST(DeviceCharset, ConvertIntoCutsAndRecodeIntoMovesBetweenSets) {
    const CDeviceCharset c2 = Make(kDeviceTypeC, 2), d2 = Make(kDeviceTypeD, 2);
    // Room for the limit of 5 characters and the closing NUL, which is not counted in the limit.
    char dest[6];
    // The member pointer picks the conversion for the characters. Seven come in and five are kept:
    // 0xC4 becomes '[', and f and g are dropped. The letters are hex escapes because a plain b
    // after \xC4 would be read as part of it.
    c2.ConvertInto("\xC4\x62\x63\x64\x65\x66\x67", dest, 5, &CDeviceCharset::PcToDevice);
    EXPECT_EQ(std::string(dest), std::string("[bcde"));
    d2.RecodeInto(c2, "[x", dest, 5);
    EXPECT_EQ(std::string(dest), std::string("\x01x"));
    c2.ConvertInto("", dest, 5, &CDeviceCharset::DeviceToPc);
    EXPECT_EQ(dest[0], '\0');
    EXPECT_EQ(c2.ToPcText("[\\"), "\xC4\xD6");
}

TEST(CharSet, RangesAndBitLayout) {
    CCharSet s;
    s.AddRange('z', 'x');
    EXPECT_TRUE(s.Contains('x') && s.Contains('y') && s.Contains('z'));
    EXPECT_FALSE(s.Contains('w'));
    // SetRange replaces what was in the set, while AddRange adds to it and takes its bounds in
    // either order.
    s.SetRange(9, 9);
    EXPECT_FALSE(s.Contains('x'));
    // Value 9 sits in byte 9 / 8 = 1 at bit 9 % 8 = 1, lowest bit first, which gives 0x02.
    EXPECT_EQ(s.Bits()[1], 0x02);
    // The view holds three bytes, but adding stops at the NUL, so the 'A' behind it stays out.
    s.AddString(std::string_view("\xFF\0A", 3));
    EXPECT_TRUE(s.Contains(0xFF));
    EXPECT_FALSE(s.Contains('A'));
    s.AddRange(0, 255);
    for (uint8_t b : s.Bits())
        EXPECT_EQ(b, 0xFF);
}

} // namespace
} // namespace zorvik
