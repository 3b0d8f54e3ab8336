// The parameter block checks in their order, and the refusals of creation.
#include "qelsrcom/qelsrcom.h"
#include "qelsrcom/qelsrcom_testhook.h"

#include "tests/qelsrcom/serialclient.h"
#include "tests/support/fakeserialport.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorvik::test {
namespace {

// Exercises the library's check of the parameter block and its refusals when an object is created.
// A table of cases edits a fresh default block, runs the check without an object and compares the
// return value and, on a refusal, the last-error code; rows with two faults pin down the order of
// the checks. The creation tests go through the whole create call on fake ports that the fixture
// registers by name, then look at the state the fake port recorded, the FIFO names and the block
// read back. The two dummy callbacks just fill the encoder and decoder fields.
uint32_t DummyEncoder(uint16_t, uint16_t, const uint8_t*, uint16_t*, uint8_t*, uint16_t, uint16_t,
                      uint16_t*, uint32_t, uint32_t) {
    return 0;
}
// Used where a decoder callback has to be present; no test here feeds the port any bytes. The
// signature differs from the encoder's by a second uint16_t* before the two final words.
uint32_t DummyDecoder(uint16_t, uint16_t, const uint8_t*, uint16_t*, uint8_t*, uint16_t, uint16_t,
                      uint16_t*, uint16_t*, uint32_t, uint32_t) {
    return 0;
}

// One row of the table. A row is independent of the others, because its change is applied to a new
// default block each time.
struct CheckCase {
    const char* what;
    // Mask of the block sections to check. A bad value in a section left out of the mask passes,
    // as stop bits 3 with just the baud part shows. The size field is checked whatever the mask:
    // size 120 is refused even with parts 0.
    uint32_t parts;
    // Edits the default block in place; an empty lambda leaves it valid, so that the mask alone
    // decides the outcome.
    std::function<void(Block&)> change;
    uint32_t code; // 0: accepted
};

// Each case breaks the block in one or two places; where two checks fail, the earlier one's code
// comes out.
const CheckCase kCases[] = {
    {"default block, all parts", QELSRCOM_PARTS_ALL, [](Block&) {}, 0},
    {"size 115 accepted", QELSRCOM_PARTS_ALL, [](Block& b) { QelSerialCommPut32(b.data(), 115); },
     0},
    {"size 114", QELSRCOM_PARTS_ALL, [](Block& b) { QelSerialCommPut32(b.data(), 114); },
     QELSRCOM_E_BLOCK_SIZE},
    {"size 120", 0, [](Block& b) { QelSerialCommPut32(b.data(), 120); }, QELSRCOM_E_BLOCK_SIZE},
    {"size before part bits", 0x80, [](Block& b) { QelSerialCommPut32(b.data(), 120); },
     QELSRCOM_E_BLOCK_SIZE},
    {"part bits outside 0x7003F", 0x40, [](Block&) {}, QELSRCOM_E_MODE},
    {"part bits before framing", 0x80 | QELSRCOM_PART_FRAMING,
     [](Block& b) { b[QELSRCOM_PB_DATA_BITS] = 9; }, QELSRCOM_E_MODE},
    {"data bits 3", QELSRCOM_PART_FRAMING, [](Block& b) { b[QELSRCOM_PB_DATA_BITS] = 3; },
     QELSRCOM_E_FRAMING},
    {"data bits 4 accepted", QELSRCOM_PART_FRAMING, [](Block& b) { b[QELSRCOM_PB_DATA_BITS] = 4; },
     0},
    {"data bits 9", QELSRCOM_PART_FRAMING, [](Block& b) { b[QELSRCOM_PB_DATA_BITS] = 9; },
     QELSRCOM_E_FRAMING},
    {"parity 5", QELSRCOM_PART_FRAMING, [](Block& b) { b[QELSRCOM_PB_PARITY] = 5; },
     QELSRCOM_E_FRAMING},
    {"stop bits 3", QELSRCOM_PART_FRAMING, [](Block& b) { b[QELSRCOM_PB_STOP_BITS] = 3; },
     QELSRCOM_E_FRAMING},
    {"framing not checked without its part", QELSRCOM_PART_BAUD,
     [](Block& b) { b[QELSRCOM_PB_STOP_BITS] = 3; }, 0},
    {"framing before DTR", QELSRCOM_PART_FRAMING | QELSRCOM_PART_DTR,
     [](Block& b) {
         // Parity 5 and DTR 3 are each refused on their own, with different codes. Getting the
         // framing code shows that framing is looked at first.
         b[QELSRCOM_PB_PARITY] = 5;
         b[QELSRCOM_PB_DTR_CONTROL] = 3;
     },
     QELSRCOM_E_FRAMING},
    {"DTR 3", QELSRCOM_PART_DTR, [](Block& b) { b[QELSRCOM_PB_DTR_CONTROL] = 3; }, QELSRCOM_E_FLOW},
    {"RTS 3", QELSRCOM_PART_RTS, [](Block& b) { b[QELSRCOM_PB_RTS_CONTROL] = 3; }, QELSRCOM_E_FLOW},
    {"limit 101 without handshake accepted", QELSRCOM_PART_XON_XOFF,
     [](Block& b) { QelSerialCommPut16(b.data() + QELSRCOM_PB_XON_LIMIT, 101); }, 0},
    {"XON limit 101 with XON/XOFF", QELSRCOM_PART_XON_XOFF,
     [](Block& b) {
         // The limit is bounded by 100 only while a handshake uses it. The row above passes the
         // same 101 with XON/XOFF left at 0; switching it on here turns 101 into a refusal.
         QelSerialCommPut32(b.data() + QELSRCOM_PB_XON_XOFF, 1);
         QelSerialCommPut16(b.data() + QELSRCOM_PB_XON_LIMIT, 101);
     },
     QELSRCOM_E_FLOW},
    {"XOFF limit 101 with RTS handshake", QELSRCOM_PART_RTS,
     [](Block& b) {
         // RTS control 2 is the handshake setting and valid in itself, so the refusal comes from
         // the limit of 101. It also shows that the RTS part alone is enough to have the limits
         // checked.
         b[QELSRCOM_PB_RTS_CONTROL] = 2;
         QelSerialCommPut16(b.data() + QELSRCOM_PB_XOFF_LIMIT, 101);
     },
     QELSRCOM_E_FLOW},
    {"any XON/XOFF value", QELSRCOM_PART_XON_XOFF,
     [](Block& b) { QelSerialCommPut32(b.data() + QELSRCOM_PB_XON_XOFF, 0x12345); }, 0},
    {"flow before time-outs", QELSRCOM_PART_DTR | QELSRCOM_PART_TIMEOUTS,
     [](Block& b) {
         // DTR 3 and switches 8 are both invalid; the flow code must win over the time-out code.
         b[QELSRCOM_PB_DTR_CONTROL] = 3;
         QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, 8);
     },
     QELSRCOM_E_FLOW},
    {"switches 8", QELSRCOM_PART_TIMEOUTS,
     [](Block& b) { QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, 8); },
     QELSRCOM_E_TIMEOUTS},
    {"gap switched on, 0 ms", QELSRCOM_PART_TIMEOUTS,
     [](Block& b) { QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, 1); },
     QELSRCOM_E_TIMEOUTS},
    {"poll switched on, negative", QELSRCOM_PART_TIMEOUTS,
     [](Block& b) {
         // 0xFFFFFFFF is -1 when read as a signed 32-bit period. It is refused because switch 2
         // turns the poll on; the gap in the row above is refused at 0 in the same way, while the
         // write time-out below accepts 0.
         QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, 2);
         QelSerialCommPut32(b.data() + QELSRCOM_PB_POLL_PERIOD, 0xFFFFFFFF);
     },
     QELSRCOM_E_TIMEOUTS},
    {"write switched on, 0 accepted", QELSRCOM_PART_TIMEOUTS,
     [](Block& b) { QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, 4); }, 0},
    {"time-outs before selection", QELSRCOM_PART_TIMEOUTS | QELSRCOM_PART_SELECTION,
     [](Block& b) {
         // The switches in use are 1, 2 and 4, so 8 is an unknown bit. Selection 1 is refused too,
         // but its check comes later.
         QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, 8);
         QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, 1);
     },
     QELSRCOM_E_TIMEOUTS},
    {"selection bit 0x4000", QELSRCOM_PART_SELECTION,
     [](Block& b) { QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, 0x4000); },
     QELSRCOM_E_SELECTION},
    {"selection 0x3FF8 accepted", QELSRCOM_PART_SELECTION,
     [](Block& b) { QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, 0x3FF8); }, 0},
    {"selection before encoder", QELSRCOM_PART_SELECTION | QELSRCOM_PART_ENCODER,
     [](Block& b) {
         // The accepted selection mask 0x3FF8 covers bits 3 to 13. The value 1 is bit 0, below
         // that range, just as 0x4000 is bit 14, above it.
         QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, 1);
         QelSerialCommPut16(b.data() + QELSRCOM_PB_ENCODER_KIND, 2);
     },
     QELSRCOM_E_SELECTION},
    {"encoder kind 2", QELSRCOM_PART_ENCODER,
     [](Block& b) { QelSerialCommPut16(b.data() + QELSRCOM_PB_ENCODER_KIND, 2); },
     QELSRCOM_E_ENCODER},
    {"encoder kind 1 without callback", QELSRCOM_PART_ENCODER,
     [](Block& b) { QelSerialCommPut16(b.data() + QELSRCOM_PB_ENCODER_KIND, 1); },
     QELSRCOM_E_ENCODER},
    {"encoder kind 1 with callback", QELSRCOM_PART_ENCODER,
     [](Block& b) {
         // Kind 1 needs a callback: the row above has the same kind with the callback field still
         // zero and is refused.
         QelSerialCommPut16(b.data() + QELSRCOM_PB_ENCODER_KIND, 1);
         QelSerialCommPutEncoder(b.data(), DummyEncoder);
     },
     0},
    {"encoder before decoder", QELSRCOM_PART_ENCODER | QELSRCOM_PART_DECODER,
     [](Block& b) {
         // Kind 2 is unknown for both directions, so the code shows which of the two was checked
         // first.
         QelSerialCommPut16(b.data() + QELSRCOM_PB_ENCODER_KIND, 2);
         QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 2);
     },
     QELSRCOM_E_ENCODER},
    {"decoder kind 2", QELSRCOM_PART_DECODER,
     [](Block& b) { QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 2); },
     QELSRCOM_E_DECODER},
    {"decoder kind 1 without callback", QELSRCOM_PART_DECODER,
     [](Block& b) { QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 1); },
     QELSRCOM_E_DECODER},
    {"decoder without object: no bound", QELSRCOM_PART_DECODER,
     [](Block& b) {
         // The largest decoder length is bounded by the object's M. With a null object there is no
         // M to compare with, so even 0xFFFF passes; the test with a live object further down
         // covers the bounded case.
         QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 1);
         QelSerialCommPutDecoder(b.data(), DummyDecoder);
         QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_MAX, 0xFFFF);
     },
     0},
};

class CheckParamsTable : public ::testing::TestWithParam<CheckCase> {};

// Runs one row: builds the block, applies the row's change, checks it without an object. The row's
// text is added to each message because the generated test names carry just an index.
TEST_P(CheckParamsTable, FirstFailingCheckGivesItsCode) {
    const CheckCase& c = GetParam();
    Block b = DefaultBlock();
    c.change(b);
    // Clears the thread's last error, so that a code left by an earlier call cannot pass for the
    // one expected here.
    zk::SetLastError(0);
    int ok = QelSerialCommCheckParams(nullptr, c.parts, b.data());
    EXPECT_EQ(ok, c.code == 0 ? 1 : 0) << c.what;
    // The last error is compared for refusals alone; for an accepted block the return value of 1
    // is the whole test.
    if (c.code) {
        EXPECT_EQ(zk::GetLastError(), c.code) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckParamsTable, ::testing::ValuesIn(kCases));

// Fixture for tests that create real objects on a fake port. The library reaches the port through
// the opener hook, and the test sees the same port through port_.
class Creation : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook has to be in place before the first create, since that is when the port is
        // opened.
        QelSerialCommHookSetPortOpener(OpenFakePort);
        RegisterFakePort("COM1", port_);
    }
    // Runs after the locals of the test body are destroyed, so the SerialClient objects are
    // already gone when the opener and the registered ports are taken away.
    void TearDown() override {
        QelSerialCommHookSetPortOpener(nullptr);
        ClearFakePorts();
    }
    // Tries a creation that must fail and returns its error code. If it succeeds after all, the
    // expectation fails and the result is 0. The client is local, so whatever it opened is
    // released before the next attempt.
    uint32_t Refusal(uint32_t mode, const Block& block, const char* name = "COM1",
                     uint16_t m = 200) {
        SerialClient client;
        EXPECT_FALSE(client.Create(mode, name, block, m));
        return client.error();
    }
    // Shared with the registry of fake ports, which lets a test read settings, line changes and
    // the event mask after the library has opened the port.
    std::shared_ptr<FakePortState> port_ = std::make_shared<FakePortState>();
};

TEST_F(Creation, RefusesModesAndBadBlocks) {
    // The supported modes are 0x10003: modes 1 and 2 plus the adopt bit 0x10000. Mode 0 and
    // 0x10000 alone name neither 1 nor 2, and 4 lies outside the mask.
    EXPECT_EQ(Refusal(0, DefaultBlock()), QELSRCOM_E_MODE);
    EXPECT_EQ(Refusal(4, DefaultBlock()), QELSRCOM_E_MODE);
    EXPECT_EQ(Refusal(0x10000, DefaultBlock()), QELSRCOM_E_MODE);
    EXPECT_EQ(Refusal(2, DefaultBlock(), ""), QELSRCOM_E_NAME);
    Block big = DefaultBlock();
    QelSerialCommPut32(big.data(), 120);
    EXPECT_EQ(Refusal(2, big), QELSRCOM_E_BLOCK_SIZE);
    Block decoder = DefaultBlock();
    QelSerialCommPut16(decoder.data() + QELSRCOM_PB_DECODER_KIND, 1);
    QelSerialCommPutDecoder(decoder.data(), DummyDecoder);
    // One above the M of 200 passed to the creation, so the decoder is refused; the same block
    // with exactly 200 is accepted below, which makes the bound inclusive.
    QelSerialCommPut16(decoder.data() + QELSRCOM_PB_DECODER_MAX, 201);
    EXPECT_EQ(Refusal(2, decoder, "COM1", 200), QELSRCOM_E_DECODER);
    QelSerialCommPut16(decoder.data() + QELSRCOM_PB_DECODER_MAX, 200);
    SerialClient ok;
    // Also shows that the refused attempts on COM1 left the port free to open.
    EXPECT_TRUE(ok.Create(2, "COM1", decoder, 200));
    EXPECT_TRUE(port_->Opened());
}

TEST_F(Creation, RefusesAPortThatCannotBeOpened) {
    // COM9 was not registered in SetUp, so the fake opener has nothing to give for it.
    EXPECT_EQ(Refusal(2, DefaultBlock(), "COM9"), QELSRCOM_E_PORT);
    SerialClient first;
    ASSERT_TRUE(first.Create(2, "COM1", DefaultBlock()));
    EXPECT_EQ(Refusal(2, DefaultBlock()), QELSRCOM_E_PORT); // held by the first
    // An adopted descriptor that is no character device.
    QelSerialCommAdoptPair pair{-1, nullptr};
    QelSerialCommCreateRecord record;
    // 0x10002 is mode 2 with the adopt bit, where the record's port field points to a descriptor
    // pair instead of a name. A descriptor of -1 gives the name code, not the port code.
    EXPECT_EQ(CreateAdopted(0x10002, pair, DefaultBlock(), record), nullptr);
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_NAME);
}

TEST_F(Creation, AppliesTheBlockAndNamesTheFifos) {
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_BAUD_RATE, 19200);
    b[QELSRCOM_PB_PARITY] = 2;
    b[QELSRCOM_PB_DTR_CONTROL] = 1;
    b[QELSRCOM_PB_RTS_CONTROL] = 2;
    // Odd values in reserved bytes have no effect on the settings checked below, but they must
    // come back unchanged when the block is queried.
    b[QELSRCOM_PB_RESERVED1] = 0x5A;
    b[QELSRCOM_PB_RESERVED2 + 3] = 0xA5;
    SerialClient client;
    ASSERT_TRUE(client.Create(2, "COM1", b));
    auto s = port_->Settings();
    EXPECT_EQ(s.baudRate, 19200u);
    EXPECT_EQ(s.parity, 2);
    EXPECT_TRUE(s.parityCheck);
    EXPECT_TRUE(s.rtsCtsHandshake);
    // The default block leaves both limits at 0, which stands for the defaults once a handshake is
    // on: 4096 * 50 / 100 = 2048 and 4096 * 25 / 100 = 1024.
    EXPECT_EQ(s.xonLimit, 4096u * 50 / 100); // handshake on: the default limits
    EXPECT_EQ(s.xoffLimit, 4096u * 25 / 100);
    auto changes = port_->LineChanges();
    // DTR switched on is the single explicit line change. RTS is under the handshake here, so no
    // change of it is recorded.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].line, 'D');
    EXPECT_TRUE(changes[0].on);
    EXPECT_STREQ(QelSFifoDiagGetName(client.commandFifo()), "SerComm:COM1:-->TX");
    EXPECT_STREQ(QelSFifoDiagGetName(client.resultFifo()), "SerComm:COM1:<--RX");
    Block back{};
    ASSERT_TRUE(QelSerialCommSyncQueryParams(client.object(), back.data()));
    // Compares the whole block, reserved bytes included, so the query has to return what was given
    // at creation rather than a block rebuilt from the port's settings.
    EXPECT_EQ(back, b);
    EXPECT_EQ(port_->EventMask(), 0x80u | 0x04u); // mode 2: line error, transmitter empty
}

TEST_F(Creation, FifoNamesTakeTheNameAfterTheLastBackslashAtMost20Characters) {
    // After C++ escaping this is \\.\COM12; the part after the last backslash, COM12, goes into
    // the FIFO name.
    RegisterFakePort("\\\\.\\COM12", port_);
    SerialClient a;
    ASSERT_TRUE(a.Create(2, "\\\\.\\COM12", DefaultBlock()));
    EXPECT_STREQ(QelSFifoDiagGetName(a.commandFifo()), "SerComm:COM12:-->TX");
    // Both names lead to the same port_ state, so the first client gives it up before the second
    // opens it.
    a.Destroy();
    // This path has 38 characters and no backslash. The expected FIFO name keeps its last 20,
    // which here are also exactly the part after the final slash.
    const char* longName = "/dev/serial/by-id/usb-FTDI_FT232R-if00";
    RegisterFakePort(longName, port_);
    SerialClient b;
    ASSERT_TRUE(b.Create(2, longName, DefaultBlock()));
    EXPECT_STREQ(QelSFifoDiagGetName(b.resultFifo()), "SerComm:usb-FTDI_FT232R-if00:<--RX");
}

TEST_F(Creation, CheckParamsWithAnObjectBoundsTheDecoderByItsM) {
    SerialClient client;
    ASSERT_TRUE(client.Create(2, "COM1", DefaultBlock(), 100));
    Block b = DefaultBlock();
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 1);
    QelSerialCommPutDecoder(b.data(), DummyDecoder);
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_MAX, 101);
    // The same block gets two answers: 101 passes without an object and fails against the object's
    // M of 100. The null call comes first, so the last error read below belongs to the refusal.
    EXPECT_EQ(QelSerialCommCheckParams(nullptr, QELSRCOM_PART_DECODER, b.data()), 1);
    EXPECT_EQ(QelSerialCommCheckParams(client.object(), QELSRCOM_PART_DECODER, b.data()), 0);
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_DECODER);
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_MAX, 100);
    EXPECT_EQ(QelSerialCommCheckParams(client.object(), QELSRCOM_PART_DECODER, b.data()), 1);
}

TEST(Capabilities, VersionModesEncodings) {
    EXPECT_EQ(QelSerialCommDLLVersion(), 0x6380u);
    EXPECT_EQ(QelSerialCommSupportedModes(), 0x10003u);
    EXPECT_EQ(QelSerialCommSupportedEncodings(), 3u);
    EXPECT_EQ(QelSerialCommSupportedDecodings(), 3u);
    EXPECT_EQ(QelSerialCommCheckValid(nullptr), 0);
    // Read before the destroy call that follows, which could replace the last error.
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_HANDLE);
    // Destroying a null handle reports failure by returning 0. SerialClient::Destroy does not get
    // this far with a null handle: it returns true at once.
    EXPECT_EQ(QelSerialCommDestroy(nullptr), 0);
}

} // namespace
} // namespace zorvik::test
