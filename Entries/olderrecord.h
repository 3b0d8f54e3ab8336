// The entry record and the class table of the older tool's export files, shared by both of its
// file forms: a 202-byte record per entry and 12 class slots ("A" to "L") of 22 bytes each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik {

inline constexpr size_t kOlderRecordSize = 202;
inline constexpr size_t kOlderTextArea = 40; // name, number, further texts: 39 characters + NUL
inline constexpr size_t kOlderClassSlotSize = 22;
inline constexpr size_t kOlderClassCount = 12;
inline constexpr size_t kOlderClassTableSize = kOlderClassSlotSize * kOlderClassCount; // 264
inline constexpr size_t kOlderClassNameMax = 19;
inline constexpr char kOlderNoClass = 'P';

// One entry of the older tool. Texts are single-byte OEM text, zero-terminated within their area.
//   0  40  name               80  1  class letter 'A'..'L', 'P' for none
//  40  40  number             81  1  not used
//  82  40  first further text 122 40 second further text   162 40 not used
class COlderRecord {
public:
    COlderRecord() {
        bytes_.fill(0);
        bytes_[kClassOffset] = kOlderNoClass;
    }

    // Takes the 202 bytes at DATA (not scrambled).
    static COlderRecord FromBytes(const uint8_t* data);
    const std::array<uint8_t, kOlderRecordSize>& Bytes() const { return bytes_; }

    std::string Name() const { return Text(kNameOffset); }
    std::string Number() const { return Text(kNumberOffset); }
    char ClassLetter() const { return static_cast<char>(bytes_[kClassOffset]); }
    std::string FirstText() const { return Text(kText1Offset); }
    std::string SecondText() const { return Text(kText2Offset); }

    // Setters cut to 39 characters.
    void SetName(std::string_view t) { SetText(kNameOffset, t); }
    void SetNumber(std::string_view t) { SetText(kNumberOffset, t); }
    void SetClassLetter(char c) { bytes_[kClassOffset] = static_cast<uint8_t>(c); }
    void SetFirstText(std::string_view t) { SetText(kText1Offset, t); }
    void SetSecondText(std::string_view t) { SetText(kText2Offset, t); }

private:
    static constexpr size_t kNameOffset = 0;
    static constexpr size_t kNumberOffset = 40;
    static constexpr size_t kClassOffset = 80;
    static constexpr size_t kText1Offset = 82;
    static constexpr size_t kText2Offset = 122;

    std::string Text(size_t offset) const;
    void SetText(size_t offset, std::string_view text);

    std::array<uint8_t, kOlderRecordSize> bytes_{};
};

// The class names of the classes 'A' to 'L' (slot 0 is class A). A slot is 2 unused bytes and
// the class name, at most 19 characters, zero-terminated.
class COlderClassTable {
public:
    // Takes the 22 bytes of SLOT (0 to 11) at DATA (not scrambled).
    void SetSlotBytes(size_t slot, const uint8_t* data);
    // The 22 bytes of SLOT as stored (not scrambled).
    std::array<uint8_t, kOlderClassSlotSize> SlotBytes(size_t slot) const;

    // The class name of LETTER 'A' to 'L'; empty for any other letter.
    std::string NameOf(char letter) const;
    // Sets the name of LETTER 'A' to 'L' (cut to 19 characters); false for any other letter.
    bool SetName(char letter, std::string_view name);
    void Clear();

    static bool IsClassLetter(char letter) { return letter >= 'A' && letter <= 'L'; }

private:
    std::array<std::string, kOlderClassCount> names_;
};

} // namespace zorvik
