// Telephone character sets: the device information a telephone reports, the sets of characters
// it permits and the character-by-character conversions between device codes and PC text
// (ANSI: CP1252, CP1253 for Greek; OEM: CP850, CP737 for Greek).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik {

// The 8-byte record a telephone reports and every phonebook file stores: device type, language
// code and three override pairs (selector, PC character) for device codes 29, 30 and 31.
using DeviceInfo = std::array<uint8_t, 8>;

inline constexpr uint8_t kDeviceTypeUnrestricted = 9;
inline constexpr uint8_t kDeviceTypeC = 'C';
inline constexpr uint8_t kDeviceTypeD = 'D';
inline constexpr uint8_t kLanguageGreek = 8;
inline constexpr uint8_t kLanguageCount = 10;

// A set of the 256 byte values: value c is bit (c & 7) of byte c >> 3. A byte a value is kept
// beside the bits for the checks of every character of a text.
class CCharSet {
public:
    bool Contains(uint8_t c) const { return member_[c] != 0; }
    void Add(uint8_t c) {
        bits_[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
        member_[c] = 1;
    }
    // Adds every character of TEXT (up to its end or a NUL).
    void AddString(std::string_view text);
    // Adds every value from the smaller to the larger of A and B, both included.
    void AddRange(uint8_t a, uint8_t b);
    // Empties the set, then AddRange(A, B).
    void SetRange(uint8_t a, uint8_t b);
    void Clear() {
        bits_.fill(0);
        member_.fill(0);
    }
    const std::array<uint8_t, 32>& Bits() const { return bits_; }

private:
    std::array<uint8_t, 32> bits_{};
    std::array<uint8_t, 256> member_{};
};

// The character set of one telephone, built from its device information.
class CDeviceCharset {
public:
    using CharConversion = uint8_t (CDeviceCharset::*)(uint8_t) const;

    CDeviceCharset() = default;
    CDeviceCharset(const CDeviceCharset&) = default;
    CDeviceCharset& operator=(const CDeviceCharset&) = default;

    // Builds the sets from INFO. False for a device type other than 9, 'C' and 'D' (the sets are
    // then empty). A type 'C' or 'D' record with a language code of 10 or more gets unrestricted
    // text and field sets and no national table: its national device codes pass unchanged. Type
    // 'D' keeps '~' out of them, since its device code 126 is the guillemet.
    bool Init(const DeviceInfo& info);

    const DeviceInfo& GetDeviceInfo() const { return deviceInfo_; }
    uint8_t DeviceType() const { return deviceInfo_[0]; }
    uint8_t Language() const { return deviceInfo_[1]; }
    // Greek phonebooks hold their PC text in CP1253 (OEM CP737).
    bool IsGreek() const { return deviceInfo_[1] == kLanguageGreek; }
    // The eight PC characters of the national table, or null when there is none.
    const uint8_t* NationalTable() const { return nationalTable_; }

    uint8_t DeviceToPc(uint8_t code) const;
    uint8_t PcToDevice(uint8_t ch) const { return pcToDevice_[ch]; }
    // PcToDevice(CH) in the low byte, with kNotTextChar and kNotFieldChar set when CH is not
    // in TextChars or FieldChars: the check and the conversion of a character in one load.
    static constexpr uint16_t kNotTextChar = 0x100;
    static constexpr uint16_t kNotFieldChar = 0x200;
    uint16_t PcToDeviceChecked(uint8_t ch) const { return pcToDeviceChecked_[ch]; }
    uint8_t DeviceToOem(uint8_t code) const;
    uint8_t OemToDevice(uint8_t ch) const;

    // DeviceToPc on every character of TEXT.
    std::string ToPcText(std::string_view text) const;
    // Applies CONV to the characters of TEXT up to its end, a NUL or MAXIMUM characters, writes
    // them to DEST and ends it with a NUL (DEST needs MAXIMUM + 1 bytes).
    void ConvertInto(std::string_view text, char* dest, size_t maximum, CharConversion conv) const;
    // TEXT in the device codes of FROM, re-encoded into this set's device codes.
    void RecodeInto(const CDeviceCharset& from, std::string_view text, char* dest,
                    size_t maximum) const;

    bool IsNameStart(uint8_t c) const { return nameStartChars_.Contains(c); }
    bool IsTextChar(uint8_t c) const { return textChars_.Contains(c); }
    bool IsFieldChar(uint8_t c) const { return fieldChars_.Contains(c); }
    // The first character (the NUL for an empty text) may start a name and every character is a
    // text character.
    bool IsValidName(std::string_view text) const;
    // Every character is a field character (true for an empty text).
    bool IsValidFieldText(std::string_view text) const;

    const CCharSet& TextChars() const { return textChars_; }
    const CCharSet& NameStartChars() const { return nameStartChars_; }
    const CCharSet& FieldChars() const { return fieldChars_; }

private:
    bool InitSets(const DeviceInfo& info);
    uint8_t ComputePcToDevice(uint8_t ch) const;
    void BuildNameStart();
    void BuildBaseText();
    void BuildUnrestricted();

    const uint8_t* nationalTable_ = nullptr;
    DeviceInfo deviceInfo_{};
    CCharSet textChars_;
    CCharSet nameStartChars_;
    CCharSet fieldChars_;
    // PcToDevice of every byte, made by Init (a set without Init maps every byte to ' ').
    std::array<uint8_t, 256> pcToDevice_ = [] {
        std::array<uint8_t, 256> t{};
        t.fill(' ');
        return t;
    }();
    std::array<uint16_t, 256> pcToDeviceChecked_ = [] {
        std::array<uint16_t, 256> t{};
        t.fill(' ' | kNotTextChar | kNotFieldChar);
        return t;
    }();
};

// A field conversion: converts SRC character by character with the charset into DEST, at most
// MAXIMUM characters, always NUL-terminated (DEST needs MAXIMUM + 1 bytes).
using FieldConversion = void (*)(const CDeviceCharset& charset, std::string_view src, char* dest,
                                 size_t maximum);

void FieldDeviceToPc(const CDeviceCharset& charset, std::string_view src, char* dest,
                     size_t maximum);
void FieldDeviceToOem(const CDeviceCharset& charset, std::string_view src, char* dest,
                      size_t maximum);
void FieldPcToDevice(const CDeviceCharset& charset, std::string_view src, char* dest,
                     size_t maximum);
void FieldOemToDevice(const CDeviceCharset& charset, std::string_view src, char* dest,
                      size_t maximum);

// One character between the Windows ANSI and OEM code pages (CP1252/CP850, or CP1253/CP737 for
// GREEK); a character without a counterpart becomes '?'.
uint8_t AnsiToOem(uint8_t ch, bool greek);
uint8_t OemToAnsi(uint8_t ch, bool greek);

} // namespace zorvik
