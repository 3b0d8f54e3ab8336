// The messages between the transfer dialog and the channel's worker thread: a type, a length and
// up to 128 data bytes, always 136 bytes in the channel FIFOs (little-endian, field by field).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvik {

// Message types.
enum : uint32_t {
    kCommMsgStart = 1,    // dialog to worker
    kCommMsgStop = 2,     // dialog to worker
    kCommMsgProgress = 3, // worker to dialog: done (or index), total (0 when not known)
    kCommMsgFinished = 4, // worker to dialog: the result code
    kCommMsgTypeText = 5, // worker to dialog: the telephone type text
    kCommMsgHeading = 6,  // worker to dialog: the heading text
    kCommMsgTimeout = 7,  // inside the worker: the protocol timer expired
    kCommMsgFrame = 8,    // inside the worker: a decoded frame
};

// Result codes of a transfer.
enum : int {
    kCommResultOk = 0,
    kCommResultStopped = -1,
    kCommResultFailed = -10,       // no answer, protocol failure, set-up failed
    kCommResultEndedByPhone = -11, // the telephone ended the transfer with EOT
    kCommResultWrongFamily = -12,  // the opening record does not fit the family
};

class CCommMsg {
public:
    static constexpr size_t kSize = 136;
    static constexpr size_t kDataSize = 128;

    uint32_t type = 0;
    uint32_t length = 0;
    std::array<uint8_t, kDataSize> data{};

    // Stores TYPE and LENGTH and copies LENGTH data bytes (at most 128).
    void Set(uint32_t newType, const void* bytes, uint32_t newLength);
    // A message carrying 32-bit values.
    void SetValues(uint32_t newType, uint32_t a, uint32_t b);
    void SetValue(uint32_t newType, int32_t v);
    // A message carrying a text in its 128 bytes (cut to 127, NUL-terminated).
    void SetText(uint32_t newType, const std::string& text);

    // The 32-bit value at data offset 4 * INDEX.
    uint32_t Value(size_t index) const;
    // The text of a text message, up to its NUL.
    std::string Text() const;

    // The 136 bytes of the message.
    std::array<uint8_t, kSize> ToBytes() const;
    // Reads a message from SIZE bytes; false when fewer than 8 bytes are given.
    bool FromBytes(const uint8_t* bytes, size_t size);
};

} // namespace zorvik
