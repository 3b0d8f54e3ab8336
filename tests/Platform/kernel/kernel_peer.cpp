// The other process of the cross-process kernel tests: kernel_peer ROLE NAME.
//   hold-and-hang NAME   holds a set event, an owned mutex and written memory under NAME, sets
//                        NAME.ready and waits to be killed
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
    if (role == "hold-and-hang") {
        zk::Handle ev = zk::CreateEvent(true, true, (name + ".ev").c_str());
        zk::Handle mx = zk::CreateMutex(true, (name + ".mx").c_str());
        zk::Handle mem = zk::CreateSharedMemory((name + ".mem").c_str(), 64, nullptr);
        zk::Handle ready = zk::CreateEvent(true, false, (name + ".ready").c_str());
        if (ev == nullptr || mx == nullptr || mem == nullptr || ready == nullptr)
            return 3;
        memset(zk::SharedMemoryAddress(mem), 0x77, 64);
        zk::SetEvent(ready);
        sleep(60); // killed long before
        return 5;
    }
    return 2;
}
