/*
 * Starts wx once for the test process and lets a test wait for a condition while events are
 * handled. A static initializer registers the environment, whose set-up initializes wx without
 * entering a main loop. PumpEventsUntil therefore supplies an event loop of its own when none is
 * active, and uses the running one otherwise.
 */
#include "tests/support/wxtestenv.h"

#include "Common/zorvik_wx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <thread>

namespace zorvik::test {

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << file << ":" << line << " in " << func << ": " << cond
                  << " " << msg;
}

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxSetAssertHandler(FailOnAssert);
        // Has to come before wxEntryStart, which would otherwise create an application object
        // itself; wxEntryCleanup deletes this one.
        wxApp::SetInstance(new CZorvikApp);
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "wx cannot start (is DISPLAY set?)";
        wxSetAssertHandler(FailOnAssert);
    }
    void TearDown() override { wxEntryCleanup(); }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);
    return true;
}();

} // namespace

bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    wxEventLoop loop;
    if (!active)
        wxEventLoopBase::SetActive(&loop);
    bool ok = false;
    // The condition is tested before the clock, so a timeout of 0 still evaluates it once.
    while (!(ok = done()) && std::chrono::steady_clock::now() < end) {
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The local loop is destroyed on return, so the active pointer must not keep referring to it.
    if (!active)
        wxEventLoopBase::SetActive(nullptr);
    return ok;
}

} // namespace zorvik::test
