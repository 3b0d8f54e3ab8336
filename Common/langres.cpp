#include "Common/langres.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>

namespace zorvik {

namespace {

using StringFn = const char* (*)(unsigned);
using DataFn = const unsigned char* (*)(const char*, unsigned, unsigned long*);

struct LanguageLibrary {
    void* handle = nullptr;
    StringFn string = nullptr;
    DataFn data = nullptr;
};

// Published once and never unloaded, so readers on any thread need no lock.
std::atomic<const LanguageLibrary*> g_library{nullptr};

} // namespace

bool LoadLanguageLibrary(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    auto string = reinterpret_cast<StringFn>(dlsym(handle, "ZorvikResString"));
    auto data = reinterpret_cast<DataFn>(dlsym(handle, "ZorvikResData"));
    if (!string || !data) {
        dlclose(handle);
        return false;
    }
    // The library and this record stay for the life of the process, as the program relies on.
    static LanguageLibrary records[4];
    static std::atomic<unsigned> used{0};
    // A file loaded again (the same handle) takes its record again.
    for (unsigned i = 0; i < std::min(used.load(), 4u); ++i) {
        if (records[i].handle == handle) {
            dlclose(handle);
            g_library.store(&records[i], std::memory_order_release);
            return true;
        }
    }
    unsigned slot = used.fetch_add(1);
    if (slot >= 4) {
        dlclose(handle);
        return false;
    }
    records[slot] = {handle, string, data};
    g_library.store(&records[slot], std::memory_order_release);
    return true;
}

bool LanguageLibraryLoaded() {
    return g_library.load(std::memory_order_acquire) != nullptr;
}

std::string LoadResString(uint32_t id) {
    const LanguageLibrary* lib = g_library.load(std::memory_order_acquire);
    if (!lib)
        return {};
    const char* s = lib->string(id);
    return s ? std::string(s) : std::string();
}

std::string FormatWithArgs(std::string_view format, const std::vector<std::string>& args) {
    std::string text;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == 'd')) {
            if (next < args.size())
                text += args[next++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string FormatResString(uint32_t id, const std::vector<std::string>& args) {
    return FormatWithArgs(LoadResString(id), args);
}

std::string_view LoadResData(const char* kind, uint32_t id) {
    const LanguageLibrary* lib = g_library.load(std::memory_order_acquire);
    if (!lib)
        return {};
    unsigned long size = 0;
    const unsigned char* p = lib->data(kind, id, &size);
    if (!p)
        return {};
    return std::string_view(reinterpret_cast<const char*>(p), size);
}

} // namespace zorvik
