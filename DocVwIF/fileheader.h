// The byte layout of the 76-byte header at the start of every phonebook file, both families.
// The phonebook document fills and reads it byte by byte; numbers are little-endian.
//
//   Offset  Size  Meaning
//        0    16  family magic, no NUL: "LUMTR-exportfile" (Lumetra), "ZORVK-exportfile" (Brisca)
//       16     2  format word 0x0100; written, ignored when reading
//       18     7  creation date: six digits, day, month, two-digit year, and a NUL
//       25     7  creation time: six digits, hour, minute, second, and a NUL
//       32     2  entry count: the number of entry blocks the body holds
//       34     1  origin mark A ('R' in a new document; kept, not interpreted)
//       35     1  origin mark B ('J' in a new document; kept, not interpreted)
//       36    32  owner: the stored form of a user record (EncodeUserRecord, Common/security.h)
//       68     8  device information: type, language code, three override pairs (Entries/charset.h)
//
// Bytes 25 to 75 (51 bytes) are scrambled as one run (ScrambleBytes, Common/scramble.h) once the
// header is filled; bytes 0 to 24 stay in clear. The older Brisca form ("DM734-exportfile") ends
// after byte 67: it stores no device information and scrambles bytes 25 to 67 (43 bytes).
#pragma once

#include "Common/security.h"
#include "Entries/charset.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvik {

inline constexpr size_t kHeaderSize = 76;

inline constexpr size_t kHeaderMagicOffset = 0;
inline constexpr size_t kMagicSize = 16;
inline constexpr size_t kHeaderFormatOffset = 16; // 2 bytes
inline constexpr uint16_t kHeaderFormatWord = 0x0100;
inline constexpr size_t kHeaderDateOffset = 18;
inline constexpr size_t kHeaderTimeOffset = 25;
inline constexpr size_t kHeaderStampSize = 7;    // six digits and a NUL
inline constexpr size_t kHeaderStampDigits = 6;  // what reading takes of a stamp
inline constexpr size_t kHeaderCountOffset = 32; // 2 bytes
inline constexpr size_t kHeaderMarkAOffset = 34;
inline constexpr size_t kHeaderMarkBOffset = 35;
inline constexpr size_t kHeaderOwnerOffset = 36;      // 32 bytes
inline constexpr size_t kHeaderDeviceInfoOffset = 68; // 8 bytes

// The scrambled run: from the creation time to the end of the header.
inline constexpr size_t kScrambledStart = kHeaderTimeOffset;
inline constexpr size_t kScrambledLength = kHeaderSize - kScrambledStart; // 51

static_assert(kHeaderMagicOffset + kMagicSize == kHeaderFormatOffset);
static_assert(kHeaderDateOffset + kHeaderStampSize == kHeaderTimeOffset);
static_assert(kHeaderTimeOffset + kHeaderStampSize == kHeaderCountOffset);
static_assert(kHeaderMarkBOffset + 1 == kHeaderOwnerOffset);
static_assert(kHeaderOwnerOffset + kUserRecordSize == kHeaderDeviceInfoOffset);
static_assert(kHeaderDeviceInfoOffset + std::tuple_size_v<DeviceInfo> == kHeaderSize);
static_assert(kScrambledLength == 51);

using FileHeader = std::array<uint8_t, kHeaderSize>;

} // namespace zorvik
