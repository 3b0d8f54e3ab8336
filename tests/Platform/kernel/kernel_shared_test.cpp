// Kernel layer across processes: named events, an abandoned named mutex, named shared memory and
// refusal of segments this layer did not make. The other process is kernel_peer.
#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"
#include "tests/support/peer.h"
#include "tests/support/shm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string UniqueName(const char* stem) {
    return std::string("kt-") + stem + "-" + std::to_string(getpid());
}

pid_t StartPeer(const std::string& role, const std::string& name) {
    return zorvik::test::StartPeer(ZORVIK_KERNEL_PEER, {role, name});
}

using zorvik::test::PeerExit;

TEST(KernelShared, NamedEventsWorkAcrossProcesses) {
    const std::string name = UniqueName("ev");
    zk::Handle go = zk::CreateEvent(false, false, (name + ".go").c_str());
    zk::Handle done = zk::CreateEvent(true, false, (name + ".done").c_str());
    zk::UniqueHandle closeGo(go), closeDone(done);
    ASSERT_NE(go, nullptr);
    ASSERT_NE(done, nullptr);
    pid_t peer = StartPeer("event", name);
    ASSERT_GT(peer, 0);
    // The peer opens both events, waits for "go" and answers on "done".
    zk::SetEvent(go);
    EXPECT_EQ(zk::WaitForSingleObject(done, 10000), zk::kWaitObject0);
    EXPECT_EQ(zk::WaitForSingleObject(done, 0), zk::kWaitObject0); // manual-reset stays set
    EXPECT_EQ(PeerExit(peer), 0);
}

TEST(KernelShared, NamedEventPulseAndMixedWait) {
    const std::string name = UniqueName("mix");
    zk::Handle shared = zk::CreateEvent(true, false, name.c_str());
    zk::Handle second = zk::CreateEvent(true, false, name.c_str()); // same event
    EXPECT_EQ(zk::GetLastError(), zk::kErrorAlreadyExists);
    zk::Handle local = zk::CreateEvent(false, false);
    zk::UniqueHandle c1(shared), c2(second), c3(local);
    zk::Handle set[] = {shared, local};
    std::atomic<bool> firstDone{false}, secondDone{false};
    std::thread t([&] {
        zk::SetEvent(local);
        while (!firstDone.load())
            zk::SleepEx(1, false);
        // A pulse releases only a thread waiting at that moment: pulse until the wait has ended.
        while (!secondDone.load()) {
            zk::PulseEvent(second);
            zk::SleepEx(1, false);
        }
    });
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 5000), zk::kWaitObject0 + 1);
    firstDone = true;
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 5000), zk::kWaitObject0);
    secondDone = true;
    t.join();
    EXPECT_EQ(zk::WaitForSingleObject(shared, 0), zk::kWaitTimeout); // pulse left it unset
    zk::SetEvent(second);
    EXPECT_EQ(zk::WaitForSingleObject(shared, 0), zk::kWaitObject0);
}

TEST(KernelShared, MutexOfADeadProcessIsAbandoned) {
    const std::string name = UniqueName("mx");
    zk::Handle m = zk::CreateMutex(false, name.c_str());
    zk::Handle held = zk::CreateEvent(true, false, (name + ".held").c_str());
    zk::Handle die = zk::CreateEvent(true, false, (name + ".die").c_str());
    ASSERT_NE(m, nullptr);
    pid_t peer = StartPeer("hold-mutex", name);
    ASSERT_GT(peer, 0);
    ASSERT_EQ(zk::WaitForSingleObject(held, 10000), zk::kWaitObject0);
    EXPECT_EQ(zk::WaitForSingleObject(m, 20), zk::kWaitTimeout);
    zk::SetEvent(die);
    EXPECT_EQ(PeerExit(peer), 0); // ends while it holds the mutex
    EXPECT_EQ(zk::WaitForSingleObject(m, 5000), zk::kWaitAbandoned0);
    EXPECT_EQ(zk::WaitForSingleObject(m, 0), zk::kWaitObject0); // re-entrant
    EXPECT_TRUE(zk::ReleaseMutex(m));
    EXPECT_TRUE(zk::ReleaseMutex(m));
    EXPECT_FALSE(zk::ReleaseMutex(m));
    zk::Handle set[] = {m, held};
    EXPECT_EQ(zk::WaitForMultipleObjects(2, set, 0), zk::kWaitFailed);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorNotSupported);
    zk::CloseHandle(m);
    zk::CloseHandle(held);
    zk::CloseHandle(die);
    // The dead peer held the same three objects: the last close here removed them.
    EXPECT_EQ(zorvik::test::LeftInShm(name), std::vector<std::string>());
}

// Initial ownership goes only to the caller that creates a named mutex; opening an existing
// one neither waits for it nor takes it.
TEST(KernelShared, OpeningANamedMutexDoesNotTakeIt) {
    const std::string name = UniqueName("mxopen");
    zk::Handle first = zk::CreateMutex(true, name.c_str());
    ASSERT_NE(first, nullptr);
    zk::UniqueHandle closeFirst(first);
    zk::Handle second = zk::CreateMutex(true, name.c_str());
    ASSERT_NE(second, nullptr);
    zk::UniqueHandle closeSecond(second);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorAlreadyExists);
    EXPECT_TRUE(zk::ReleaseMutex(first));
    EXPECT_FALSE(zk::ReleaseMutex(second)); // owned once only
    EXPECT_EQ(zk::GetLastError(), zk::kErrorNotOwner);
}

TEST(KernelShared, SharedMemoryIsSeenByBothAndGoesWithTheLastHandle) {
    const std::string name = UniqueName("mem");
    bool existed = true;
    zk::Handle mem = zk::CreateSharedMemory(name.c_str(), 4096, &existed);
    ASSERT_NE(mem, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_EQ(zk::SharedMemorySize(mem), 4096u);
    auto* bytes = static_cast<unsigned char*>(zk::SharedMemoryAddress(mem));
    EXPECT_EQ(bytes[100], 0);
    bytes[0] = 0x5A;
    pid_t peer = StartPeer("memory", name); // checks byte 0 and writes byte 1
    ASSERT_GT(peer, 0);
    EXPECT_EQ(PeerExit(peer), 0);
    EXPECT_EQ(bytes[1], 0xA5);
    struct stat st {};
    std::string path = "/dev/shm/zorvik-" + name;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    zk::CloseHandle(mem);
    EXPECT_NE(stat(path.c_str(), &st), 0);
    mem = zk::CreateSharedMemory(name.c_str(), 16, &existed);
    EXPECT_FALSE(existed);
    zk::CloseHandle(mem);
}

TEST(KernelShared, ForeignOrOpenSegmentsAreRefused) {
    struct Case {
        const char* stem;
        mode_t mode;
        const char* content;
        uint32_t error;
    } cases[] = {
        {"junk", 0600, "not a kernel segment at all, just some bytes of text for the test........",
         zk::kErrorInvalidData},
        {"short", 0600, "abc", zk::kErrorInvalidData},
        {"open", 0644, "", zk::kErrorAccessDenied},
    };
    for (const Case& c : cases) {
        const std::string name = UniqueName(c.stem);
        const std::string posix = "/zorvik-" + name;
        int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
        ASSERT_GE(fd, 0);
        fchmod(fd, c.mode);
        ASSERT_EQ(write(fd, c.content, strlen(c.content)), ssize_t(strlen(c.content)));
        close(fd);
        bool existed = false;
        EXPECT_EQ(zk::CreateSharedMemory(name.c_str(), 64, &existed), nullptr) << c.stem;
        EXPECT_EQ(zk::GetLastError(), c.error) << c.stem;
        shm_unlink(posix.c_str());
    }
    // Names cannot leave the shared-memory directory.
    zk::UniqueHandle odd(zk::CreateSharedMemory("../x/y", 16, nullptr));
    ASSERT_TRUE(odd);
    struct stat st {};
    EXPECT_EQ(stat("/dev/shm/zorvik-..%2Fx%2Fy", &st), 0);
}

// A segment of this layer with the right magic word but another kind of object in its kind
// word (offset 4) is refused with its own code, not as foreign data; with the kind word of
// shared memory the same bytes open.
TEST(KernelShared, SegmentOfAnotherKindIsRefusedWithItsOwnCode) {
    const std::string name = UniqueName("kind");
    const std::string posix = "/zorvik-" + name;
    // Prefix (64 bytes): magic "ZSK1" at 0, kind at 4 (2: event), object size 8 at 16; then the
    // 8 bytes of the object. The test holds the segment the way a live process does (a shared
    // flock), so it is joined, not set up afresh.
    unsigned char segment[72] = {'Z', 'S', 'K', '1', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
    int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    ASSERT_EQ(pwrite(fd, segment, sizeof segment, 0), ssize_t(sizeof segment));
    bool existed = false;
    zk::SetLastError(0);
    EXPECT_EQ(zk::CreateSharedMemory(name.c_str(), 8, &existed), nullptr);
    EXPECT_EQ(zk::GetLastError(), zk::kErrorInvalidHandle);
    segment[4] = 1; // shared memory
    ASSERT_EQ(pwrite(fd, segment, sizeof segment, 0), ssize_t(sizeof segment));
    zk::UniqueHandle mem(zk::CreateSharedMemory(name.c_str(), 8, &existed));
    EXPECT_TRUE(mem);
    EXPECT_TRUE(existed);
    close(fd);
    mem.reset();
    shm_unlink(posix.c_str());
}

} // namespace
