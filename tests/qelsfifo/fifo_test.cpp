// qelsfifo inside one process: creation rules, placement, prefixes, reading and writing, locks,
// notifications, growth, signal-mode changes and diagnostics.
#include "qelsfifo/qelsfifo.h"
#include "qelsfifo/record.h"
#include "tests/qelsfifo/deadline.h"

#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A FIFO that is destroyed at the end of the test.
struct Fifo {
    // A refused creation leaves h null, which the tests of refusals look at and the destructor
    // skips. The last argument is the name of a shared FIFO or the words that describe a
    // notification.
    Fifo(uint32_t mode, uint32_t capacity, uint32_t maxLength, const void* last = nullptr)
        : h(QelSFifoCreate(mode, capacity, maxLength, last)) {}
    ~Fifo() {
        if (h != nullptr)
            QelSFifoDestroy(h);
    }
    QelSFifoHandle h;
};

std::string Msg(char c, size_t n) {
    return std::string(n, c);
}

bool Write(QelSFifoHandle h, const std::string& s) {
    return QelSFifoWrite(h, s.data(), uint32_t(s.size())) != 0;
}

// Returns the message or, on failure, the error code in decimal: an empty FIFO gives
// "<536870928>", which is 0x20000010. A failed comparison of strings thus shows the cause. The
// buffer is larger than the longest message written in these tests, 65537 bytes.
std::string Read(QelSFifoHandle h) {
    char buf[70000];
    uint32_t len = 0;
    if (!QelSFifoRead(h, buf, sizeof buf, &len)) {
        // The error code in angle brackets (built in steps: GCC 12 at -O3 warns falsely on the
        // concatenation).
        std::string failed = "<";
        failed += std::to_string(zk::GetLastError());
        failed += ">";
        return failed;
    }
    return std::string(buf, len);
}

// Whether thread TID of this process sleeps (state S or D). A test thread that has announced its
// id just before a wait and then sleeps is in that wait.
bool Asleep(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search runs from the end because a command name may itself contain a closing
    // parenthesis.
    const size_t name = stat.rfind(')'); // the state follows the command name in parentheses
    // A thread that has ended has no stat file. The text is then empty, nothing is found and the
    // answer is false.
    return name != std::string::npos && name + 2 < stat.size() &&
           (stat[name + 2] == 'S' || stat[name + 2] == 'D');
}

// Waits until the thread whose id TID holds (0 until it announces itself) sleeps.
void AwaitAsleep(const std::atomic<pid_t>& tid) {
    // The test for 0 comes first, so no lookup is made before the thread has announced itself. The
    // loop has no limit of its own; the tests that call it hold a Deadline.
    while (tid.load() == 0 || !Asleep(tid.load()))
        std::this_thread::sleep_for(1ms);
}

TEST(FifoBasics, VersionAndModes) {
    // The modes in the next check are the union of the flags used in these tests: 0x10000,
    // 0x20000, 0x40000 and 0x80000 for the kind, 0x10 for growable and 0x1 for signal-once.
    EXPECT_EQ(QelSFifoDLLVersion(), 0x4300u);
    EXPECT_EQ(QelSFifoSupportedModes(), 0xF0011u);
}

// A null name means that the creation gets an array of words as its last argument instead of a
// name.
struct CreateCase {
    uint32_t mode;
    uint32_t capacity;
    uint32_t maxLength;
    const char* name;
    uint32_t error; // 0: accepted
};

class FifoCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(FifoCreate, AcceptsOrRefusesWithItsCode) {
    const CreateCase c = GetParam();
    std::string name;
    // Short names get the pid, so that parallel runs do not join each other's FIFO. Names of 200
    // characters or more are taken as they are, because their exact length is what the case is
    // about.
    if (c.name != nullptr)
        name = std::string(c.name) + (std::strlen(c.name) < 200 ? std::to_string(getpid()) : "");
    // No message is written in this test, so the modes that notify through these words have
    // nothing to send and placeholders will do.
    uintptr_t words[4] = {1, 2, 3, 4};
    const void* last = c.name != nullptr ? static_cast<const void*>(name.c_str()) : words;
    // Clearing the code first ensures that the one found below was set by this creation.
    zk::SetLastError(0);
    Fifo f(c.mode, c.capacity, c.maxLength, last);
    if (c.error == 0) {
        EXPECT_NE(f.h, nullptr) << std::hex << zk::GetLastError();
    } else {
        EXPECT_EQ(f.h, nullptr);
        EXPECT_EQ(zk::GetLastError(), c.error);
    }
}

// Both strings are kept at namespace scope because the table below stores only pointers to their
// characters, which must stay valid until the cases run.
const std::string kLongName(251, 'n');
// The length is 241 plus the digits of the pid, so 248 for a pid of seven digits. It must be
// accepted, while the 251 characters above are refused.
const std::string kLongestName = "fifo-" + std::string(235, 'l') + "-" + std::to_string(getpid());

// Capacity 16 accepts a maximum length of 12 but not 13, so four bytes have to remain beyond the
// longest message. Capacity 15 is refused although 8 + 4 would fit, which makes the least capacity
// a rule of its own. 0x30000 names two kinds at once and 0x10010 asks for a shared FIFO that
// grows; both are refused as modes.
INSTANTIATE_TEST_SUITE_P(
    Table, FifoCreate,
    ::testing::Values(
        CreateCase{0, 16, 12, nullptr, 0}, CreateCase{0, 16, 13, nullptr, 0x20000002},
        CreateCase{0, 15, 8, nullptr, 0x20000001}, CreateCase{0, 64, 0, nullptr, 0x20000002},
        CreateCase{0x100, 64, 8, nullptr, 0x20000000},
        CreateCase{0x30000, 64, 8, nullptr, 0x20000000},
        CreateCase{0x10010, 64, 8, "fifo-sg", 0x20000000}, CreateCase{0x10000, 64, 8, "fifo-ok", 0},
        CreateCase{0x10000, 64, 8, kLongName.c_str(), 0x20000003},
        CreateCase{0x10000, 64, 8, kLongestName.c_str(), 0}, CreateCase{0x20001, 64, 8, nullptr, 0},
        CreateCase{0x80000, 64, 8, nullptr, 0}, CreateCase{0x00011, 64, 8, nullptr, 0}));

TEST(FifoBasics, SharedWithoutNameIsRefused) {
    // A missing and an empty name are refused with the same code as one that is too long.
    EXPECT_EQ(QelSFifoCreate(0x10000, 64, 8, nullptr), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000003u);
    EXPECT_EQ(QelSFifoCreate(0x10000, 64, 8, ""), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000003u);
}

TEST(FifoBasics, HandlesAreChecked) {
    EXPECT_EQ(QelSFifoCheckValid(nullptr), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000005u);
    // The bytes are aligned so that the cast pointer can be read as a record. They hold no valid
    // tag, so the write must be refused on the tag alone.
    alignas(16) unsigned char junk[256] = {};
    auto* fake = reinterpret_cast<QelSFifoHandle>(junk);
    EXPECT_EQ(QelSFifoWrite(fake, "x", 1), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000005u);
    Fifo f(0, 64, 8);
    EXPECT_EQ(QelSFifoCheckValid(f.h), 1);
    // The handle is checked before the other arguments, so the code is the one for a bad handle.
    EXPECT_EQ(QelSFifoRead(nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000005u);
}

// A record whose first tag is right but whose second is not is a damaged handle, reported with
// its own code; mended, it works again.
TEST(FifoBasics, AWrongSecondTagIsReportedAsDamage) {
    Fifo f(0, 64, 8);
    ASSERT_EQ(QelSFifoCheckValid(f.h), 1);
    // The right value is put back before the end of the test, because the destructor of f needs a
    // valid record to destroy.
    const uint32_t kept = f.h->tag2;
    f.h->tag2 = kept + 1;
    EXPECT_EQ(QelSFifoCheckValid(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), QELSFIFO_E_DAMAGED);
    EXPECT_EQ(QelSFifoWrite(f.h, "x", 1), 0);
    EXPECT_EQ(zk::GetLastError(), QELSFIFO_E_DAMAGED);
    f.h->tag2 = kept;
    EXPECT_EQ(QelSFifoCheckValid(f.h), 1);
    EXPECT_EQ(QelSFifoWrite(f.h, "x", 1), 1);
}

// The prefix stores the length less one, which moves each limit up by one: 256 is stored as 255 in
// one byte, 65536 as 0xFFFF in two, and 65537 as 0x10000, which takes four.
TEST(FifoPrefix, WidthFollowsTheMaximumLength) {
    struct Case {
        uint32_t maxLength;
        uint32_t width;
    } cases[] = {{256, 1}, {257, 2}, {65536, 2}, {65537, 4}};
    for (const Case& c : cases) {
        // The capacity is 64 more than the message, so after the write 64 less the width of the
        // prefix is free: 63, 62 or 60 bytes.
        Fifo f(0, c.maxLength + 64, c.maxLength);
        ASSERT_NE(f.h, nullptr);
        const std::string m = Msg('a', c.maxLength);
        ASSERT_TRUE(Write(f.h, m));
        EXPECT_EQ(QelSFifoGetFreeSize(f.h), 64 - c.width) << c.maxLength;
        uint32_t len = 0;
        auto* p = static_cast<unsigned char*>(QelSFifoLockRead(f.h, &len));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(len, c.maxLength);
        // The prefix lies directly before the data, low byte first. With width 2 the loop reads
        // p[-2] and p[-1]; the casts to int keep the index from wrapping round as an unsigned
        // number.
        uint32_t prefix = 0;
        for (uint32_t b = 0; b < c.width; ++b)
            prefix |= uint32_t(p[int(b) - int(c.width)]) << (8 * b);
        EXPECT_EQ(prefix, c.maxLength - 1);
        EXPECT_EQ(QelSFifoCommitRead(f.h), 1);
    }
}

TEST(FifoPlacement, WrapsToTheStartAndKeepsTheOrder) {
    Fifo f(0, 32, 16);
    // The message is written through a lock because only that gives its address, with which the
    // later places are compared. Each message of 10 takes 11 bytes with its prefix.
    void* first = QelSFifoLockWrite(f.h, 10);
    ASSERT_NE(first, nullptr);
    memcpy(first, "AAAAAAAAAA", 10);
    ASSERT_EQ(QelSFifoCommitWrite(f.h, 10), 1); // A at [0, 11)
    ASSERT_TRUE(Write(f.h, Msg('B', 10)));      // B at [11, 22)
    EXPECT_EQ(Read(f.h), Msg('A', 10));
    // 10 bytes behind the write offset are too few for 11; the 11 before the read offset do.
    void* c = QelSFifoLockWrite(f.h, 10);
    // B ends at 22, which leaves 10 bytes up to 32. C therefore goes to [0, 11) and ends exactly
    // where B begins.
    EXPECT_EQ(c, first);
    memcpy(c, "CCCCCCCCCC", 10);
    ASSERT_EQ(QelSFifoCommitWrite(f.h, 10), 1);
    // The 10 bytes at [22, 32) were skipped by the wrap and do not count as free.
    EXPECT_EQ(QelSFifoGetFreeSize(f.h), 0u);
    EXPECT_EQ(Read(f.h), Msg('B', 10));
    EXPECT_EQ(Read(f.h), Msg('C', 10));
    // Empty with offsets not at 0: the next message goes to offset 0.
    void* d = QelSFifoLockWrite(f.h, 4);
    EXPECT_EQ(d, first);
    QelSFifoCancelWrite(f.h);
    EXPECT_EQ(QelSFifoIsEmpty(f.h), 1);
}

TEST(FifoPlacement, ExactFillIsAcceptedAndTheNextWriteHasNoRoom) {
    Fifo f(0, 32, 28);
    ASSERT_TRUE(Write(f.h, Msg('x', 15))); // 16 bytes
    ASSERT_TRUE(Write(f.h, Msg('y', 15))); // the last 16 bytes
    EXPECT_EQ(QelSFifoGetFreeSize(f.h), 0u);
    // Even one byte of data needs two with its prefix, and nothing is free.
    EXPECT_FALSE(Write(f.h, "z"));
    EXPECT_EQ(zk::GetLastError(), 0x20000020u);
    EXPECT_EQ(Read(f.h), Msg('x', 15));
    // Reading x releases [0, 16) only; y still holds [16, 32).
    EXPECT_EQ(QelSFifoGetFreeSize(f.h), 16u);
    EXPECT_TRUE(Write(f.h, Msg('z', 15))); // fills the gap before the read offset exactly
    // The write position has now met the read position at 16. Equal positions also describe an
    // empty FIFO, so this and the two reads below show that full is told apart from empty.
    EXPECT_FALSE(Write(f.h, "z"));
    EXPECT_EQ(Read(f.h), Msg('y', 15));
    EXPECT_EQ(Read(f.h), Msg('z', 15));
}

TEST(FifoRead, ShortBufferFailsReportsTheLengthAndKeepsTheMessage) {
    Fifo f(0, 64, 20);
    ASSERT_TRUE(Write(f.h, "hello world"));
    char buf[16];
    uint32_t len = 99;
    // The message has 11 bytes and the buffer is given as 10. The read copies no shortened
    // message: it fails, reports the 11 that are needed and leaves the message for a second try.
    EXPECT_EQ(QelSFifoRead(f.h, buf, 10, &len), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000013u);
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(QelSFifoPeek(f.h, buf, 10, &len), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000013u);
    // PeekStart, unlike Peek, succeeds with a short buffer: it copies the 5 bytes that fit and
    // still reports the whole length of 11.
    EXPECT_EQ(QelSFifoPeekStart(f.h, buf, 5, &len), 1);
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Both output pointers may be null; the given size still has to cover the message.
    EXPECT_EQ(QelSFifoPeek(f.h, nullptr, 11, nullptr), 1);
    EXPECT_EQ(Read(f.h), "hello world");
    // The 7 shows that a failed read from an empty FIFO sets the length to 0 and does not leave it
    // as it was.
    len = 7;
    EXPECT_EQ(QelSFifoRead(f.h, buf, sizeof buf, &len), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000010u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(QelSFifoRemove(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000010u);
}

TEST(FifoWrite, LengthsAndTwoPieces) {
    Fifo f(0, 64, 8);
    // A length of 0 is refused with the same code as one above the maximum, so a message holds at
    // least one byte.
    EXPECT_EQ(QelSFifoWrite(f.h, "", 0), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000023u);
    EXPECT_EQ(QelSFifoWrite(f.h, "123456789", 9), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000023u);
    // The sum decides, not each piece: 5 + 4 is 9 and exceeds 8, though either piece alone would
    // fit.
    EXPECT_EQ(QelSFifoWrite2(f.h, "12345", 5, "6789", 4), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000023u);
    EXPECT_EQ(QelSFifoWrite2(f.h, "1234", 4, "5678", 4), 1);
    // A second piece of length 0 may be null.
    EXPECT_EQ(QelSFifoWrite2(f.h, "ab", 2, nullptr, 0), 1);
    // The two pieces come out as one message with no border between them.
    EXPECT_EQ(Read(f.h), "12345678");
    EXPECT_EQ(Read(f.h), "ab");
}

TEST(FifoLocks, LockRulesAndCommits) {
    Fifo f(0, 64, 16);
    // Ending a lock that is not held fails, with one code on the writing side and another on the
    // reading side.
    EXPECT_EQ(QelSFifoCommitWrite(f.h, 1), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000022u);
    EXPECT_EQ(QelSFifoCommitRead(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000012u);
    EXPECT_EQ(QelSFifoCancelRead(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000012u);

    // Commit of length 0 publishes nothing.
    const uint32_t freeBefore = QelSFifoGetFreeSize(f.h);
    ASSERT_NE(QelSFifoLockWrite(f.h, 10), nullptr);
    EXPECT_EQ(QelSFifoCommitWrite(f.h, 0), 1);
    EXPECT_EQ(QelSFifoIsEmpty(f.h), 1);
    EXPECT_EQ(QelSFifoGetFreeSize(f.h), freeBefore);

    // A write lock refuses writes and clear; a longer commit fails and ends the lock.
    auto* p = static_cast<char*>(QelSFifoLockWrite(f.h, 4));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(QelSFifoLockWrite(f.h, 4), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000021u);
    EXPECT_FALSE(Write(f.h, "x"));
    EXPECT_EQ(zk::GetLastError(), 0x20000021u);
    EXPECT_EQ(QelSFifoClear(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000021u);
    EXPECT_EQ(QelSFifoCommitWrite(f.h, 5), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000024u);
    EXPECT_EQ(QelSFifoIsEmpty(f.h), 1);
    // The failed commit has already ended the lock, so there is nothing left to cancel.
    EXPECT_EQ(QelSFifoCancelWrite(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000022u);
    p = static_cast<char*>(QelSFifoLockWrite(f.h, 4));
    memcpy(p, "wxyz", 4);
    // A commit may be shorter than its lock: 4 bytes were reserved and filled, 3 are published,
    // and the reader gets "wxy".
    EXPECT_EQ(QelSFifoCommitWrite(f.h, 3), 1);

    // A read lock refuses reads and clear; cancel keeps the message.
    uint32_t len = 0;
    auto* r = static_cast<char*>(QelSFifoLockRead(f.h, &len));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r, len), "wxy");
    // A null buffer with size 16 would do for this message, so the refusal comes from the lock
    // alone.
    EXPECT_EQ(QelSFifoRead(f.h, nullptr, 16, nullptr), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000011u);
    EXPECT_EQ(QelSFifoLockRead(f.h, &len), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000011u);
    EXPECT_EQ(QelSFifoClear(f.h), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000011u);
    EXPECT_EQ(QelSFifoCancelRead(f.h), 1);
    // Cancelling released the lock without removing the message, so an ordinary read now gets it.
    EXPECT_EQ(Read(f.h), "wxy");

    // A growable FIFO gives out no locks, since its block can move when it grows and a pointer
    // into the old block would then be invalid.
    Fifo g(0x10, 64, 16);
    EXPECT_EQ(QelSFifoLockWrite(g.h, 4), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000000u);
    EXPECT_EQ(QelSFifoLockRead(g.h, &len), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000000u);
}

TEST(FifoClear, DropsMessagesAndResetsTheEvent) {
    Fifo f(0, 64, 16);
    Write(f.h, "a");
    Write(f.h, "b");
    void* e = QelSFifoGetEventHandle(f.h);
    // A timeout of 0 asks for the state without blocking. The event is manual-reset, so this wait
    // does not reset it, and the timeout found at the end is the work of Clear.
    EXPECT_EQ(zk::WaitForSingleObject(static_cast<zk::Handle>(e), 0), zk::kWaitObject0);
    EXPECT_EQ(QelSFifoClear(f.h), 1);
    EXPECT_EQ(QelSFifoIsEmpty(f.h), 1);
    EXPECT_EQ(QelSFifoGetFreeSize(f.h), 64u);
    EXPECT_EQ(zk::WaitForSingleObject(static_cast<zk::Handle>(e), 0), zk::kWaitTimeout);
}

TEST(FifoGrowth, GrowingAfterWrapKeepsTheOrder) {
    Fifo f(0x10, 32, 10); // grows by 56
    ASSERT_TRUE(Write(f.h, Msg('a', 10)));
    ASSERT_TRUE(Write(f.h, Msg('b', 10)));
    // Each message takes 11 bytes, so a and b fill [0, 22). Only 10 are left behind them, and c
    // needs the place of a, which this read releases.
    EXPECT_EQ(Read(f.h), Msg('a', 10));
    ASSERT_TRUE(Write(f.h, Msg('c', 10))); // wraps to 0
    ASSERT_TRUE(Write(f.h, Msg('d', 10))); // does not fit: grows, b moves up
    ASSERT_TRUE(Write(f.h, Msg('e', 10)));
    // At the time of growth c lay before b in memory though it was written later. The reads must
    // follow the order of writing, not of addresses.
    for (char c : {'b', 'c', 'd', 'e'})
        EXPECT_EQ(Read(f.h), Msg(c, 10));
    EXPECT_EQ(QelSFifoIsEmpty(f.h), 1);
    // The capacity is now 32 + 56 = 88, and all of it is free once the FIFO is empty.
    EXPECT_EQ(QelSFifoGetFreeSize(f.h), 88u);
}

TEST(FifoEvent, ManualEventStaysSetUntilTheLastRemoval) {
    Fifo f(0, 64, 16);
    auto e = static_cast<zk::Handle>(QelSFifoGetEventHandle(f.h));
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitTimeout);
    Write(f.h, "1");
    Write(f.h, "2");
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitObject0);
    Read(f.h);
    // One message is still held after the first read, so the event stays set.
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitObject0);
    Read(f.h);
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitTimeout);
    EXPECT_NE(QelSFifoGetReadDoneEventHandle(f.h), nullptr);
}

TEST(FifoEvent, SignalOnceReleasesOneWaiterPerWriteIntoAnEmptyFifo) {
    fifotest::Deadline deadline("SignalOnceReleasesOneWaiterPerWriteIntoAnEmptyFifo");
    Fifo f(0x1, 64, 16);
    void* e = QelSFifoGetEventHandle(f.h);
    std::atomic<int> released{0};
    // The thread ids let the test see that both waiters really sleep before it writes.
    std::atomic<pid_t> tids[2] = {0, 0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&, i] {
            tids[i] = gettid();
            if (zk::WaitForSingleObject(static_cast<zk::Handle>(e), 30000) == zk::kWaitObject0)
                ++released;
        });
    // With both threads waiting before the first write, a signal that released too many would show
    // in the count.
    for (const auto& tid : tids)
        AwaitAsleep(tid); // both wait on the event
    Write(f.h, "x");
    Write(f.h, "y"); // not into an empty FIFO: no second release
    while (released.load() < 1)
        std::this_thread::sleep_for(1ms);
    // The loop above proves only that at least one waiter came through. The pause gives a wrongly
    // released second one time to be counted.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(released.load(), 1);
    // Both messages are taken out so that "z" goes into an empty FIFO and signals again, which
    // releases the second waiter and lets the joins end.
    Read(f.h);
    Read(f.h);
    Write(f.h, "z");
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 2);
}

struct NotifyCase {
    uint32_t mode;
    int expected; // notifications for three writes, then one more after the FIFO ran empty
};

class FifoNotify : public ::testing::TestWithParam<NotifyCase> {};

std::atomic<int> gApcCount{0};
// The argument is checked so that a call counts only if the third word of the registration arrived
// with it.
void CountApc(uintptr_t argument) {
    if (argument == 0x77)
        ++gApcCount;
}

TEST_P(FifoNotify, CountsFollowSignalOnce) {
    const NotifyCase c = GetParam();
    zk::Message m;
    // The tests share one thread and thus its queue, so messages left from an earlier case are
    // removed before counting.
    while (zk::PeekMessage(&m, true)) {
    }
    gApcCount = 0;
    const zk::TargetId target = zk::CreateMessageTarget();
    // The handle is declared before the FIFO and so is closed after it, which keeps it valid for
    // as long as the FIFO may notify this thread.
    zk::UniqueHandle self(zk::OpenCurrentThread());
    uintptr_t words[4];
    // What the words mean depends on the kind: a message target or a thread id, then the message
    // number and its two parameters; or, for the last kind, a function, a thread handle and the
    // argument.
    if (c.mode & 0x20000) {
        uintptr_t w[4] = {target, 1066, 5, 6};
        memcpy(words, w, sizeof w);
    } else if (c.mode & 0x40000) {
        uintptr_t w[4] = {zk::GetCurrentThreadId(), 1068, 7, 8};
        memcpy(words, w, sizeof w);
    } else {
        uintptr_t w[4] = {reinterpret_cast<uintptr_t>(&CountApc),
                          reinterpret_cast<uintptr_t>(self.get()), 0x77, 0};
        memcpy(words, w, sizeof w);
    }
    Fifo f(c.mode, 256, 16, words);
    ASSERT_NE(f.h, nullptr);
    // A FIFO that notifies by message or call has no event to hand out.
    EXPECT_EQ(QelSFifoGetEventHandle(f.h), nullptr);
    EXPECT_EQ(zk::GetLastError(), 0x20000000u);
    auto count = [&] {
        // Queued calls run only while the thread is in an alertable wait, hence the sleep of 0.
        // The exchange reads the count and sets it back to 0 for the next round.
        if (c.mode & 0x80000) {
            zk::SleepEx(0, true);
            return gApcCount.exchange(0);
        }
        int n = 0;
        while (zk::PeekMessage(&m, true)) {
            EXPECT_EQ(m.message, uint32_t(words[1]));
            EXPECT_EQ(m.wParam, words[2]);
            // A message sent to a thread instead of a target arrives with target 0.
            EXPECT_EQ(m.target, (c.mode & 0x20000) ? target : 0u);
            ++n;
        }
        return n;
    };
    // The first write goes into an empty FIFO and the other two do not. Without signal-once that
    // makes three notifications, with it only one.
    for (int i = 0; i < 3; ++i)
        Write(f.h, "m");
    EXPECT_EQ(count(), c.expected);
    // Once the FIFO is empty again, the next write notifies in either mode.
    for (int i = 0; i < 3; ++i)
        Read(f.h);
    Write(f.h, "n");
    EXPECT_EQ(count(), 1);
    zk::DestroyMessageTarget(target);
}

INSTANTIATE_TEST_SUITE_P(Modes, FifoNotify,
                         ::testing::Values(NotifyCase{0x20000, 3}, NotifyCase{0x20001, 1},
                                           NotifyCase{0x40000, 3}, NotifyCase{0x40001, 1},
                                           NotifyCase{0x80000, 3}, NotifyCase{0x80001, 1}));

TEST(FifoSignalMode, ChangesKindAndSignalsWhatIsHeld) {
    Fifo f(0, 64, 16);
    Write(f.h, "held");
    // The second argument selects the bits to change and the third gives their new values. Whether
    // the FIFO can grow is fixed at its creation.
    EXPECT_EQ(QelSFifoChangeSignalMode(f.h, 0x10, 0x10, nullptr), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000000u);
    // Two kinds of notification at once are refused.
    EXPECT_EQ(QelSFifoChangeSignalMode(f.h, 0x60000, 0x60000, nullptr), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000000u);
    // With no bits selected the call succeeds and the event stays in use.
    EXPECT_EQ(QelSFifoChangeSignalMode(f.h, 0, 0, nullptr), 1);

    zk::Message m;
    while (zk::PeekMessage(&m, true)) {
    }
    uintptr_t words[4] = {zk::GetCurrentThreadId(), 2000, 1, 2};
    ASSERT_EQ(QelSFifoChangeSignalMode(f.h, 0x40000, 0x40000, words), 1);
    // The change itself announces the message already held, once; without that the receiver would
    // not learn of it until a later write.
    ASSERT_TRUE(zk::PeekMessage(&m, true));
    EXPECT_EQ(m.message, 2000u);
    EXPECT_FALSE(zk::PeekMessage(&m, true));
    EXPECT_EQ(QelSFifoGetEventHandle(f.h), nullptr);

    // Back to event mode with signal-once: a new auto-reset event, set for the held message.
    ASSERT_EQ(QelSFifoChangeSignalMode(f.h, 0x40001, 0x1, nullptr), 1);
    // The handle has to be fetched again after each change of mode, because the event is made
    // anew.
    auto e = static_cast<zk::Handle>(QelSFifoGetEventHandle(f.h));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitObject0);
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitTimeout); // auto-reset
    // Only signal-once changes: the event is replaced by a manual-reset one.
    ASSERT_EQ(QelSFifoChangeSignalMode(f.h, 0x1, 0x0, nullptr), 1);
    e = static_cast<zk::Handle>(QelSFifoGetEventHandle(f.h));
    // Two waits in a row succeed, which an auto-reset event would not allow.
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitObject0);
    EXPECT_EQ(zk::WaitForSingleObject(e, 0), zk::kWaitObject0);
}

TEST(FifoWriteWait, WaitsForRemovalOrTimesOut) {
    fifotest::Deadline deadline("WaitsForRemovalOrTimesOut");
    // A message of 15 takes 16 bytes with its prefix, so two of them fill the 32 bytes exactly.
    Fifo f(0, 32, 15);
    ASSERT_TRUE(Write(f.h, Msg('a', 15)));
    ASSERT_TRUE(Write(f.h, Msg('b', 15)));
    // When the time is up, the code is the same as for a plain write that finds no room.
    EXPECT_EQ(QelSFifoWriteWaitTimeOut(f.h, "c", 1, 30), 0);
    EXPECT_EQ(zk::GetLastError(), 0x20000020u);
    std::atomic<pid_t> writer{0};
    // The removal waits until the main thread sleeps. If it came earlier, the write would find
    // room at once and the waiting would go untested.
    std::thread reader([&] {
        AwaitAsleep(writer); // the write found no room and waits for a removal
        QelSFifoRemove(f.h);
    });
    writer = gettid();
    EXPECT_EQ(QelSFifoWriteWait(f.h, Msg('c', 15).data(), 15), 1);
    reader.join();
    // Removing the first message made room for c at the start of the buffer, yet b is still read
    // first.
    EXPECT_EQ(Read(f.h), Msg('b', 15));
    EXPECT_EQ(Read(f.h), Msg('c', 15));
}

struct TraceLog {
    std::vector<std::string> lines;
};
TraceLog gTrace;
// Each call becomes one line of user number, name and data, with "-" for a FIFO without a name.
void Trace(uint32_t user, const char* name, uint32_t, const void* data, uint32_t len) {
    gTrace.lines.push_back(std::to_string(user) + ":" + (name ? name : "-") + ":" +
                           std::string(static_cast<const char*>(data), len));
}

TEST(FifoDiag, NamesTracesAndEnumeration) {
    gTrace.lines.clear();
    // The count covers the whole process, so the test compares it with the value before its own
    // two FIFOs.
    const uint32_t before = QelSFifoDiagGetFifoCount();
    Fifo a(0, 64, 16), b(0, 64, 16);
    EXPECT_EQ(QelSFifoDiagGetFifoCount(), before + 2);
    QelSFifoHandle seen[2] = {};
    int n = 0;
    // The enumeration continues without an argument, so its position is kept inside the library.
    // FIFOs of others are skipped, and a has to come before b, as they were created.
    for (QelSFifoHandle h = QelSFifoDiagGetFirstFifo(); h != nullptr; h = QelSFifoDiagGetNextFifo())
        if ((h == a.h || h == b.h) && n < 2)
            seen[n++] = h;
    EXPECT_EQ(seen[0], a.h);
    EXPECT_EQ(seen[1], b.h);

    static const char kName[] = "SerComm:COM1:-->TX";
    // The registration is made while no FIFO bears the name yet; it takes effect when a is given
    // the name below.
    EXPECT_EQ(QelSFifoDiagSetTraceByName(kName, 9, Trace), 1);
    // A name of 64 characters is too long to register.
    EXPECT_EQ(QelSFifoDiagSetTraceByName(std::string(64, 'x').c_str(), 1, Trace), 0);
    EXPECT_EQ(QelSFifoDiagSetName(a.h, kName), 1); // picks up the registration
    EXPECT_EQ(QelSFifoDiagGetName(a.h), kName);
    Write(a.h, "one");
    Write(b.h, "two");
    // Only the write to a is traced: b has neither the name nor a trace of its own.
    ASSERT_EQ(gTrace.lines.size(), 1u);
    EXPECT_EQ(gTrace.lines[0], "9:SerComm:COM1:-->TX:one");
    EXPECT_EQ(QelSFifoDiagSetTraceByName(kName, 10, Trace), 1); // updates open handles
    Write(a.h, "three");
    EXPECT_EQ(gTrace.lines.back(), "10:SerComm:COM1:-->TX:three");
    EXPECT_EQ(QelSFifoDiagClearTraceByName(kName), 1);
    // The second call finds no registration any more and reports that with 0.
    EXPECT_EQ(QelSFifoDiagClearTraceByName(kName), 0);
    Write(a.h, "four");
    // "four" left no line; the two are those of "one" and "three".
    EXPECT_EQ(gTrace.lines.size(), 2u);
    EXPECT_EQ(QelSFifoDiagSetTrace(b.h, 3, Trace), 1);
    Write(b.h, "five");
    EXPECT_EQ(gTrace.lines.back(), "3:-:five");
    QelSFifoDiagClearTrace(b.h);

    // The result is the time of the last write less the time passed in, as a signed number. With a
    // time 1000 ms ahead, a write 20 ms ago gives -1020. The range leaves 100 ms for a slow run.
    const uint32_t now = zk::GetTickCount();
    uint32_t sinceRead = 0, sinceWrite = 0;
    QelSFifoDiagGetAccessTimes(b.h, now + 1000, &sinceRead, &sinceWrite);
    EXPECT_GE(int32_t(sinceWrite), -1100);
    EXPECT_LE(int32_t(sinceWrite), -1000);
    EXPECT_EQ(QelSFifoDiagGetOpenCount(a.h), 1u);
}

// A trace callback runs under the FIFO's lock and may call into its own FIFO, as with the named
// mutex of a shared FIFO.
QelSFifoHandle gReentered = nullptr;
// The callback stores what it saw here, so the check can be made after the write has returned.
uint32_t gFreeInTrace = 0;
void TraceCallingIn(uint32_t, const char*, uint32_t, const void*, uint32_t) {
    gFreeInTrace = QelSFifoGetFreeSize(gReentered);
}

TEST(FifoDiag, TraceCallbackMayCallItsOwnFifo) {
    auto* f = QelSFifoCreate(0, 64, 16, nullptr);
    ASSERT_NE(f, nullptr);
    // The callback uses this handle, so it is set before the trace is installed.
    gReentered = f;
    ASSERT_EQ(QelSFifoDiagSetTrace(f, 0, TraceCallingIn), 1);
    {
        // The deadline covers only the write, the call that would hang if the lock could not be
        // taken again by the thread that holds it.
        fifotest::Deadline deadline("a write whose trace callback calls its own FIFO (deadlock)");
        QelSFifoWrite(f, "abc", 3);
    }
    // "abc" takes 4 bytes with its prefix, and 64 - 4 is 60. A trace made before the write was
    // entered would have seen 64.
    EXPECT_EQ(gFreeInTrace, 60u); // the trace comes after the offsets have moved
    EXPECT_EQ(QelSFifoGetFreeSize(f), 60u);
    QelSFifoDestroy(f);
}

} // namespace
