// Loading the library starts its timer thread, unloading stops it.
#include "Platform/kernel/kernel.h"
#include "qeltimer/qeltimer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>

#include <chrono>
#include <thread>

namespace {

// Number of threads of this process named "qeltimer".
size_t TimerThreads() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == "qeltimer" ? 1 : 0;
    }
    return n;
}

// Polls for up to 10 s until the process has WANT timer threads.
bool TimerThreadsBecome(size_t want) {
    for (int i = 0; i < 1000; ++i) {
        if (TimerThreads() == want) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TimerLibraryLoad, LoadStartsAndUnloadStopsTheTimerThread) {
    // This executable's copy of the kernel layer sets up the shared state first, so nothing of
    // it belongs to the library that is unloaded below.
    zk::GetTickCount();
    ASSERT_EQ(TimerThreads(), 0u);

    void* lib = dlopen(QELTIMER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_TRUE(TimerThreadsBecome(1));

    auto create = reinterpret_cast<decltype(&QelTimerCreate)>(dlsym(lib, "QelTimerCreate"));
    auto start = reinterpret_cast<decltype(&QelTimerStart)>(dlsym(lib, "QelTimerStart"));
    auto handle =
        reinterpret_cast<decltype(&QelTimerGetEventHandle)>(dlsym(lib, "QelTimerGetEventHandle"));
    auto destroy = reinterpret_cast<decltype(&QelTimerDestroy)>(dlsym(lib, "QelTimerDestroy"));
    ASSERT_TRUE(create && start && handle && destroy);
    // Internal functions stay hidden.
    EXPECT_EQ(dlsym(lib, "_ZN8qeltimer6InsertERNS_9DeltaListEP14QelTimerRecordj"), nullptr);
    QELTIMER t = create(0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(start(t, 10), 1);
    EXPECT_EQ(zk::WaitForSingleObject(static_cast<zk::Handle>(handle(t)), 10000), zk::kWaitObject0);
    EXPECT_EQ(destroy(t), 1);

    ASSERT_EQ(dlclose(lib), 0);
    EXPECT_TRUE(TimerThreadsBecome(0));
}

} // namespace
