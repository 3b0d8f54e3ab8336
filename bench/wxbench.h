// The frame of the benchmarks over the windows: wx started on the display with an active event
// loop around the run, and skipped (successfully) without a display.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

namespace zorvik::bench {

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
