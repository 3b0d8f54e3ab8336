// The production serial port library on pseudo-terminals, through its public header only: the
// test drives the master side as the far end of the line.
#include "qelsrcom/qelsrcom.h"

#include "tests/Platform/serial/ptyline.h"
#include "tests/qelsrcom/serialclient.h"
#include "tests/qelsrcom/testcodecs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvik::test {
namespace {

using zk::serial::test::Pty;

// A send far larger than what a pseudo-terminal holds while nobody reads it (20 KB here).
constexpr uint16_t kBigBuffer = 65000;
// M for the tests with the big send: it leaves room for 65000 bytes in one message, and both
// numbers still fit the uint16_t fields of the create record.
constexpr uint16_t kBigMessage = 65100;

// Fixture with one pseudo-terminal and one client. The library opens the slave by its path while
// the test reads, writes or closes the master.
class PtyLine : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a working
    // pseudo-terminal.
    void SetUp() override { ASSERT_TRUE(pty_.ok()); }
    // Creates the object and takes the status result that a new object delivers first. Without
    // that, the first Next in a test would return this status instead of the result it waits for.
    void Open(const Block& block, uint32_t mode = 2, uint16_t m = 200, uint16_t b = 256) {
        ASSERT_TRUE(client_.Create(mode, pty_.slavePath(), block, m, b))
            << std::hex << client_.error();
        auto first = client_.Next();
        ASSERT_TRUE(first);
        ASSERT_EQ(first->type, QELSRCOM_RES_STATUS);
    }

    // Declared before client_, so it is destroyed after it: the object lets go of the port while
    // the pseudo-terminal still exists.
    Pty pty_;
    SerialClient client_;
};

TEST_F(PtyLine, SendsConfirmsEncodesAndTheMarkerFollowsTheBytes) {
    Open(EncoderBlock());
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND, Bytes("hello ")));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("world")));
    // The plain send gives no result, so the first one to arrive confirms "world". A word of 0
    // means the bytes were written.
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    EXPECT_EQ(r->Word(), 0u);
    EXPECT_EQ(pty_.Receive(11, 2000), "hello world");
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_ENCODED_CONFIRM, Bytes("abcde")));
    r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    EXPECT_EQ(r->Word(), 0u);
    // The encoder frames up to three bytes at a time: "abc" becomes 5 bytes and "de" 4, together
    // the 9 asked for.
    EXPECT_EQ(pty_.Receive(9, 2000), "<abc><de>");
}

TEST_F(PtyLine, MarkerComesBackOnlyAfterTheSendWasWritten) {
    Open(DefaultBlock(), 2, kBigMessage, kBigBuffer);
    const size_t size = kBigBuffer;
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND, std::vector<uint8_t>(size, 'm')));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    EXPECT_FALSE(client_.Next(200)); // the far end has not read: the write is still going on
    // Reading the far end makes room for the rest of the write. The marker waits behind the send
    // in the command FIFO, so it can come back only after this.
    EXPECT_EQ(pty_.Receive(size, 10000), std::string(size, 'm'));
    auto marker = client_.Next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->type, QELSRCOM_RES_MARKER);
}

TEST_F(PtyLine, TransmitPurgeDuringAConfirmedSend) {
    Open(DefaultBlock(), 2, kBigMessage, kBigBuffer);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, std::vector<uint8_t>(kBigBuffer, 'p')));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    EXPECT_FALSE(client_.Next(100)); // still writing
    // Nobody reads the far end in this test, so the purge is what ends the write.
    ASSERT_TRUE(QelSerialCommSyncReset(client_.object(), QELSRCOM_PURGE_TRANSMIT));
    auto r = client_.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, QELSRCOM_RES_TRANSMITTED);
    // The interrupted send is still confirmed, with the purge code in place of 0. The marker after
    // it shows that the commands behind the send are still carried out.
    EXPECT_EQ(r->Word(), QELSRCOM_E_PURGED);
    auto marker = client_.Next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->type, QELSRCOM_RES_MARKER);
}

TEST_F(PtyLine, WriteTimeOutOnABlockedLineEndsTheSendShort) {
    Block b = DefaultBlock();
    QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_TIMEOUT_WRITE);
    // 100 ms, far below the 3000 ms the test waits for the report.
    QelSerialCommPut32(b.data() + QELSRCOM_PB_WRITE_CONSTANT, 100);
    // The default block selects no status events; this one has to be selected for the short write
    // to be reported.
    QelSerialCommPut32(b.data() + QELSRCOM_PB_SELECTION, QELSRCOM_ST_WRITE_SHORT);
    Open(b, 2, kBigMessage, kBigBuffer);
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND, std::vector<uint8_t>(kBigBuffer, 't')));
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_MARKER));
    auto report = client_.Next(3000); // nobody reads the far side
    ASSERT_TRUE(report);
    EXPECT_EQ(report->type, QELSRCOM_RES_STATUS);
    EXPECT_EQ(report->Word(8), QELSRCOM_ST_WRITE_SHORT);
    auto marker = client_.Next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->type, QELSRCOM_RES_MARKER);
    // Collects what did get through. Fewer than 65000 bytes means the rest of the send was
    // dropped, not just delayed.
    EXPECT_LT(pty_.Receive(kBigBuffer, 300).size(), size_t{kBigBuffer});
}

TEST_F(PtyLine, DecodedBlocksGapAndThreeEmptyCalls) {
    Block b = DecoderBlock(32);
    QelSerialCommPut32(b.data() + QELSRCOM_PB_TIMEOUT_SWITCHES, QELSRCOM_TIMEOUT_RECEIVE_GAP);
    // 50 ms without input ends an open block. The waits further down, 300 and 150 ms, are chosen
    // well above it.
    QelSerialCommPut32(b.data() + QELSRCOM_PB_GAP_TIMEOUT, 50);
    Open(b, 1);
    ASSERT_TRUE(pty_.Send("one\ntwo\n"));
    // Both lines are sent in one go, yet each comes as a result of its own, without its newline.
    auto one = client_.Next();
    auto two = client_.Next();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->type, QELSRCOM_RES_DECODED);
    EXPECT_EQ(Text(*one), "one");
    EXPECT_EQ(Text(*two), "two");
    // A pause in the line ends the block through the receive gap time-out.
    ASSERT_TRUE(pty_.Send("gap"));
    auto gap = client_.Next();
    ASSERT_TRUE(gap);
    EXPECT_EQ(Text(*gap), "gap");
    // Three calls that consume nothing drop the rest of that chunk.
    ASSERT_TRUE(pty_.Send("ab#cd\n"));
    auto rest = client_.Next(300);
    ASSERT_TRUE(rest); // "ab" ends by the gap; "#cd\n" is gone
    EXPECT_EQ(Text(*rest), "ab");
    // Three times the gap time-out passes without a result, so "cd" does not turn up late as
    // another block.
    EXPECT_FALSE(client_.Next(150));
}

TEST_F(PtyLine, ReceivedBytesWithoutDecoder) {
    Open(DefaultBlock(), 1);
    ASSERT_TRUE(pty_.Send("raw bytes"));
    std::string got;
    // The terminal may hand over the bytes in several pieces, so they are collected until all 9
    // are there. Each wait is bounded by Next, and a missing byte fails the test instead of
    // hanging it.
    while (got.size() < 9) {
        auto r = client_.Next();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->type, QELSRCOM_RES_RECEIVED);
        got += Text(*r);
    }
    EXPECT_EQ(got, "raw bytes");
}

// Mode 1 finds the hang-up through its watch of the input, mode 2 through its outstanding read.
class FarSideClosed : public PtyLine, public ::testing::WithParamInterface<uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Modes, FarSideClosed, ::testing::Values(1u, 2u));

TEST_P(FarSideClosed, GivesTheFatalResultAndDestroyIsQuick) {
    Open(DefaultBlock(), GetParam());
    pty_.CloseMaster();
    // Skips other results, such as status reports, that may come before the fatal one.
    auto fatal = client_.NextOf(QELSRCOM_RES_FATAL, 3000);
    ASSERT_TRUE(fatal);
    EXPECT_NE(fatal->Word(), 0u);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client_.Destroy());
    // With the far side gone there is nothing left to wait for, so destroy must not sit out a long
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(PtyLine, RefusesAnUnknownPortAndOneHeldByAnotherProcess) {
    SerialClient unknown;
    EXPECT_FALSE(unknown.Create(2, "/dev/ttyQelNone", DefaultBlock()));
    EXPECT_EQ(unknown.error(), QELSRCOM_E_PORT);

    int ready[2];
    // The first pipe carries the child's answer to the parent. The second carries no data: the
    // child blocks reading it until the last write end is closed, which is why the child first
    // closes its own copy of that end.
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the port as another program's open of it would, until the parent lets go.
        close(release[1]);
        int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY);
        // LOCK_NB makes a lock that is already taken show up as 'n' instead of blocking the child.
        char c = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Leaves without running destructors or exit handlers, so the child neither tears down the
        // fixture it inherited nor goes on with the test run.
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early gives end of file on
    // the read below instead of a wait without end.
    close(ready[1]);
    close(release[0]);
    char c = 0;
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    SerialClient held;
    EXPECT_FALSE(held.Create(2, pty_.slavePath(), DefaultBlock()));
    EXPECT_EQ(held.error(), QELSRCOM_E_PORT);
    // Gives the child end of file, so it exits. Waiting for it guarantees that its descriptor, and
    // the lock with it, is gone before the port is tried again.
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    SerialClient free;
    EXPECT_TRUE(free.Create(2, pty_.slavePath(), DefaultBlock()));
}

TEST_F(PtyLine, AdoptedDescriptorCannotBeReopened) {
    int fd = pty_.OpenSlave();
    ASSERT_GE(fd, 0);
    QelSerialCommAdoptPair pair{fd, nullptr};
    QelSerialCommCreateRecord record;
    // This object is held by a plain handle, not by a SerialClient, so the test itself has to
    // destroy it.
    QelSerialCommHandle object = CreateAdopted(0x10002, pair, DefaultBlock(), record);
    ASSERT_NE(object, nullptr) << std::hex << zk::GetLastError();
    // An adopted descriptor comes without a port name, so the FIFO names use "Unknown".
    EXPECT_STREQ(QelSFifoDiagGetName(record.commandFifo), "SerComm:Unknown:-->TX");
    int held = -1;
    EXPECT_TRUE(QelSerialCommSyncQueryPortHandle(object, &held));
    // The object works on the very descriptor it was given, not on a duplicate. There is no path
    // to open it from again, hence the refusal of the reopen below.
    EXPECT_EQ(held, fd);
    EXPECT_FALSE(QelSerialCommSyncReopenPort(object));
    EXPECT_EQ(zk::GetLastError(), QELSRCOM_E_MODE);
    ASSERT_TRUE(QelSerialCommSyncSetOutputs(object, 0x0011)); // no modem lines: nothing changes
    EXPECT_EQ(QelSerialCommDestroy(object), 1);
    // Creation passed ownership of the descriptor to the object, so the test does not close it;
    // F_GETFD fails on a closed descriptor.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // the adopted descriptor was closed
}

TEST_F(PtyLine, ReopenKeepsTheLineWorking) {
    Open(DefaultBlock(), 1);
    ASSERT_TRUE(QelSerialCommSyncReopenPort(client_.object()));
    ASSERT_TRUE(pty_.Send("again"));
    std::string got;
    // Unlike the test without a decoder, this loop skips results of other types that may arrive
    // around the reopen.
    while (got.size() < 5) {
        auto r = client_.Next();
        ASSERT_TRUE(r);
        if (r->type == QELSRCOM_RES_RECEIVED)
            got += Text(*r);
    }
    EXPECT_EQ(got, "again");
    // The reopened port has to work in both directions, so a confirmed send follows the received
    // bytes.
    ASSERT_TRUE(client_.Command(QELSRCOM_CMD_SEND_CONFIRM, Bytes("back")));
    ASSERT_TRUE(client_.NextOf(QELSRCOM_RES_TRANSMITTED));
    EXPECT_EQ(pty_.Receive(4, 2000), "back");
}

} // namespace
} // namespace zorvik::test
