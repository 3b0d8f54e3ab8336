// Shared FIFOs between processes: 100 000 messages through a FIFO with event waits, joining
// rules, refusal of foreign segments, and a process that dies holding the FIFO's mutex.
#include "qelsfifo/qelsfifo.h"
#include "tests/qelsfifo/deadline.h"
#include "tests/qelsfifo/fifo_pattern.h"
#include "tests/support/peer.h"
#include "tests/support/shm.h"

#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The pid keeps runs going on at the same time out of each other's kernel objects: stem "bulk" in
// process 42 gives "ft-bulk-42". A peer has another pid, so it must be handed the finished name
// and cannot build it again.
std::string UniqueName(const char* stem) {
    return std::string("ft-") + stem + "-" + std::to_string(getpid());
}

pid_t StartPeer(std::vector<std::string> args) {
    return zorvik::test::StartPeer(ZORVIK_FIFO_PEER, std::move(args));
}

using fifotest::PeerExitWithin;

// Removes a file that is not a kernel object.
void Unlink(const std::string& name) {
    // The empty suffix is the segment itself. Results are ignored, because some of the four names
    // may not exist.
    for (const char* suffix : {"", ".mutex", ".event", ".rdoev"})
        shm_unlink(("/zorvik-" + name + suffix).c_str());
}

// The peer writes and this process reads. The expected bytes and length of message n come from
// Fill(n), so a lost, repeated or swapped message shows up as a mismatch without any second
// channel between the processes.
TEST(FifoShared, HundredThousandMessagesArriveIntactAndInOrder) {
    fifotest::Deadline deadline("HundredThousandMessagesArriveIntactAndInOrder");
    const std::string name = UniqueName("bulk");
    QelSFifoHandle f =
        QelSFifoCreate(0x10000, fifotest::kCapacity, fifotest::kMaxLength, name.c_str());
    ASSERT_NE(f, nullptr) << std::hex << zk::GetLastError();
    auto event = static_cast<zk::Handle>(QelSFifoGetEventHandle(f));
    ASSERT_NE(event, nullptr);
    const uint32_t total = 100000;
    pid_t peer = StartPeer({"writer", name, std::to_string(total)});
    ASSERT_GT(peer, 0);
    deadline.KillOnExpiry(peer);
    std::vector<unsigned char> got(fifotest::kMaxLength), want(fifotest::kMaxLength);
    uint32_t next = 0, bad = 0;
    while (next < total) {
        // The limit turns a stalled writer into a reported failure instead of an endless wait.
        if (zk::WaitForSingleObject(event, 10000) != zk::kWaitObject0) {
            ADD_FAILURE() << "no message for 10 s after " << next;
            break;
        }
        uint32_t len = 0;
        // One wake-up can stand for many messages, so the FIFO is drained until a read fails
        // before the next wait. The test on next comes first and stops the loop at the total.
        while (next < total && QelSFifoRead(f, got.data(), uint32_t(got.size()), &len)) {
            const uint32_t wantLen = fifotest::Fill(next, want.data());
            // The lengths are compared first, so memcmp sees only bytes that both buffers hold.
            // Mismatches are counted and checked once at the end, which keeps one early slip from
            // printing a failure for each later message.
            if (len != wantLen || memcmp(got.data(), want.data(), len) != 0)
                ++bad;
            ++next;
        }
    }
    EXPECT_EQ(next, total);
    EXPECT_EQ(bad, 0u);
    if (next < total) // the writer would wait for room for ever
        zorvik::test::KillPeer(peer);
    EXPECT_EQ(PeerExitWithin(peer), 0) << "the writing peer failed or did not end";
    EXPECT_EQ(QelSFifoIsEmpty(f), 1);
    // The count can be back at 1 only after the peer has gone, so this check has to follow the
    // wait for its exit.
    EXPECT_EQ(QelSFifoDiagGetOpenCount(f), 1u);
    QelSFifoDestroy(f);
}

TEST(FifoShared, JoiningChecksModeAndMaximumLength) {
    fifotest::Deadline deadline("JoiningChecksModeAndMaximumLength");
    const std::string name = UniqueName("join");
    QelSFifoHandle a = QelSFifoCreate(0x10000, 256, 100, name.c_str());
    ASSERT_NE(a, nullptr);
    // A joiner may not ask for longer messages than the FIFO was made for: 101 is more than 100. A
    // differing signal-once bit, tried next, is refused with the same code.
    EXPECT_EQ(QelSFifoCreate(0x10000, 256, 101, name.c_str()), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000007u);
    EXPECT_EQ(QelSFifoCreate(0x10001, 256, 100, name.c_str()), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000007u);
    QelSFifoHandle b = QelSFifoCreate(0x10000, 1024, 50, name.c_str()); // joined header unchanged
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QelSFifoDiagGetOpenCount(a), 2u);
    // The capacity of 1024 asked for by b is ignored: the free size is the 256 of the first
    // creator.
    EXPECT_EQ(QelSFifoGetFreeSize(b), 256u);
    ASSERT_EQ(QelSFifoWrite(b, "via b", 5), 1);
    char buf[100];
    uint32_t len = 0;
    ASSERT_EQ(QelSFifoRead(a, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, len), "via b");
    // A shared FIFO refuses a change of signal mode, even of the signal-once bit alone, which a
    // private one allows.
    EXPECT_EQ(QelSFifoChangeSignalMode(a, 0x1, 0x1, nullptr), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000000u);
    QelSFifoDestroy(b);
    EXPECT_EQ(QelSFifoDiagGetOpenCount(a), 1u);
    QelSFifoDestroy(a);
    // The last handle took the FIFO with it: a new one starts fresh.
    QelSFifoHandle c = QelSFifoCreate(0x10000, 512, 200, name.c_str());
    ASSERT_NE(c, nullptr);
    // 512 can only come from a new header. The old one would have reported 256 and refused a
    // maximum length of 200.
    EXPECT_EQ(QelSFifoGetFreeSize(c), 512u);
    QelSFifoDestroy(c);
}

TEST(FifoShared, ForeignSegmentsAreRefused) {
    fifotest::Deadline deadline("ForeignSegmentsAreRefused");
    const std::string zeroName = UniqueName("zero");
    bool existed = false;
    zk::UniqueHandle zeros(zk::CreateSharedMemory(zeroName.c_str(), 1000, &existed));
    ASSERT_TRUE(zeros);
    // The segment exists but carries no FIFO header, so creation must fail instead of joining it
    // or setting it up.
    EXPECT_EQ(QelSFifoCreate(0x10000, 900, 100, zeroName.c_str()), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000008u);
    // A header that claims more than the segment holds.
    auto* h = static_cast<unsigned char*>(zk::SharedMemoryAddress(zeros.get()));
    // Each pair is a byte offset in the header and a 32-bit value. The 5000 at offset 0 is far
    // beyond the 1000 bytes the segment was created with.
    const uint32_t fields[][2] = {{0, 5000}, {24, 100}, {28, 100}, {32, 1}};
    // The values are stored low byte first: 5000 is 0x1388, so offsets 0 to 3 receive 88 13 00 00.
    for (const auto& fv : fields)
        for (int b = 0; b < 4; ++b)
            h[fv[0] + b] = uint8_t(fv[1] >> (8 * b));
    EXPECT_EQ(QelSFifoCreate(0x10000, 900, 100, zeroName.c_str()), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000008u);
    zeros.reset();

    const std::string junkName = UniqueName("junk");
    // O_EXCL makes the open fail if the name is taken, so the test does not write into an existing
    // object. Because no kernel handle owns this segment, the test has to unlink it itself.
    int fd = shm_open(("/zorvik-" + junkName).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const char junk[] = "some other program's shared memory, not ours at all";
    ASSERT_EQ(write(fd, junk, sizeof junk), ssize_t(sizeof junk));
    close(fd);
    EXPECT_EQ(QelSFifoCreate(0x10000, 900, 100, junkName.c_str()), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000008u);
    Unlink(junkName);
}

// The role is both the peer's first argument and the stem of the FIFO's name. The flag tells
// whether the message written before the death can still be read afterwards.
struct DeathCase {
    const char* role;
    bool messageSurvives;
};

class FifoSharedDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(FifoSharedDeath, AProcessDyingWithTheMutexDoesNotHangTheOthers) {
    const DeathCase c = GetParam();
    fifotest::Deadline deadline(std::string("AProcessDyingWithTheMutexDoesNotHangTheOthers/") +
                                c.role);
    const std::string name = UniqueName(c.role);
    QelSFifoHandle f =
        QelSFifoCreate(0x10000, fifotest::kCapacity, fifotest::kMaxLength, name.c_str());
    ASSERT_NE(f, nullptr);
    // The message goes in before the peer starts, so that there is something for the repair to
    // keep or to drop.
    ASSERT_EQ(QelSFifoWrite(f, "before", 6), 1);
    pid_t peer = StartPeer({c.role, name});
    ASSERT_GT(peer, 0);
    deadline.KillOnExpiry(peer);
    // The peer must be gone before the next call, which then meets a mutex whose owner is dead.
    EXPECT_EQ(PeerExitWithin(peer), 0) << "the dying peer failed or did not end";
    char buf[400];
    uint32_t len = 0;
    // Peek leaves a surviving message in place, so the Clear below still has something to remove
    // in that case.
    EXPECT_EQ(QelSFifoPeek(f, buf, sizeof buf, &len), c.messageSurvives ? 1 : 0);
    if (c.messageSurvives)
        EXPECT_EQ(std::string(buf, len), "before");
    else
        EXPECT_EQ(zk::GetLastError(), 0x20000010u); // emptied by the repair
    // Clear has to work in both cases. It also makes "after" the next message out, whether or not
    // "before" survived.
    EXPECT_EQ(QelSFifoClear(f), 1);
    ASSERT_EQ(QelSFifoWrite(f, "after", 5), 1);
    ASSERT_EQ(QelSFifoRead(f, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, len), "after");
    QelSFifoDestroy(f);
    // Once the last handle is destroyed nothing may stay behind under this name, although the peer
    // ended without an orderly close.
    EXPECT_EQ(zorvik::test::LeftInShm(name), std::vector<std::string>());
}

// After "die-holding" the peek returns "before"; after "die-damaging" it fails with 0x20000010,
// the code of an empty FIFO.
INSTANTIATE_TEST_SUITE_P(Kinds, FifoSharedDeath,
                         ::testing::Values(DeathCase{"die-holding", true},
                                           DeathCase{"die-damaging", false}));

} // namespace
