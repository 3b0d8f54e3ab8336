// The other process of the cross-process kernel tests: kernel_peer ROLE NAME.
#include "Platform/kernel/kernel.h"

#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string role = argv[1];
    const std::string name = argv[2];
    if (role == "event") {
        zk::Handle go = zk::CreateEvent(false, false, (name + ".go").c_str());
        zk::Handle done = zk::CreateEvent(true, false, (name + ".done").c_str());
        if (go == nullptr || done == nullptr)
            return 3;
        if (zk::WaitForSingleObject(go, 10000) != zk::kWaitObject0)
            return 4;
        zk::SetEvent(done);
        zk::CloseHandle(go);
        zk::CloseHandle(done);
        return 0;
    }
    if (role == "hold-mutex") {
        // The test made the mutex: opening it does not take it, the wait does.
        zk::Handle m = zk::CreateMutex(false, name.c_str());
        zk::Handle held = zk::CreateEvent(true, false, (name + ".held").c_str());
        zk::Handle die = zk::CreateEvent(true, false, (name + ".die").c_str());
        if (m == nullptr || held == nullptr || die == nullptr ||
            zk::WaitForSingleObject(m, 10000) != zk::kWaitObject0)
            return 3;
        zk::SetEvent(held);
        zk::WaitForSingleObject(die, 10000);
        _exit(0); // without releasing the mutex
    }
    if (role == "memory") {
        bool existed = false;
        zk::Handle mem = zk::CreateSharedMemory(name.c_str(), 4096, &existed);
        if (mem == nullptr || !existed)
            return 3;
        auto* bytes = static_cast<unsigned char*>(zk::SharedMemoryAddress(mem));
        if (bytes[0] != 0x5A)
            return 4;
        bytes[1] = 0xA5;
        zk::CloseHandle(mem);
        return 0;
    }
    return 2;
}
