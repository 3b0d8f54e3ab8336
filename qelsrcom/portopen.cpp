/*
 * Opens a port through the installed opener, or the platform layer when there is none; the atomic
 * pointer is loaded once per call, so a concurrent change cannot come between test and use.
 */
#include "qelsrcom/portopen.h"

#include <atomic>

namespace qelsrcom {
namespace {

std::atomic<PortOpener> g_opener{nullptr};

} // namespace

std::unique_ptr<zk::serial::Port> OpenPortByName(const std::string& name, bool readWrite,
                                                 uint32_t* error) {
    if (PortOpener opener = g_opener.load(std::memory_order_acquire))
        return opener(name.c_str(), readWrite, error);
    return zk::serial::OpenPort(name, readWrite, error);
}

void SetPortOpener(PortOpener opener) {
    g_opener.store(opener, std::memory_order_release);
}

} // namespace qelsrcom
