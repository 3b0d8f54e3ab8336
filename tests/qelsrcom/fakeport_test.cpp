// The serial port library over a port in memory: what it writes and when, the output lines, the
// decoder and encoder paths, purges, the synchronous hand-over and a vanishing port.
#include "qelsrcom/qelsrcom.h"
#include "qelsrcom/qelsrcom_testhook.h"

#include "tests/qelsrcom/serialclient.h"
#include "tests/qelsrcom/testcodecs.h"
#include "tests/support/fakeserialport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zorvik::test {
namespace {

using std::chrono::steady_clock;

// The fixture puts one port state behind three names, so a test chooses by name how the library
// treats the port and still inspects the same port_. Results are read through client_; what
// reached the line is read from port_.
class FakePort : public ::testing::Test {
protected:
    void SetUp() override {
        // The opener and the names have to be in place before a test calls Open, because creation
        // opens the port by name.
        QelSerialCommHookSetPortOpener(OpenFakePort);
        RegisterFakePort("COM1", port_);
        RegisterFakePort("/dev/ttyUSB0", port_);
        RegisterFakePort("/dev/serial/by-id/usb-Prolific-if00", port_);
    }
    void TearDown() override {
        // The object goes first, while the opener hook and the registered names still stand. Some
        // tests have already destroyed it themselves, so this call must also work a second time.
        client_.Destroy();
        QelSerialCommHookSetPortOpener(nullptr);
        // The hand-over tests set their own wait; without this line it would carry over into later
        // tests.
        QelSerialCommHookSetSyncWait(0);
        ClearFakePorts();
    }
    // Creates the object and takes the first result, the status report.
    void Open(const Block& block, uint32_t mode = 2, const char* name = "COM1", uint16_t m = 200,
              uint16_t b = 256) {
        // A failed ASSERT here leaves only Open, not the calling test, which then goes on and
        // fails at its next step. Of the two sizes, m bounds the body of a result message and b
        // the port's buffers.
        ASSERT_TRUE(client_.Create(mode, name, block, m, b)) << std::hex << client_.error();
        auto first = client_.Next();
        ASSERT_TRUE(first);
        ASSERT_EQ(first->type, QELSRCOM_RES_STATUS);
        // Three 32-bit words. The status tests read them at offsets 0, 4 and 8; the one at 4 is
        // the current state, the one at 8 what has changed.
        ASSERT_EQ(first->body.size(), 12u);
    }

    // Held by the test as well as by the registry, so it can still be inspected after the object
    // is destroyed or ClearFakePorts has run. It is declared before client_ and is therefore
    // destroyed after it.
    std::shared_ptr<FakePortState> port_ = std::make_shared<FakePortState>();
    SerialClient client_;
};

// Commands are handled in order, so the marker may only come back once the confirmed send before
// it is complete.
TEST_F(FakePort, SendsAndConfirmsAndTheMarkerWaitsForTheWrite) {
    Open(DefaultBlock());
    port_->SetWriteLimit(0); // the driver's queue is full
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("hello")));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    EXPECT_FALSE(client_.Next(100)); // neither confirmation nor marker while nothing is written
    // The limit holds for one write call: with 2 bytes at a time, "hello" needs at least three
    // calls, and the confirmation has to wait for the last.
    port_->SetWriteLimit(2);         // the rest goes in pieces
    auto confirm = client_.Next();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->type, QELSRCOM_RES_TRANSMITTED);
    EXPECT_EQ(confirm->Word(), 0u);
    auto marker = client_.Next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->type, QELSRCOM_RES_MARKER);
    EXPECT_EQ(port_->Written(), Bytes("hello"));

    port_->SetWriteLimit(SIZE_MAX);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND, Bytes("abc")));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND));         // no data: nothing sent
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM)); // confirmed at once
    ASSERT_TRUE(client_.Command(0x42, Bytes("x")));          // unknown: ignored
    // The very next result is already the confirmation, so the two plain sends before it have
    // posted nothing of their own.
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    // Can be compared without a further wait: "abc" was queued before the confirmed command, so it
    // has been written by the time the confirmation arrives.
    EXPECT_EQ(port_->Written(), Bytes("helloabc"));
}

// The 150 bytes fit the message length of 200, so it is the 64-byte buffer that cuts them. The
// remaining 86 bytes are dropped, not sent in a second write, and the send is still confirmed.
TEST_F(FakePort, DataLongerThanTheWriteBufferIsCut) {
    Open(DefaultBlock(), 2, "COM1", 200, 64);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(150, 'z')));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_TRANSMITTED));
    EXPECT_EQ(port_->Written(), std::vector<uint8_t>(64, 'z'));
}

class UsbPort : public FakePort, public ::testing::WithParamInterface<const char*> {};

// Each send is confirmed before the next is issued, so the recorded sizes can be assigned to their
// sends.
TEST_P(UsbPort, WritesAMultipleOf16AsHalfPlusOneThenTheRest) {
    Open(DefaultBlock(), 2, GetParam());
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(32, 1)));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_TRANSMITTED));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(33, 2)));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_TRANSMITTED));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(48, 3)));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_TRANSMITTED));
    // 32 is a multiple of 16 and goes as 32/2 + 1 = 17, then 15. 33 is not and goes whole. 48 goes
    // as 48/2 + 1 = 25, then 23. None of the pieces is itself a multiple of 16.
    EXPECT_EQ(port_->WriteSizes(), (std::vector<size_t>{17, 15, 33, 25, 23}));
}

// The name holds "USB" in any letter case.
INSTANTIATE_TEST_SUITE_P(Names, UsbPort,
                         ::testing::Values("/dev/ttyUSB0", "/dev/serial/by-id/usb-Prolific-if00"));

// A buffer size of 0 combined with a USB name and 32 bytes, the case that would otherwise be
// split. The send is confirmed all the same, so a client waiting for it does not hang.
TEST_F(FakePort, WithoutBuffersNothingIsWrittenOrRead) {
    Open(DefaultBlock(), 2, "/dev/ttyUSB0", 200, 0);
    port_->Feed(Bytes("in"));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(32, 1)));
    auto r = client_.Next();
    ASSERT_TRUE(r);
    // The confirmation is the first result, so the bytes fed before the command were not posted as
    // received data.
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    EXPECT_TRUE(port_->WriteSizes().empty());
}

// The counterpart of the USB test: the same 32 bytes under the name COM1 stay one write.
TEST_F(FakePort, OtherPortsWriteAMultipleOf16InOne) {
    Open(DefaultBlock());
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(32, 1)));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_TRANSMITTED));
    EXPECT_EQ(port_->WriteSizes(), (std::vector<size_t>{32}));
}

TEST_F(FakePort, WriteTimeOutEndsTheTransmissionShortWithStatusBit2000) {
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_TIMEOUT_WRITE);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_WRITE_CONSTANT, 30);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_WRITE_MULTIPLIER, 1);
    // Only selected bits cause a status report, so without this line the short write would pass
    // unreported.
    QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, QELSRCOM_ST_WRITE_SHORT);
    Open(b);
    port_->SetWriteLimit(0); // the line is blocked
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND, Bytes("blocked")));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    auto report = client_.Next();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->type, QELSRCOM_RES_STATUS);
    EXPECT_EQ(report->Word(8) & QELSRCOM_ST_WRITE_SHORT, QELSRCOM_ST_WRITE_SHORT);
    // The marker arrives although nothing could be written: the timed-out send was given up and no
    // longer holds back the commands behind it.
    auto marker = client_.Next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->type, QELSRCOM_RES_MARKER);
}

TEST_F(FakePort, TransmitPurgeDuringAConfirmedSendAnswersPurged) {
    Open(DefaultBlock());
    port_->SetWriteLimit(0);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("never")));
    // The purge must meet a write in progress. Without this wait it could run before the send had
    // been taken up, and the send would then stay blocked with no purge to end it.
    ASSERT_TRUE(port_->WaitForWriteCalls(1, 2000)); // the write is outstanding
    ASSERT_TRUE(QelSerialCommSyncReset(client_.object(), QELSRCOM_PURGE_TRANSMIT));
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    // A purged send is still answered, with a code in place of 0, so each confirmed send in this
    // test gets its result.
    EXPECT_EQ(r->Word(), QELSRCOM_E_PURGED);
    EXPECT_GE(port_->PurgeCount(), 1u);
    // The port takes commands again.
    port_->SetWriteLimit(SIZE_MAX);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("ok")));
    auto ok = client_.NextOf(QELSRCOM_RES_TRANSMITTED);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Word(), 0u);
}

// ---- Output word ----

struct OutputCase {
    uint32_t word;
    bool dtrBefore;    // DTR switched on first
    std::string lines; // the changes the word makes: "D1" DTR on, "R0" RTS off, "B1" break on
};

class OutputWord : public FakePort, public ::testing::WithParamInterface<OutputCase> {};

// Renders the changes from index FROM on, one letter and one digit each. Callers pass the count
// taken earlier, which leaves out the changes made at creation or during set-up.
std::string Changes(const std::vector<FakeLineChange>& changes, size_t from) {
    std::string s;
    for (size_t i = from; i < changes.size(); ++i)
        s += std::string(1, changes[i].line) + (changes[i].on ? "1" : "0");
    return s;
}

TEST_P(OutputWord, MakesTheLineChanges) {
    const OutputCase& c = GetParam();
    Open(DefaultBlock());
    if (c.dtrBefore) {
        ASSERT_TRUE(QelSerialCommSyncSetOutputs(client_.object(), QELSRCOM_OUT_DTR_ON));
    }
    // Taken after the optional DTR switch, so that change does not appear in the expected text.
    size_t before = port_->LineChanges().size();
    ASSERT_TRUE(QelSerialCommSyncSetOutputs(client_.object(), c.word));
    // Read without waiting: the synchronous call returns only after the whole sequence, pulses
    // included, has been made.
    EXPECT_EQ(Changes(port_->LineChanges(), before), c.lines) << std::hex << c.word;
}

// The lowest hex digit acts on DTR, the next on RTS, the rest on the break, in that order. 0x0341
// thus gives D1 for the 1, R1R0 for the 4 and B1B0 for the 3. Switching off is passed on even if
// the line is already off: 0x0022 yields R0 although RTS was off from creation.
INSTANTIATE_TEST_SUITE_P(
    Codes, OutputWord,
    ::testing::Values(OutputCase{0x0022, true, "D0R0"}, OutputCase{0x0001, false, "D1"},
                      OutputCase{0x0000, false, ""}, OutputCase{0x0100, false, "B1"},
                      OutputCase{0x0200, false, "B0"}, OutputCase{0x0500, false, "B1B0"},
                      // Low pulses end on: from off the line is first switched on.
                      OutputCase{0x0003, false, "D1D0D1"}, OutputCase{0x0005, false, "D1D0D1"},
                      OutputCase{0x0005, true, "D0D1"},
                      // High pulses end off: from on the line is first switched off.
                      OutputCase{0x0006, true, "D0D1D0"}, OutputCase{0x000E, false, "D1D0"},
                      OutputCase{0x0070, false, "R1R0R1"},
                      OutputCase{0x0341, false, "D1R1R0B1B0"}));

TEST_F(FakePort, TimedBreakAndPulsePauses) {
    Open(DefaultBlock());
    size_t n = port_->LineChanges().size(); // DTR and RTS off at creation
    ASSERT_TRUE(QelSerialCommSyncSetOutputs(client_.object(), 0x0500)); // 20 ms break
    auto breaks = port_->LineChanges();
    ASSERT_EQ(breaks.size(), n + 2);
    // Change n is the break going on and n + 1 its end, so their distance is the length of the
    // break, checked with 1 ms of slack.
    EXPECT_GE(breaks[n + 1].at - breaks[n].at, std::chrono::milliseconds(19));
    ASSERT_TRUE(QelSerialCommSyncSetOutputs(client_.object(), 13)); // low pulse, 4 ms
    auto pulse = port_->LineChanges();
    // DTR was off, so the low pulse takes three changes: on at n + 2, off at n + 3, on at n + 4.
    // Together with the two of the break that makes n + 5.
    ASSERT_EQ(pulse.size(), n + 5);
    // The low phase alone is timed, from n + 3 to n + 4; the preparatory switching on at n + 2
    // does not count.
    EXPECT_GE(pulse[n + 4].at - pulse[n + 3].at, std::chrono::milliseconds(3));
}

TEST_F(FakePort, BadOutputWordsAndHandshakeLines) {
    Block b = DefaultBlock();
    b[QELSRCOM_PB_DTR_CONTROL] = 2; // DTR handshake: DTR actions are ignored
    Open(b);
    // Three refusals: a word beyond 16 bits, then the digit 15 for RTS and for DTR. The last is
    // refused even though DTR actions are ignored here, so the word is checked before the
    // handshake setting is applied.
    EXPECT_FALSE(QelSerialCommSyncSetOutputs(client_.object(), 0x10000));
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_OUTPUTS);
    EXPECT_FALSE(QelSerialCommSyncSetOutputs(client_.object(), 0x00F0));
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_OUTPUTS);
    EXPECT_FALSE(QelSerialCommSyncSetOutputs(client_.object(), 0x000F));
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_OUTPUTS);
    size_t before = port_->LineChanges().size();
    ASSERT_TRUE(QelSerialCommSyncSetOutputs(client_.object(), 0x0011));
    // The word asks for both lines on; only RTS changes, and the call still succeeds.
    EXPECT_EQ(Changes(port_->LineChanges(), before), "R1");
    // The asynchronous form.
    ASSERT_TRUE(QelSerialCommAsyncSetOutputs(client_.object(), 0x0020));
    // The asynchronous call returns before the lines have changed. The marker queued behind it
    // tells when the change has been made.
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_MARKER));
    EXPECT_EQ(Changes(port_->LineChanges(), before), "R1R0");
}

// ---- Receive path ----

TEST_F(FakePort, DecodedBlocksAndDecoderErrors) {
    for (auto& n : g_decoderCalls)
        n = 0;
    // The counters are shared by the decoder tests and creation itself calls the decoder, so they
    // are zeroed before this line, not after it.
    Open(DecoderBlock(8), 1);
    EXPECT_EQ(g_decoderCalls[QELSRCOM_DEC_CHANGED], 1); // told at creation, not before
    EXPECT_EQ(g_decoderCalls[QELSRCOM_DEC_CHANGING], 0);
    port_->Feed(Bytes("one\ntwEo\n"));
    auto a = client_.Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, QELSRCOM_RES_DECODED);
    EXPECT_EQ(Text(*a), "one");
    auto e = client_.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, QELSRCOM_RES_DECODER_ERROR);
    // The error is posted in its place between the blocks and does not end the block in progress:
    // "tw" before the E and "o" after it still come out as "two".
    EXPECT_EQ(QelSerialCommGet16(e->body.data()), 0x77);
    auto b = client_.Next();
    ASSERT_TRUE(b);
    EXPECT_EQ(Text(*b), "two");
    // A block longer than the maximum stays within it.
    port_->Feed(Bytes("0123456789abc\n"));
    auto c = client_.Next();
    ASSERT_TRUE(c);
    // 13 characters arrive against a maximum of 8, so the first 8 form the block.
    EXPECT_EQ(Text(*c), "01234567");
    // A change of the decoder part tells the old decoder beforehand and the new one after.
    Block again = DecoderBlock(8);
    // The new block has the same contents as the old one, yet the decoder is told again. CHANGED
    // reaches 2 because creation accounts for the first call.
    ASSERT_TRUE(
        QelSerialCommSyncChangeParams(client_.object(), QELSRCOM_PART_DECODER, again.data()));
    EXPECT_EQ(g_decoderCalls[QELSRCOM_DEC_CHANGING], 1);
    EXPECT_EQ(g_decoderCalls[QELSRCOM_DEC_CHANGED], 2);
    ASSERT_TRUE(QelSerialCommSyncReset(client_.object(), QELSRCOM_PURGE_RECEIVE));
    // A receive purge is passed on to the decoder, giving it the chance to drop a half-built
    // block.
    EXPECT_EQ(g_decoderCalls[QELSRCOM_DEC_RESET], 1);
}

TEST_F(FakePort, ThreeCallsThatConsumeNothingDropTheRestOfTheChunk) {
    for (auto& n : g_decoderCalls)
        n = 0;
    Open(DecoderBlock(16), 1);
    port_->Feed(Bytes("ab\ncd#ef\n"));
    auto a = client_.Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(Text(*a), "ab");
    // Besides showing that nothing more comes, the 100 ms let the first chunk be finished before
    // the next is fed; otherwise "gh\n" could join it and be dropped too.
    EXPECT_FALSE(client_.Next(100)); // "#ef\n" was dropped with the chunk
    port_->Feed(Bytes("gh\n"));
    auto b = client_.Next();
    ASSERT_TRUE(b);
    // Only the unread input is dropped. The "cd" taken before the # stays in the decoder and is
    // completed by the next chunk.
    EXPECT_EQ(Text(*b), "cdgh");
    // One call per byte: 3 for "ab\n", 2 for "cd", 3 fruitless ones at the #, and 3 for "gh\n".
    EXPECT_EQ(g_decoderCalls[QELSRCOM_DEC_DATA], 3 + 2 + 3 + 3);
}

TEST_F(FakePort, ReceiveGapEndsABlock) {
    Block b = DecoderBlock(16);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_TIMEOUT_RECEIVE_GAP);
    // Neither piece contains a newline, so only 40 ms of silence can end the block. The two feeds
    // follow each other directly and therefore form one block.
    QelSerialCommPut32(b.data() + QELSRCOM_PB_GAP_TIMEOUT, 40);
    Open(b, 2);
    port_->Feed(Bytes("pa"));
    port_->Feed(Bytes("rt"));
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_DECODED);
    EXPECT_EQ(Text(*r), "part");
}

TEST_F(FakePort, WithoutDecoderEachReadIsPostedAndFitsAMessage) {
    Open(DefaultBlock(), 1, "COM1", 16, 256);
    std::vector<uint8_t> sent;
    for (int i = 0; i < 40; ++i)
        sent.push_back(static_cast<uint8_t>(i));
    port_->Feed(sent);
    std::vector<uint8_t> got;
    // How the bytes are divided is left open; 40 bytes at 16 per message need at least three
    // results. A missing result ends the test through the ASSERT, so the loop cannot hang.
    while (got.size() < sent.size()) {
        auto r = client_.Next();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->type, QELSRCOM_RES_RECEIVED);
        EXPECT_LE(r->body.size(), 16u);
        got.insert(got.end(), r->body.begin(), r->body.end());
    }
    EXPECT_EQ(got, sent);
}

TEST_F(FakePort, ContinuousReadingPostsEachByte) {
    // In mode 2 two bytes fed together still arrive as two results, whereas the mode 1 test before
    // this one accepts up to 16 bytes in each.
    Open(DefaultBlock(), 2);
    port_->Feed(Bytes("xy"));
    auto a = client_.Next();
    auto b = client_.Next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Text(*a), "x");
    EXPECT_EQ(Text(*b), "y");
}

// ---- Encoder ----

TEST_F(FakePort, EncodedSendWritesEachFrameAndConfirms) {
    Open(EncoderBlock());
    // Seven bytes make two full frames of three and a last one with the single byte left over.
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_ENCODED_CONFIRM, Bytes("abcdefg")));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    EXPECT_EQ(r->Word(), 0u);
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_MARKER));
    EXPECT_EQ(port_->Written(), Bytes("<abc><def><g>"));
    // Frames are not gathered into one write: 3 + 2 = 5 bytes for each full frame and 1 + 2 = 3
    // for the last.
    EXPECT_EQ(port_->WriteSizes(), (std::vector<size_t>{5, 5, 3}));
}

// ---- Status ----

TEST_F(FakePort, StatusReportsCarryChangesOfTheSelection) {
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, QELSRCOM_ST_CTS | QELSRCOM_ST_FRAMING);
    Open(b, 2);
    // The mask follows from the selection and the mode: with the default block the tests below
    // expect 0x04 in mode 1 and 0x80 in mode 3.
    EXPECT_EQ(port_->EventMask(), 0x08u | 0x80u | 0x04u);
    port_->SetModem(zk::serial::kModemCts);
    auto r = client_.Next();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->type, QELSRCOM_RES_STATUS);
    EXPECT_EQ(r->Word(0), 0u);
    EXPECT_EQ(r->Word(4), QELSRCOM_ST_CTS);
    EXPECT_EQ(r->Word(8), QELSRCOM_ST_CTS);
    port_->AddLineErrors(zk::serial::kLineFraming);
    auto e = client_.Next();
    ASSERT_TRUE(e);
    // The state word still holds CTS from before and also shows the general line error bit, which
    // was not selected. The change word below is limited to the selected bits that are new.
    EXPECT_EQ(e->Word(4), QELSRCOM_ST_CTS | QELSRCOM_ST_FRAMING | QELSRCOM_ST_LINE_ERROR);
    EXPECT_EQ(e->Word(8), QELSRCOM_ST_FRAMING);
    uint32_t inputs = 0;
    // SetModem takes the complete set of lines, so CTS is repeated to keep it on. Ring is not
    // selected, yet a direct query of the inputs returns it.
    port_->SetModem(zk::serial::kModemCts | zk::serial::kModemRing);
    ASSERT_TRUE(QelSerialCommSyncGetInputs(client_.object(), &inputs));
    EXPECT_EQ(inputs, QELSRCOM_ST_CTS | QELSRCOM_ST_RING);
    ASSERT_TRUE(QelSerialCommAsyncGetInputs(client_.object()));
    auto in = client_.NextOf(QELSRCOM_RES_INPUTS);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Word(), QELSRCOM_ST_CTS | QELSRCOM_ST_RING);
}

TEST_F(FakePort, ParameterChangeAppliesAndReportsItsCode) {
    Open(DefaultBlock());
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_BAUD_RATE, 115200);
    b[QELSRCOM_PB_RESERVED1] = 0x99; // not part of any group: stays as stored
    ASSERT_TRUE(QelSerialCommAsyncChangeParams(client_.object(), QELSRCOM_PART_BAUD, b.data()));
    auto r = client_.NextOf(QELSRCOM_RES_PARAMS);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Word(), 0u);
    EXPECT_EQ(port_->Settings().baudRate, 115200u);
    // Nine data bits are refused by the library's own check, which answers with its framing code.
    b[QELSRCOM_PB_DATA_BITS] = 9;
    ASSERT_TRUE(QelSerialCommAsyncChangeParams(client_.object(), QELSRCOM_PART_FRAMING, b.data()));
    r = client_.NextOf(QELSRCOM_RES_PARAMS);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Word(), QELSRCOM_E_FRAMING);
    // The driver refuses one and a half stop bits: its code, the stored block unchanged.
    b[QELSRCOM_PB_DATA_BITS] = 7;
    b[QELSRCOM_PB_STOP_BITS] = 1;
    EXPECT_FALSE(QelSerialCommSyncChangeParams(client_.object(), QELSRCOM_PART_FRAMING, b.data()));
    // This combination passes the library's check and fails only at the port, so the port's error
    // code comes through unchanged.
    EXPECT_EQ(zk::GetLastError(), zk::kErrorNotSupported);
    Block back{};
    ASSERT_TRUE(QelSerialCommSyncQueryParams(client_.object(), back.data()));
    // Neither the refused 9 nor the refused 7 was stored, while the baud rate accepted earlier
    // stays in force.
    EXPECT_EQ(back[QELSRCOM_PB_DATA_BITS], 8);
    EXPECT_EQ(QelSerialCommGet32(back.data() + QELSRCOM_PB_BAUD_RATE), 115200u);
    EXPECT_EQ(back[QELSRCOM_PB_RESERVED1], 0);
    // Starts at a value that is not the expected one, so a call that succeeds without storing
    // anything would be noticed.
    int fd = -2;
    ASSERT_TRUE(QelSerialCommSyncQueryPortHandle(client_.object(), &fd));
    EXPECT_EQ(fd, 1000);
}

// ---- Synchronous hand-over ----

TEST_F(FakePort, SecondSynchronousCallerWaitsForTheFirst) {
    Open(DefaultBlock());
    // Far longer than the first caller's break of 100 ms, so the second caller gets its turn.
    QelSerialCommHookSetSyncWait(3000);
    size_t n = port_->LineChanges().size();
    std::thread first([&] { QelSerialCommSyncSetOutputs(client_.object(), 0x0D00); }); // 100 ms
    // Once the break is on, the first call is known to be in progress. Without this wait the two
    // threads could run in either order.
    ASSERT_TRUE(port_->WaitForLineChanges(n + 1, 2000)); // the break is on
    EXPECT_TRUE(QelSerialCommSyncSetOutputs(client_.object(), QELSRCOM_OUT_DTR_ON));
    first.join();
    // The second call ran after the first had ended its break.
    EXPECT_EQ(Changes(port_->LineChanges(), n), "B1B0D1");
}

TEST_F(FakePort, SecondSynchronousCallerGivesUpAfterTheMutexWait) {
    Open(DefaultBlock());
    // Shorter than the 320 ms break, so the wait runs out while the first call is still at work.
    QelSerialCommHookSetSyncWait(50);
    size_t n = port_->LineChanges().size();
    std::thread first([&] { QelSerialCommSyncSetOutputs(client_.object(), 0x2300); }); // 320 ms
    ASSERT_TRUE(port_->WaitForLineChanges(n + 1, 2000));
    uint32_t inputs = 0;
    EXPECT_FALSE(QelSerialCommSyncGetInputs(client_.object(), &inputs));
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_SYNC_BUSY);
    // The thread uses client_, so it has to end before TearDown destroys the object.
    first.join();
}

TEST_F(FakePort, PollTimerReportsAnInputChangeWithoutLineEvent) {
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, QELSRCOM_ST_RING);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_TIMEOUT_POLL);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_POLL_PERIOD, 10);
    Open(b, 2);
    // With no event to wake the port's thread, the 10 ms poll alone can discover the ring line.
    port_->SetModem(zk::serial::kModemRing, false); // a driver that tells no event

    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_STATUS);
    EXPECT_EQ(r->Word(8), QELSRCOM_ST_RING);
}

// A decoder that takes its time (it must not, but one may).
std::atomic<int> g_slowDecoderMs{0};
// Set from within the callback and read by the test's thread, hence atomic.
std::atomic<bool> g_slowDecoderEntered{false};
// Takes all the input offered and produces no blocks. Only data calls are slow, so the call made
// at creation does not delay Open.
uint32_t SlowDecoder(uint16_t command, uint16_t offered, const uint8_t*, uint16_t* consumed,
                     uint8_t*, uint16_t, uint16_t, uint16_t*, uint16_t*, uint32_t, uint32_t) {
    if (command == QELSRCOM_DEC_DATA) {
        g_slowDecoderEntered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_slowDecoderMs.load()));
        *consumed = offered;
    }
    return 0;
}

TEST_F(FakePort, DestroyWhileTheThreadIsInACallbackReturnsInTime) {
    Block b = DefaultBlock();
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_KIND, 1);
    QelSerialCommPutDecoder(b.data(), SlowDecoder);
    QelSerialCommPut16(b.data() + QELSRCOM_PB_DECODER_MAX, 10);
    Open(b, 2);
    g_slowDecoderMs = 900;
    port_->Feed(Bytes("s"));
    // Waits up to 200 times 5 ms for the callback to begin. Destroying earlier could find the
    // thread idle and would not test the case.
    for (int i = 0; i < 200 && !g_slowDecoderEntered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(g_slowDecoderEntered);
    auto start = steady_clock::now();
    EXPECT_TRUE(client_.Destroy());
    // The decoder sleeps for 900 ms, so a Destroy that waited for it to return would exceed these
    // 700 ms.
    EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(700));
    // The thread frees the object and closes the port when the decoder returns.
    EXPECT_FALSE(port_->Closed());
    // Destroy has returned with the port still open; the clean-up follows on the port's thread, so
    // it has to be waited for.
    EXPECT_TRUE(port_->WaitForClosed(3000));
}

TEST_F(FakePort, FailedReopenLeavesThePortClosed) {
    Open(DefaultBlock(), 1);
    ASSERT_TRUE(QelSerialCommSyncReopenPort(client_.object()));
    EXPECT_TRUE(port_->Opened());
    // Restored: transmitter empty; mode 1 takes character received from the read readiness.
    EXPECT_EQ(port_->EventMask(), 0x04u);
    // Only the registry is emptied. The test still holds port_, but the name no longer leads to a
    // port when the library reopens it.
    ClearFakePorts(); // the port is gone from the system
    EXPECT_FALSE(QelSerialCommSyncReopenPort(client_.object()));
    EXPECT_EQ(zk::GetLastError(), zk::kErrorFileNotFound);
    uint32_t inputs = 0;
    EXPECT_FALSE(QelSerialCommSyncGetInputs(client_.object(), &inputs));
    // The object outlives the failed reopening: it still accepts calls and answers those that need
    // the line with the port code.
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_PORT);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("x")));
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    // A confirmed send is answered with the same code, so its sender does not wait for a line that
    // is gone.
    EXPECT_EQ(r->Word(), QELSRCOM_E_PORT);
}

// ---- The port vanishes ----

TEST_F(FakePort, VanishedPortGivesTheFatalResultAndDestroyStaysQuick) {
    Open(DefaultBlock());
    port_->Vanish();
    auto r = client_.NextOf(QELSRCOM_RES_FATAL);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Word(), zk::kErrorInvalidHandle);
    // The thread has ended: synchronous calls say so.
    for (int i = 0; i < 200 && QelSerialCommSyncReset(client_.object(), 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The fatal result can arrive shortly before the thread has ended, so the loop above retries
    // for about a second. This repeated call makes sure that the error code read next belongs to a
    // refused call.
    EXPECT_FALSE(QelSerialCommSyncReset(client_.object(), 0));
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_THREAD_ENDED);
    auto start = steady_clock::now();
    // An arbitrary value, to show that a successful Destroy leaves the caller's last error
    // untouched.
    zk::SetLastError(1234);
    EXPECT_TRUE(client_.Destroy());
    EXPECT_EQ(zk::GetLastError(), 1234u);
    EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(500));
    // No wait is needed here, unlike after the slow decoder: the thread had already ended before
    // Destroy was called.
    EXPECT_TRUE(port_->Closed());
}

// Mode 3 neither reads nor writes, so no failing transfer can reveal the loss; the poll every 10
// ms has to.
TEST_F(FakePort, VanishedPortFoundByThePollInStatusOnlyMode) {
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_TIMEOUT_POLL);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_POLL_PERIOD, 10);
    Open(b, 3);
    port_->Vanish();
    auto r = client_.NextOf(QELSRCOM_RES_FATAL);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Word(), zk::kErrorInvalidHandle);
}

TEST_F(FakePort, StatusOnlyModeDropsDataAndReadsNothing) {
    Open(DefaultBlock(), 3);
    port_->Feed(Bytes("ignored"));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("no")));
    // The first result is the answer to the send, so the bytes fed before it were not posted.
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    // The send is refused with the port code though the port is open: this mode does not transmit,
    // and the confirmation says so.
    EXPECT_EQ(r->Word(), QELSRCOM_E_PORT);
    EXPECT_TRUE(port_->Written().empty());
    EXPECT_EQ(port_->EventMask(), 0x80u);
}

} // namespace
} // namespace zorvik::test
