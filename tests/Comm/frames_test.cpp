// The frame layers of both families with fixed bytes in and out: encoders, decoders (fed the
// way the serial library feeds them), checksums, frame checks, and the channel message.
#include "Comm/briscacomm.h"
#include "Comm/briscaframe.h"
#include "Comm/commmsg.h"
#include "Comm/lumetraframe.h"
#include "Comm/transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out, so a delivered block keeps its content when the decoder writes the next
// frame into the same buffer.
Bytes Of(const uint8_t* p, size_t n) {
    return Bytes(p, p + n);
}

// Runs ENCODER on one frame command as the library does; the line bytes.
Bytes Encode(QelSerialCommEncoder encoder, const Bytes& frame, uint16_t size) {
    // Filled with 0xEE so that an encoder reporting more bytes than it wrote shows these in the
    // result instead of plausible zeros.
    std::vector<uint8_t> buffer(size, 0xEE);
    uint16_t consumed = 0, fill = 0;
    // One call must turn the whole frame into line bytes: the return value 1 and CONSUMED equal to
    // the frame's size are both checked. SIZE is therefore the room for a complete frame.
    EXPECT_EQ(encoder(QELSRCOM_ENC_DATA, uint16_t(frame.size()), frame.data(), &consumed,
                      buffer.data(), 0, size, &fill, 0, 0),
              1u);
    EXPECT_EQ(consumed, frame.size());
    return Bytes(buffer.begin(), buffer.begin() + fill);
}

// Feeds LINE to DECODER (enabled first) in chunks of CHUNK bytes, as the library does: a
// complete block is taken out and the rest of the chunk offered again. The blocks delivered.
template <class State>
std::vector<Bytes> Decode(QelSerialCommDecoder decoder, State& state, const Bytes& line,
                          uint16_t max, size_t chunk = 1) {
    // The decoder gets its state as two 32-bit user values, the low half of the address first. The
    // state must stay where it is as long as the decoder is called.
    const uintptr_t p = reinterpret_cast<uintptr_t>(&state);
    const uint32_t u1 = uint32_t(p), u2 = uint32_t(uint64_t(p) >> 32);
    std::vector<uint8_t> block(max, 0);
    uint16_t length = 0, consumed = 0, err = 0;
    // Without this call the decoder stays disabled: it takes the bytes and delivers nothing.
    decoder(QELSRCOM_DEC_CHANGED, 0, nullptr, &consumed, block.data(), 0, max, &length, &err, u1,
            u2);
    std::vector<Bytes> out;
    for (size_t at = 0; at < line.size();) {
        const size_t n = std::min(chunk, line.size() - at);
        size_t off = 0;
        // A call may take less than it was offered, because it stops at the end of a frame. With
        // {2, 0, 6} followed by an 11-byte frame in one chunk, the first call delivers the 3 bytes
        // and the remaining 11 are offered again from OFF = 3.
        while (off < n) {
            consumed = 0;
            // Starts from the old length, so a call that leaves it alone does not lose the part of
            // a frame decoded so far.
            uint16_t newLength = length;
            const uint32_t r =
                decoder(QELSRCOM_DEC_DATA, uint16_t(n - off), line.data() + at + off, &consumed,
                        block.data(), length, max, &newLength, &err, u1, u2);
            // OFF advances by this count alone, so each call has to take at least one byte for the
            // loop to end.
            EXPECT_GT(consumed, 0);
            EXPECT_LE(newLength, max);
            off += consumed;
            length = newLength;
            // A return of 1 marks a complete block. The length goes back to 0 so that the next
            // frame is built from the front of the buffer.
            if (r == 1) {
                out.push_back(Of(block.data(), length));
                length = 0;
            }
        }
        at += n;
    }
    return out;
}

TEST(LumetraFrame, DataFrameOfAbcWithCodeOneCarriesTheLettersFH) {
    const lumetra::Frame f = lumetra::DataFrame('1', "abc");
    // The length byte 10 counts the bytes behind it, so the frame has 11. The check sum covers the
    // code and the text: 0x31 + 0x61 + 0x62 + 0x63 = 0x157. The half bytes of the low byte 0x57
    // are sent as letters counted from 'A': 5 gives 'F', 7 gives 'H'.
    EXPECT_EQ(Of(f.data(), 11), (Bytes{10, 0x02, 0x02, '1', 'a', 'b', 'c', 0x17, 'F', 'H', 0x03}));
    EXPECT_TRUE(lumetra::IsValidDataFrame(f.data()));
    lumetra::Frame swapped = f;
    // The same bytes in the wrong order: 'H' 'F' stands for 0x75 instead of 0x57, so the check has
    // to look at each letter in its place.
    std::swap(swapped[8], swapped[9]);
    EXPECT_FALSE(lumetra::IsValidDataFrame(swapped.data()));
}

TEST(LumetraFrame, EncoderSendsTheFrameAsItIs) {
    const lumetra::Frame ack = lumetra::ControlFrame(lumetra::kAck);
    EXPECT_EQ(Encode(&lumetra::Encoder, Of(ack.data(), 3), 35), (Bytes{2, 2, 6}));
    const lumetra::Frame data = lumetra::DataFrame('7', "Anna");
    EXPECT_EQ(Encode(&lumetra::Encoder, Of(data.data(), 12), 35), Of(data.data(), 12));
    uint16_t consumed = 0, fill = 0;
    // An unknown command is answered with 2 and a reset with 0. Both get null pointers for the
    // frame and the buffer, so neither may touch them.
    EXPECT_EQ(lumetra::Encoder(9, 0, nullptr, &consumed, nullptr, 0, 35, &fill, 0, 0), 2u);
    EXPECT_EQ(
        lumetra::Encoder(QELSRCOM_ENC_RESET, 0, nullptr, &consumed, nullptr, 0, 35, &fill, 0, 0),
        0u);
}

struct LumetraDecodeCase {
    const char* what;
    Bytes line;
    std::vector<Bytes> frames;
};

TEST(LumetraFrame, DecoderCutsTheStreamIntoFrames) {
    const Bytes ready{2, 0x30, 0x01};
    const Bytes abc{10, 2, 2, '1', 'a', 'b', 'c', 0x17, 'F', 'H', 3};
    // The length byte 40 and its 40 blanks. A blank is 0x20 = 32, itself a permitted length: a
    // decoder that went on right behind the 40 would deliver a false frame of 33 bytes, take the
    // eighth-last byte's run of blanks as another and swallow the ready frame after it.
    Bytes oversize{40};
    oversize.resize(41, ' ');
    const std::vector<LumetraDecodeCase> cases = {
        {"control frame", ready, {ready}},
        {"data frame", abc, {abc}},
        {"zero bytes before a length byte are skipped", Bytes{0, 0, 2, 0x30, 0x01}, {ready}},
        {"a one-byte frame is not delivered", Bytes{1, 7, 2, 0x30, 0x01}, {ready}},
        {"frames back to back",
         Bytes{2, 0, 6, 10, 2, 2, '1', 'a', 'b', 'c', 0x17, 'F', 'H', 3},
         {Bytes{2, 0, 6}, abc}},
        {"a length above 32 drops the frame and its announced bytes",
         [&] {
             Bytes b = oversize;
             b.insert(b.end(), ready.begin(), ready.end());
             return b;
         }(),
         {ready}},
    };
    for (const auto& c : cases) {
        // Single bytes make the decoder carry its state from call to call. 64 is longer than any
        // line here, so the second pass offers the whole line at once.
        for (size_t chunk : {size_t(1), size_t(64)}) {
            lumetra::DecoderState s;
            // 33 is the length byte plus the 32 bytes it may announce at most.
            EXPECT_EQ(Decode(&lumetra::Decoder, s, c.line, 33, chunk), c.frames)
                << c.what << ", chunks of " << chunk;
        }
    }
}

// The decoder takes its clock as a plain function, so the time has to be a global. It moves only
// when a test moves it, which makes the gaps exact whatever the machine's load.
int64_t g_fakeNow = 0;
int64_t FakeClock() {
    return g_fakeNow;
}

// Feeds LINE to the Lumetra decoder one byte a call, as the serial library does: one decode
// buffer and its decoded length across the calls; the delivered frames.
struct LumetraLine {
    lumetra::DecoderState s;
    std::vector<uint8_t> block = std::vector<uint8_t>(33);
    uint16_t length = 0;
    // Enables the decoder, which would otherwise swallow what Feed offers.
    LumetraLine() {
        uint16_t consumed = 0, err = 0;
        Call(QELSRCOM_DEC_CHANGED, nullptr, &consumed, &err);
    }
    // B may be null for a command without data; the byte count is then 0. The decoded length is
    // kept in the member, so a frame can grow over many calls.
    uint32_t Call(uint16_t command, const uint8_t* b, uint16_t* consumed, uint16_t* err) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(&s);
        uint16_t newLength = length;
        const uint32_t r =
            lumetra::Decoder(command, b ? 1 : 0, b, consumed, block.data(), length, 33, &newLength,
                             err, uint32_t(p), uint32_t(uint64_t(p) >> 32));
        length = newLength;
        return r;
    }
    std::vector<Bytes> Feed(const Bytes& line) {
        std::vector<Bytes> got;
        for (uint8_t b : line) {
            uint16_t consumed = 0, err = 0;
            if (Call(0, &b, &consumed, &err) == 1) {
                got.push_back(Of(block.data(), length));
                length = 0;
            }
        }
        return got;
    }
};

TEST(LumetraFrame, AQuietLineBeforeAByteStartsANewFrame) {
    // A purge cut a ready frame: its last byte arrives alone, and the next ready frame follows
    // after a quiet line. Without the gap rule the stray byte would take the next frame apart.
    g_fakeNow = 1000;
    LumetraLine line;
    line.s.clock = &FakeClock;
    EXPECT_TRUE(line.Feed(Bytes{0x01}).empty());
    // One more than the gap, so the line counts as quiet beyond doubt.
    g_fakeNow += lumetra::kFrameGapMs + 1;
    const Bytes ready{2, 0x30, 0x01};
    // Without the gap the stray 0x01 would announce one byte and take the 2 as its content. The
    // next byte, 0x30 = 48, would then be read as a length above 32, and the bytes after it would
    // be dropped.
    EXPECT_EQ(line.Feed(ready), std::vector<Bytes>{ready});
}

TEST(LumetraFrame, AFrameHandedOverLateIsKeptWhole) {
    // The serial thread runs late inside a frame: the times of the hand-over show a quiet line
    // that the line never had. A frame of the telephone is kept whole, and the next one is read
    // from its start; a frame that does not end as one of the telephone's is read again from the
    // byte after the quiet line.
    const Bytes ack{2, 0x30, 0x06};
    const lumetra::Frame data = lumetra::DataFrame('1', "abc");
    const Bytes abc(data.begin(), data.begin() + 11);
    g_fakeNow = 1000;
    LumetraLine line;
    line.s.clock = &FakeClock;
    for (const Bytes& frame : {ack, abc}) {
        // Puts the delay behind each byte but the last, so every place inside the frame is tried.
        for (size_t late = 1; late < frame.size(); ++late) {
            EXPECT_TRUE(line.Feed(Bytes(frame.begin(), frame.begin() + long(late))).empty());
            g_fakeNow += 100;
            EXPECT_EQ(line.Feed(Bytes(frame.begin() + long(late), frame.end())),
                      std::vector<Bytes>{frame})
                << "late after byte " << late;
            // The clock stands still here: a frame that follows without a gap proves that the
            // decoder is in step again.
            EXPECT_EQ(line.Feed(ack), std::vector<Bytes>{ack});
        }
    }
    // A stray length byte, a quiet line, then a NAK: {3, 2, 0x15} read from its start.
    EXPECT_TRUE(line.Feed(Bytes{0x03}).empty());
    g_fakeNow += 100;
    // Joined to the stray 3, the bytes would make {3, 3, 2, 0x15}, which does not end as a
    // telephone's frame. Reading restarts at the second 3, whose frame still lacks a byte, and the
    // 9 completes it.
    EXPECT_EQ(line.Feed(Bytes{3, 2, 0x15, 9}), std::vector<Bytes>{Bytes({3, 2, 0x15, 9})});
}

TEST(LumetraFrame, DisabledUntilTheLibraryReportsTheParameters) {
    lumetra::DecoderState s;
    std::vector<uint8_t> block(33);
    uint16_t consumed = 0, length = 0, err = 0;
    const uint8_t b[3] = {2, 0, 1};
    const uintptr_t p = reinterpret_cast<uintptr_t>(&s);
    EXPECT_EQ(lumetra::Decoder(0, 3, b, &consumed, block.data(), 0, 33, &length, &err, uint32_t(p),
                               uint32_t(uint64_t(p) >> 32)),
              0u);
    // The bytes of a disabled decoder are taken and dropped, although {2, 0, 1} would be a
    // complete frame.
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(length, 0);
}

TEST(BriscaFrame, EveryFrameStartsWithDleStx) {
    EXPECT_EQ(Encode(&brisca::Encoder, Of(brisca::ControlFrame(brisca::kAck).data(), 4), 36),
              (Bytes{0x10, 0x02, 0x00, 0x02, 0x01, 0x06}));
    EXPECT_EQ(Encode(&brisca::Encoder, Of(brisca::NakFrame(2).data(), 5), 36),
              (Bytes{0x10, 0x02, 0x00, 0x03, 0x01, 0x15, 0x02}));
    EXPECT_EQ(Encode(&brisca::Encoder, Of(brisca::ShortFrame(0xFF).data(), 3), 36),
              (Bytes{0x10, 0x02, 0xFF, 0x01, 0x01}));
    // An empty text is padded to 22 blanks. The length byte 29 counts 1, 2, the code, the blanks,
    // 0x17, two letters and 0x03; with address and length the frame has 31 bytes, and the
    // encoder's 0x10 0x02 make it 33.
    const Bytes line = Encode(&brisca::Encoder, Of(brisca::DataFrame('8', "").data(), 31), 36);
    ASSERT_EQ(line.size(), 33u);
    EXPECT_EQ(Bytes(line.begin(), line.begin() + 7), (Bytes{0x10, 2, 0, 29, 1, 2, '8'}));
    EXPECT_EQ(Bytes(line.begin() + 7, line.begin() + 29), Bytes(22, ' '));
    // '8' + 22 blanks = 0x38 + 0x2C0 = 0x2F8: letters 'P' 'I'.
    EXPECT_EQ(Bytes(line.begin() + 29, line.end()), (Bytes{0x17, 'P', 'I', 0x03}));
}

TEST(BriscaFrame, CheckNamesTheNakReason) {
    const brisca::Frame good = brisca::DataFrame('7', "Anna");
    EXPECT_EQ(brisca::CheckDataFrame(good.data()), brisca::kFrameValid);
    brisca::Frame sum = good;
    // In a frame of 31 bytes the check sum letters stand at 28 and 29 and the closing 0x03 at 30.
    sum[29] ^= 1;
    EXPECT_EQ(brisca::CheckDataFrame(sum.data()), brisca::kReasonChecksum);
    brisca::Frame etx = good;
    etx[30] = 0;
    EXPECT_EQ(brisca::CheckDataFrame(etx.data()), brisca::kReasonFraming);
    EXPECT_EQ(brisca::CheckDataFrame(brisca::ControlFrame(brisca::kAck).data()),
              brisca::kReasonControl);
    // The check follows the frame's own length byte, here 7 + 21 = 28, and accepts it. A read
    // still refuses such a record, with NAK reason 2.
    const brisca::Frame short28 = brisca::DataFrame('7', "Anna", 21);
    EXPECT_EQ(short28[1], 28);
    EXPECT_EQ(brisca::CheckDataFrame(short28.data()), brisca::kFrameValid);
}

TEST(BriscaFrame, DecoderFindsFramesBehindDleStx) {
    // Delivered frames begin with the address and the length; the leading 0x10 0x02 is not part of
    // them.
    const Bytes ack{0, 2, 1, 6};
    const Bytes ident{1, 4, 0, 7, 0xB3, 0};
    struct Case {
        const char* what;
        Bytes line;
        std::vector<Bytes> frames;
    };
    Bytes oversize{0x10, 0x02, 0x00, 40};
    oversize.resize(44, ' ');
    oversize.insert(oversize.end(), {0x10, 0x02, 0, 2, 1, 6});
    // In the noise case 0x10 0x41 is a false start. Of 0x10 0x10 0x02 the second 0x10 has to count
    // as a new start, or the frame behind it would be missed.
    const std::vector<Case> cases = {
        {"a frame", Bytes{0x10, 0x02, 0, 2, 1, 6}, {ack}},
        {"noise before it", Bytes{0x55, 0x10, 0x41, 0x00, 0x10, 0x10, 0x02, 0, 2, 1, 6}, {ack}},
        {"two frames", Bytes{0x10, 2, 1, 4, 0, 7, 0xB3, 0, 0x10, 2, 0, 2, 1, 6}, {ident, ack}},
        {"a zero length byte", Bytes{0x10, 2, 0, 0, 0x10, 2, 0, 2, 1, 6}, {ack}},
        {"a length above 32 drops the frame", oversize, {ack}},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t(1), size_t(64)}) {
            brisca::DecoderState s;
            EXPECT_EQ(Decode(&brisca::Decoder, s, c.line, 34, chunk), c.frames)
                << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(BriscaFrame, StatusTextByTypeCode) {
    // The upper half byte picks the text: 0xA gives 61250, 0xB 61251 and 0xD 61253. Codes outside
    // that range, above as 0xE3 or below as 0x93, share 61254.
    EXPECT_EQ(BriscaStatusStringId(0xA0), 61250u);
    EXPECT_EQ(BriscaStatusStringId(0xB3), 61251u);
    EXPECT_EQ(BriscaStatusStringId(0xDF), 61253u);
    EXPECT_EQ(BriscaStatusStringId(0xE3), 61254u);
    EXPECT_EQ(BriscaStatusStringId(0x93), 61254u);
}

TEST(CommMsg, IsAlways136BytesLittleEndian) {
    CCommMsg m;
    EXPECT_EQ(m.type, 0u);
    EXPECT_EQ(m.length, 0u);
    m.SetValues(kCommMsgProgress, 0x01020304, 7);
    const auto b = m.ToBytes();
    ASSERT_EQ(b.size(), 136u);
    // Type 3, then the length 8 for two 32-bit values, then the values, each with its low byte
    // first.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16),
              (Bytes{3, 0, 0, 0, 8, 0, 0, 0, 4, 3, 2, 1, 7, 0, 0, 0}));
    CCommMsg back;
    // 7 bytes are less than the type and the length take together, so the message is refused.
    EXPECT_FALSE(back.FromBytes(b.data(), 7));
    ASSERT_TRUE(back.FromBytes(b.data(), b.size()));
    EXPECT_EQ(back.Value(0), 0x01020304u);
    EXPECT_EQ(back.Value(1), 7u);
    CCommMsg big;
    const std::string text(200, 'x');
    big.Set(kCommMsgTypeText, text.data(), 200);
    // The length keeps the 200 it was given, while the data ends after 136 - 8 = 128 bytes. A
    // reader must not take the length as the number of bytes present.
    EXPECT_EQ(big.length, 200u);
    EXPECT_EQ(big.data[127], 'x');
}

TEST(Transfer, ResultCodesMapToTheirTexts) {
    EXPECT_EQ(CTransfer::FailureTextId(-10), 61326u);
    EXPECT_EQ(CTransfer::FailureTextId(-11), 61327u);
    EXPECT_EQ(CTransfer::FailureTextId(-12), 61328u);
    // Success and a transfer stopped by the user have no failure text; 0 tells the caller to show
    // none.
    EXPECT_EQ(CTransfer::FailureTextId(0), 0u);
    EXPECT_EQ(CTransfer::FailureTextId(-1), 0u);
}

} // namespace
} // namespace zorvik::test
