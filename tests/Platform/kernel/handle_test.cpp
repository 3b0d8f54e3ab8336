// The owning handle zk::UniqueHandle: it closes what it holds when it goes, a move hands the
// handle over, release gives it up. Named shared memory shows the closing: its segment goes with
// the last handle.
#include "Platform/kernel/handle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class UniqueHandleTest : public ::testing::Test {
protected:
    const std::string name = "kt-handle-" + std::to_string(getpid());

    zk::Handle Open() { return zk::CreateSharedMemory(name.c_str(), 16, nullptr); }
    bool Exists() const {
        struct stat st {};
        return stat(("/dev/shm/zorvik-" + name).c_str(), &st) == 0;
    }
};

TEST_F(UniqueHandleTest, ClosesOnDestruction) {
    {
        zk::UniqueHandle h(Open());
        ASSERT_TRUE(h);
        EXPECT_TRUE(Exists());
    }
    EXPECT_FALSE(Exists());
}

TEST_F(UniqueHandleTest, MoveTransfersAndMoveAssignmentClosesTheOldHandle) {
    zk::UniqueHandle a(Open());
    const zk::Handle raw = a.get();
    zk::UniqueHandle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    a = zk::UniqueHandle(); // an empty one closes nothing
    EXPECT_TRUE(Exists());

    zk::UniqueHandle c(zk::CreateEvent(true, false));
    c = std::move(b); // closes the event, takes the segment
    EXPECT_EQ(c.get(), raw);
    EXPECT_TRUE(Exists());
    c.reset();
    EXPECT_FALSE(Exists());
}

TEST_F(UniqueHandleTest, ReleaseGivesTheHandleUpWithoutClosingIt) {
    zk::Handle raw = nullptr;
    {
        zk::UniqueHandle h(Open());
        raw = h.release();
        EXPECT_FALSE(h);
    }
    EXPECT_TRUE(Exists());
    EXPECT_TRUE(zk::CloseHandle(raw));
    EXPECT_FALSE(Exists());
}

} // namespace
