// Several writers, one reader waiting on the event and a thread of diagnostics on one private
// FIFO: every message arrives once, in each writer's order (run under ThreadSanitizer in CI).
#include "qelsfifo/qelsfifo.h"
#include "tests/qelsfifo/deadline.h"

#include "Platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The parameter is the mode the FIFO is created with.
class FifoStress : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FifoStress, WritersReaderAndDiagnosticsTogether) {
    fifotest::Deadline deadline("WritersReaderAndDiagnosticsTogether/" +
                                std::to_string(GetParam()));
    constexpr int kWriters = 3;
    constexpr uint32_t kPerWriter = 10000;
    QelSFifoHandle f = QelSFifoCreate(GetParam(), 1024, 64, nullptr);
    ASSERT_NE(f, nullptr);
    auto event = static_cast<zk::Handle>(QelSFifoGetEventHandle(f));
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([f, w] {
            unsigned char msg[64];
            for (uint32_t i = 0; i < kPerWriter; ++i) {
                // Lengths run from 8 to 57 and start over: i = 49 gives 57, i = 50 gives 8. At
                // least 8 are needed for the number in bytes 4 to 7, and 57 stays below the
                // maximum of 64.
                const uint32_t len = 8 + (i % 50);
                // The fill comes first, because the number then overwrites part of it.
                memset(msg, w, len);
                memcpy(msg + 4, &i, 4);
                msg[0] = uint8_t(w);
                if (!QelSFifoWriteWait(f, msg, len))
                    ADD_FAILURE() << "write " << std::hex << zk::GetLastError();
            }
        });
    // Results are ignored here. The calls only have to overlap with the writers and the reader
    // without disturbing the messages.
    std::thread diag([f, &done] {
        while (!done.load()) {
            QelSFifoGetFreeSize(f);
            QelSFifoIsEmpty(f);
            QelSFifoDiagGetFifoCount();
            uint32_t since = 0;
            QelSFifoDiagGetAccessTimes(f, zk::GetTickCount(), &since, nullptr);
            QelSFifoPeekStart(f, nullptr, 0, nullptr);
        }
    });
    uint32_t next[kWriters] = {};
    uint32_t received = 0, bad = 0;
    unsigned char buf[64];
    while (received < kWriters * kPerWriter) {
        if (zk::WaitForSingleObject(event, 10000) != zk::kWaitObject0) {
            ADD_FAILURE() << "no message for 10 s after " << received;
            break;
        }
        uint32_t len = 0;
        // Draining until a read fails is required in mode 1: the event is set by a write into an
        // empty FIFO, so a message left behind could keep the next wait from ending.
        while (QelSFifoRead(f, buf, sizeof buf, &len)) {
            uint32_t w = buf[0], i;
            memcpy(&i, buf + 4, 4);
            // The range test on w comes first and guards next[w]. A gap leaves next[w] where it
            // was, so after a lost message 5 the later ones of that writer count as bad too.
            if (w >= kWriters || i != next[w] || len != 8 + (i % 50))
                ++bad;
            else
                ++next[w];
            ++received;
        }
    }
    // The diagnostics thread loops until it sees this flag, so it is set before the joins. All
    // threads use f and must have ended before it is destroyed.
    done = true;
    for (auto& t : threads)
        t.join();
    diag.join();
    EXPECT_EQ(received, kWriters * kPerWriter);
    EXPECT_EQ(bad, 0u);
    QelSFifoDestroy(f);
}

// Manual-reset event, the auto-reset event of signal-once mode, and a growable FIFO whose block
// moves while other threads call in.
INSTANTIATE_TEST_SUITE_P(Events, FifoStress, ::testing::Values(0u, 1u, 0x10u));

} // namespace
