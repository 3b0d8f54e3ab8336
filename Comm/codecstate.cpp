#include "Comm/codecstate.h"

#include <chrono>

namespace zorvik {

int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace zorvik
