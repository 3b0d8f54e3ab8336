// The frame of the benchmarks over the windows: wx started on the display with an active event
// loop around the run, and skipped (successfully) without a display; the window system's events
// processed until a condition holds or for a while.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zorvik::bench {

// Processes the window system's events until DONE, at most TIMEOUTMS milliseconds; false on
// time-out.
template <class Done> bool PumpUntil(Done done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    }
    return true;
}

// Processes the window system's events for MS milliseconds.
inline void Settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
}

// Starts wx, runs SETUP (true: the benchmarks are registered), the specified benchmarks, then
// TEARDOWN, and ends wx. NAME is the program's name in the skip notes. The exit status.
template <class SetUp, class TearDown>
int RunWxBenchmarks(int argc, char** argv, const char* name, SetUp setUp, TearDown tearDown) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("%s: skipped, no display (run it under xvfb-run)\n", name);
        return 0;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::printf("%s: skipped, the display cannot be opened\n", name);
        return 0;
    }
    int rc = 1;
    {
        wxEventLoop loop;
        wxEventLoopBase::SetActive(&loop);
        if (setUp()) {
            benchmark::RunSpecifiedBenchmarks();
            rc = 0;
        }
        tearDown();
        wxTheApp->ProcessIdle();
        wxEventLoopBase::SetActive(nullptr);
    }
    wxEntryCleanup();
    return rc;
}

} // namespace zorvik::bench
