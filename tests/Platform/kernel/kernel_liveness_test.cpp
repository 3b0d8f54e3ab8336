// Named objects after a killed process: a create with no live holder starts a fresh object, the
// last close in any process removes it, and opens and closes racing in threads agree on that.
#include "Platform/kernel/kernel.h"
#include "tests/support/peer.h"
#include "tests/support/shm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using zorvik::test::KillPeer;
using zorvik::test::LeftInShm;

TEST(KernelLiveness, ObjectsOfAKilledProcessStartFreshAndGoWithTheLastClose) {
    const std::string name = "kl-dead-" + std::to_string(getpid());
    zk::Handle ready = zk::CreateEvent(true, false, (name + ".ready").c_str());
    ASSERT_NE(ready, nullptr);
    pid_t peer = zorvik::test::StartPeer(ZORVIK_KERNEL_PEER, {"hold-and-hang", name});
    ASSERT_GT(peer, 0);
    const bool peerReady = zk::WaitForSingleObject(ready, 10000) == zk::kWaitObject0;
    ASSERT_TRUE(KillPeer(peer));
    ASSERT_TRUE(peerReady);
    EXPECT_EQ(LeftInShm(name).size(), 4u); // the killed peer closed nothing

    // The peer's event was set, its mutex owned and its memory written: none of it survives.
    zk::Handle ev = zk::CreateEvent(true, false, (name + ".ev").c_str());
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorSuccess);
    EXPECT_EQ(zk::WaitForSingleObject(ev, 0), zk::kWaitTimeout);

    zk::Handle mx = zk::CreateMutex(true, (name + ".mx").c_str());
    ASSERT_NE(mx, nullptr);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorSuccess);
    EXPECT_EQ(zk::WaitForSingleObject(mx, 0), zk::kWaitObject0); // owned by its creator, re-entrant
    EXPECT_TRUE(zk::ReleaseMutex(mx));
    EXPECT_TRUE(zk::ReleaseMutex(mx));
    EXPECT_FALSE(zk::ReleaseMutex(mx));

    bool existed = true;
    zk::Handle mem = zk::CreateSharedMemory((name + ".mem").c_str(), 32, &existed);
    ASSERT_NE(mem, nullptr);
    EXPECT_FALSE(existed);
    ASSERT_EQ(zk::SharedMemorySize(mem), 32u);
    const auto* bytes = static_cast<const unsigned char*>(zk::SharedMemoryAddress(mem));
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 32), std::vector<unsigned char>(32, 0));

    for (zk::Handle h : {ev, mx, mem, ready})
        zk::CloseHandle(h);
    EXPECT_EQ(LeftInShm(name), std::vector<std::string>());
}

// Threads open and close one name at once: every create succeeds, a handle's memory is never
// set up afresh under it while it is open, and the last close leaves nothing.
TEST(KernelLiveness, OpensAndClosesRacingInThreadsKeepTheObjectOfLiveHolders) {
    const std::string name = "kl-race-" + std::to_string(getpid());
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                bool existed = false;
                zk::Handle mem = zk::CreateSharedMemory(name.c_str(), 64, &existed);
                if (mem == nullptr) {
                    ++failures;
                    continue;
                }
                auto* slot = static_cast<std::atomic<unsigned char>*>(zk::SharedMemoryAddress(mem));
                slot[t].store(1);
                std::this_thread::yield();
                if (slot[t].load() != 1)
                    ++failures;
                slot[t].store(0);
                zk::CloseHandle(mem);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(LeftInShm(name), std::vector<std::string>());
}

} // namespace
