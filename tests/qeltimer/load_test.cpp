// Loading the library starts its timer thread, unloading stops it.
#include "Platform/kernel/kernel.h"
#include "qeltimer/qeltimer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The names of the symbols that the shared object at PATH defines and exports (its dynamic symbol
// table), read from the file.
std::vector<std::string> ExportedSymbols(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    auto at = [&file](size_t offset, auto& out) {
        if (offset + sizeof out > file.size()) {
            return false;
        }
        std::memcpy(&out, file.data() + offset, sizeof out);
        return true;
    };
    std::vector<std::string> names;
    Elf64_Ehdr eh{};
    if (!at(0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return names;
    }
    auto section = [&](size_t i, Elf64_Shdr& sh) {
        return at(eh.e_shoff + i * eh.e_shentsize, sh);
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sym{};
        Elf64_Shdr str{};
        if (!section(i, sym) || sym.sh_type != SHT_DYNSYM || !section(sym.sh_link, str)) {
            continue;
        }
        for (size_t k = 1; k * sizeof(Elf64_Sym) < sym.sh_size; ++k) {
            Elf64_Sym s{};
            if (!at(sym.sh_offset + k * sizeof(Elf64_Sym), s) || s.st_shndx == SHN_UNDEF ||
                ELF64_ST_BIND(s.st_info) == STB_LOCAL ||
                ELF64_ST_VISIBILITY(s.st_other) != STV_DEFAULT || s.st_name >= str.sh_size ||
                str.sh_offset + s.st_name >= file.size()) {
                continue;
            }
            names.emplace_back(file.data() + str.sh_offset + s.st_name);
        }
    }
    return names;
}

struct ExportCase {
    const char* path;
    size_t hooks; // exported QelTimerHook* functions
};

class TimerLibraryExports : public ::testing::TestWithParam<ExportCase> {};

// The production library exports the functions of qeltimer.h and the kernel layer's root, and no
// test hook; the test variant exports the five hooks of qeltimer_testhook.h as well.
TEST_P(TimerLibraryExports, OnlyItsOwnFunctions) {
    const ExportCase c = GetParam();
    const std::vector<std::string> names = ExportedSymbols(c.path);
    size_t own = 0;
    size_t hooks = 0;
    for (const std::string& name : names) {
        if (name.rfind("QelTimerHook", 0) == 0) {
            ++hooks;
        } else if (name.rfind("QelTimer", 0) == 0) {
            ++own;
        } else {
            EXPECT_EQ(name, "zorvik_kernel_root_v1") << "exported by " << c.path;
        }
    }
    EXPECT_GE(own, 16u); // the sixteen functions of qeltimer.h at least
    EXPECT_EQ(hooks, c.hooks) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Variants, TimerLibraryExports,
                         ::testing::Values(ExportCase{QELTIMER_LIBRARY_PATH, 0},
                                           ExportCase{QELTIMER_TESTING_LIBRARY_PATH, 5}));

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
    QelTimerHandle t = create(0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(start(t, 10), 1);
    EXPECT_EQ(zk::WaitForSingleObject(static_cast<zk::Handle>(handle(t)), 10000), zk::kWaitObject0);
    EXPECT_EQ(destroy(t), 1);

    ASSERT_EQ(dlclose(lib), 0);
    EXPECT_TRUE(TimerThreadsBecome(0));
}

} // namespace
