// Test support of the window tests: the wx application object is made once per test executable
// (the program's own CZorvikApp, not yet started), and every wx assertion fails the running test.
#pragma once

#include <functional>

namespace zorvik::test {

// Processes the wx events of the main thread until DONE returns true or TIMEOUT_MS has passed;
// true when DONE became true.
bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace zorvik::test
