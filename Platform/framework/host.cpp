// The installed document framework host and the default that stands in without one.
#include "Platform/framework/host.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace zorvik {

namespace {

// With no strings, GetDocString fails for every part, so extensions match only in templates given
// their text by SetDocumentString.
class CDefaultHost final : public CFrameworkHost {
public:
    void ReportFileFailure(FileFailure what, const std::string& path, int sysError) override {
        WriteFileFailureLine(what, path, sysError);
    }
    std::string LoadString(uint32_t) override { return {}; }
};

CDefaultHost g_defaultHost;
// Constant initialisation sets the null before any static constructor runs, so it cannot overwrite
// a host installed by one.
constinit std::atomic<CFrameworkHost*> g_installedHost{nullptr};

} // namespace

CFrameworkHost& FrameworkHost() {
    // Loaded once, so the pointer tested is the pointer used. Acquire pairs with the release store
    // below: a thread that sees the host also sees it fully built.
    CFrameworkHost* host = g_installedHost.load(std::memory_order_acquire);
    return host ? *host : g_defaultHost;
}

void SetFrameworkHost(CFrameworkHost* host) {
    g_installedHost.store(host, std::memory_order_release);
}

void WriteFileFailureLine(FileFailure what, const std::string& path, int sysError) {
    const char* verb = what == FileFailure::save   ? "save"
                       : what == FileFailure::open ? "open"
                                                   : "read";
    if (sysError)
        std::fprintf(stderr, "ZorvikE: cannot %s %s: %s\n", verb, path.c_str(),
                     std::strerror(sysError));
    else
        std::fprintf(stderr, "ZorvikE: cannot %s %s\n", verb, path.c_str());
}

} // namespace zorvik
