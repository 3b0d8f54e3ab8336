// The line-event watch on a scripted line: modem changes, line errors and the transmitter as a
// driver with modem lines would tell them.
#include "Platform/serial/linewatch.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace zk::serial::detail {
namespace {

// Bounds a wait whose event is expected, so a passing test goes on as soon as it comes and only a
// failing one spends the full two seconds.
constexpr uint32_t kWaitMs = 2000;

// Each query copies one field under the mutex and returns the error field, so a test decides what
// the watch learns next. The value is written even when error is nonzero, which leaves the return
// code as the one sign of failure.
class ScriptedLine final : public LineSource {
public:
    int ModemStatus(uint32_t* status) override {
        std::lock_guard lock(mutex);
        *status = modem;
        return error;
    }
    int Counters(LineCounters* out) override {
        std::lock_guard lock(mutex);
        *out = counters;
        return error;
    }
    int TransmitterEmpty(bool* empty) override {
        std::lock_guard lock(mutex);
        *empty = transmitterEmpty;
        return error;
    }

    std::mutex mutex;
    uint32_t modem = 0;
    LineCounters counters;
    bool transmitterEmpty = true;
    int error = 0;
};

class LineWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        event = CreateEvent(true, false);
        ASSERT_NE(event, nullptr);
        watch = std::make_unique<LineWatch>(fds[0], caps, line, event);
    }
    void TearDown() override {
        // The watch goes first because it was built on the event and the read end. Closing those
        // under a living watch would leave it using dead or reused handles.
        watch.reset();
        CloseHandle(event);
        close(fds[0]);
        close(fds[1]);
    }

    // Runs CHANGE with the line's mutex held, so a change of two fields falls between two queries
    // and never inside one. CHANGE must set fields directly: calling a query of the line from it
    // would lock the same non-recursive mutex twice.
    template <typename F> void Change(F change) {
        std::lock_guard lock(line.mutex);
        change();
    }

    // The events that come within MS milliseconds (0 when none).
    uint32_t EventsWithin(uint32_t ms = kWaitMs) {
        // A result of 0 therefore has two causes: the event stayed unsignalled for the whole time,
        // or it was signalled but Take had nothing to hand out.
        if (WaitForSingleObject(event, ms) != kWaitObject0)
            return 0;
        return watch->Take();
    }

    LineCaps caps{true, true, true};
    ScriptedLine line;
    int fds[2] = {-1, -1};
    Handle event = nullptr;
    std::unique_ptr<LineWatch> watch;
};

struct ChangeCase {
    const char* name;
    void (*change)(ScriptedLine&);
    uint32_t event;
};

class LineChange : public LineWatchTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(LineChange, IsReportedWhenWatched) {
    ASSERT_EQ(watch->SetMask(GetParam().event), kErrorSuccess);
    Change([&] { GetParam().change(line); });
    // The whole mask is compared, so an extra event bit fails the test as much as a lost one.
    EXPECT_EQ(EventsWithin(), GetParam().event);
    EXPECT_EQ(EventsWithin(30), 0u); // once per change
}

TEST_P(LineChange, IsNotReportedWhenNotWatched) {
    // The watch stays busy with the other events. For the Cts case these are Dsr, Dcd, Ring, Break
    // and Error; the Framing, Overrun and Parity cases all remove the shared kEventError.
    uint32_t others = (kEventCts | kEventDsr | kEventDcd | kEventRing | kEventBreak | kEventError) &
                      ~GetParam().event;
    ASSERT_EQ(watch->SetMask(others), kErrorSuccess);
    Change([&] { GetParam().change(line); });
    EXPECT_EQ(EventsWithin(30), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineChange,
    ::testing::Values(
        ChangeCase{"Cts", [](ScriptedLine& l) { l.modem ^= kModemCts; }, kEventCts},
        ChangeCase{"Dsr", [](ScriptedLine& l) { l.modem ^= kModemDsr; }, kEventDsr},
        ChangeCase{"Dcd", [](ScriptedLine& l) { l.modem ^= kModemDcd; }, kEventDcd},
        ChangeCase{"Ring", [](ScriptedLine& l) { l.modem ^= kModemRing; }, kEventRing},
        ChangeCase{"Break", [](ScriptedLine& l) { ++l.counters.brk; }, kEventBreak},
        ChangeCase{"Framing", [](ScriptedLine& l) { ++l.counters.frame; }, kEventError},
        ChangeCase{"Overrun", [](ScriptedLine& l) { ++l.counters.overrun; }, kEventError},
        ChangeCase{"Parity", [](ScriptedLine& l) { ++l.counters.parity; }, kEventError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineWatchTest, ChangeBeforeMaskIsNotReported) {
    Change([&] { line.modem = kModemCts | kModemDsr; });
    ASSERT_EQ(watch->SetMask(kEventCts | kEventDsr), kErrorSuccess);
    EXPECT_EQ(EventsWithin(30), 0u);
    // From CTS and DSR to DSR alone only CTS differs, so exactly one event is due. It is measured
    // from the state found by SetMask, not from the zero the line started with.
    Change([&] { line.modem = kModemDsr; });
    EXPECT_EQ(EventsWithin(), kEventCts);
}

TEST_F(LineWatchTest, TransmitterEmptyComesOnceWhenQueueDrains) {
    ASSERT_EQ(watch->SetMask(kEventTxEmpty), kErrorSuccess);
    // The transmitter has to be busy before arming, or the report would come at once, as it does
    // further down.
    Change([&] { line.transmitterEmpty = false; });
    ASSERT_EQ(watch->ArmTransmitterEmpty(), kErrorSuccess);
    EXPECT_EQ(EventsWithin(30), 0u);
    Change([&] { line.transmitterEmpty = true; });
    EXPECT_EQ(EventsWithin(), kEventTxEmpty);
    EXPECT_EQ(EventsWithin(30), 0u);
    // Armed while already empty: at once.
    ASSERT_EQ(watch->ArmTransmitterEmpty(), kErrorSuccess);
    // A wait of 0 ms demands that the event is already signalled when ArmTransmitterEmpty returns.
    EXPECT_EQ(EventsWithin(0), kEventTxEmpty);
    // Not watched: armed, but not reported.
    ASSERT_EQ(watch->SetMask(kEventCts), kErrorSuccess);
    ASSERT_EQ(watch->ArmTransmitterEmpty(), kErrorSuccess);
    EXPECT_EQ(EventsWithin(30), 0u);
}

TEST_F(LineWatchTest, VanishedLineStopsTheWatch) {
    ASSERT_EQ(watch->SetMask(kEventCts), kErrorSuccess);
    Change([&] { line.error = EIO; });
    // No event tells of the failure. The wait also gives the watch time to meet the error before
    // SetMask is asked about it.
    EXPECT_EQ(EventsWithin(30), 0u);
    EXPECT_EQ(watch->SetMask(kEventCts), kErrorInvalidHandle);
    Change([&] {
        line.error = 0;
        // CTS changes in the same step as the error clears, so a watch that had recovered would
        // have something to report.
        line.modem = kModemCts;
    });
    EXPECT_EQ(EventsWithin(30), 0u); // a line gone stays gone
}

TEST_F(LineWatchTest, LinesWithoutCapsAreNotWatched) {
    // The old watch is destroyed before its successor is built, so two watches never share the
    // event and the descriptor.
    watch.reset();
    caps = LineCaps{};
    watch = std::make_unique<LineWatch>(fds[0], caps, line, event);
    // Asking for events the line cannot tell is accepted; they just do not come.
    ASSERT_EQ(watch->SetMask(kEventCts | kEventError), kErrorSuccess);
    Change([&] {
        line.modem = kModemCts;
        ++line.counters.frame;
    });
    EXPECT_EQ(EventsWithin(30), 0u);
}

TEST_F(LineWatchTest, BytesArrivedOnTheDescriptor) {
    ASSERT_EQ(watch->SetMask(kEventRxChar), kErrorSuccess);
    EXPECT_EQ(EventsWithin(0), 0u);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(EventsWithin(), kEventRxChar);
}

} // namespace
} // namespace zk::serial::detail
