// Shared FIFOs after a killed process: a writer killed with SIGKILL, also inside a write lock,
// leaves nothing a new create would join; the last close removes every object of the name.
#include "qelsfifo/qelsfifo.h"
#include "tests/qelsfifo/fifo_pattern.h"
#include "tests/support/peer.h"
#include "tests/support/shm.h"

#include "Platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using zorvik::test::KillPeer;
using zorvik::test::LeftInShm;

// The role tells the peer what to do before it is killed; the stem goes into the FIFO's name, so
// the two cases never share objects.
struct KilledCase {
    const char* role;
    const char* stem;
};

class FifoLiveness : public ::testing::TestWithParam<KilledCase> {};

TEST_P(FifoLiveness, ACreateAfterAKilledWriterStartsFreshAndTheLastCloseRemovesIt) {
    const KilledCase c = GetParam();
    const std::string name = std::string("fl-") + c.stem + "-" + std::to_string(getpid());
    zk::Handle ready = zk::CreateEvent(true, false, (name + "-ready").c_str());
    ASSERT_NE(ready, nullptr);
    // The ten messages total 1465 bytes, well below the capacity of 4096; the peer writes without
    // waiting and would exit if one did not fit.
    pid_t peer = zorvik::test::StartPeer(ZORVIK_FIFO_PEER, {c.role, name, "10"});
    ASSERT_GT(peer, 0);
    // Kept and checked only after the kill, so that a peer that never got ready does not outlive
    // the test.
    const bool peerReady = zk::WaitForSingleObject(ready, 10000) == zk::kWaitObject0;
    ASSERT_TRUE(KillPeer(peer));
    ASSERT_TRUE(peerReady);
    EXPECT_FALSE(LeftInShm(name + ".mutex").empty()); // the killed writer did not close

    QelSFifoHandle f =
        QelSFifoCreate(0x10000, fifotest::kCapacity, fifotest::kMaxLength, name.c_str());
    ASSERT_NE(f, nullptr) << std::hex << zk::GetLastError();
    // Empty, all room free and one open: neither the ten messages nor the dead writer's open count
    // was taken over.
    EXPECT_EQ(QelSFifoIsEmpty(f), 1);
    EXPECT_EQ(QelSFifoGetFreeSize(f), fifotest::kCapacity);
    EXPECT_EQ(QelSFifoDiagGetOpenCount(f), 1u);
    std::vector<unsigned char> buf(fifotest::kMaxLength);
    uint32_t len = 0;
    EXPECT_EQ(QelSFifoRead(f, buf.data(), uint32_t(buf.size()), &len), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000010u);
    ASSERT_EQ(QelSFifoWrite(f, "fresh", 5), 1) << std::hex << zk::GetLastError();
    // Would fail if the dead writer's lock still held. Eight bytes are reserved and six committed,
    // so the message must have the committed length.
    void* slot = QelSFifoLockWrite(f, 8);
    ASSERT_NE(slot, nullptr) << std::hex << zk::GetLastError();
    memcpy(slot, "locked", 6);
    ASSERT_EQ(QelSFifoCommitWrite(f, 6), 1);
    for (const char* want : {"fresh", "locked"}) {
        ASSERT_EQ(QelSFifoRead(f, buf.data(), uint32_t(buf.size()), &len), 1);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), want);
    }
    // Both handles are closed before the check, so nothing this test opened under the name is
    // still held.
    QelSFifoDestroy(f);
    zk::CloseHandle(ready);
    EXPECT_EQ(LeftInShm(name), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Killed, FifoLiveness,
                         ::testing::Values(KilledCase{"fill-and-hang", "filled"},
                                           KilledCase{"lock-write-and-hang", "locked"}));

} // namespace
