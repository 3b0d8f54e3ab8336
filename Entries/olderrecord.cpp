/*
 * Moves texts in and out of fixed-size areas with one pair of helpers, so records and class slots
 * obey the same rule: a text ends at its first NUL or one byte before the end of its area. The
 * class table keeps plain strings, and SlotBytes rebuilds the stored form from them with the two
 * leading bytes zero.
 */
#include "Entries/olderrecord.h"

#include <algorithm>
#include <cstring>

namespace zorvik {

namespace {

// The zero-terminated text of an area of SIZE bytes, at most SIZE - 1 characters.
std::string AreaText(const uint8_t* area, size_t size) {
    size_t n = 0;
    // Stops one byte short of the area, so 40 bytes without a NUL yield 39 characters and nothing
    // beyond is read.
    while (n + 1 < size && area[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(area), n);
}

// Writes TEXT cut to SIZE - 1 characters into an area of SIZE bytes, zero-filled after it.
void SetAreaText(uint8_t* area, size_t size, std::string_view text) {
    // Zeroing first removes the rest of a longer earlier text and supplies the terminator.
    std::memset(area, 0, size);
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    std::memcpy(area, text.data(), std::min(text.size(), size - 1));
}

} // namespace

COlderRecord COlderRecord::FromBytes(const uint8_t* data) {
    COlderRecord r;
    std::memcpy(r.bytes_.data(), data, kOlderRecordSize);
    return r;
}

std::string COlderRecord::Text(size_t offset) const {
    return AreaText(bytes_.data() + offset, kOlderTextArea);
}

void COlderRecord::SetText(size_t offset, std::string_view text) {
    SetAreaText(bytes_.data() + offset, kOlderTextArea, text);
}

void COlderClassTable::SetSlotBytes(size_t slot, const uint8_t* data) {
    // The name area is the 20 bytes after the first two, which leaves room for 19 characters.
    if (slot < kOlderClassCount)
        names_[slot] = AreaText(data + 2, kOlderClassSlotSize - 2);
}

std::array<uint8_t, kOlderClassSlotSize> COlderClassTable::SlotBytes(size_t slot) const {
    std::array<uint8_t, kOlderClassSlotSize> out{};
    if (slot < kOlderClassCount)
        SetAreaText(out.data() + 2, kOlderClassSlotSize - 2, names_[slot]);
    return out;
}

std::string COlderClassTable::NameOf(char letter) const {
    return IsClassLetter(letter) ? names_[letter - 'A'] : std::string();
}

bool COlderClassTable::SetName(char letter, std::string_view name) {
    if (!IsClassLetter(letter))
        return false;
    // Cut at a NUL before the length limit, so NameOf returns the same text that a stored slot
    // would give back.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    names_[letter - 'A'] = std::string(name.substr(0, kOlderClassNameMax));
    return true;
}

void COlderClassTable::Clear() {
    for (auto& n : names_)
        n.clear();
}

} // namespace zorvik
