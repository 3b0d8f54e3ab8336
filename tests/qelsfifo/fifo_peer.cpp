// The other process of the shared-FIFO tests: fifo_peer ROLE NAME [COUNT].
//   writer NAME COUNT   joins the FIFO and writes COUNT numbered messages of varying length
//   die-holding NAME    joins, takes the FIFO's mutex, damages the header if asked, and dies
//   fill-and-hang NAME COUNT        writes COUNT messages, sets NAME-ready, waits to be killed
//   lock-write-and-hang NAME COUNT  the same, then takes a write lock before NAME-ready
#include "qelsfifo/qelsfifo.h"
#include "tests/qelsfifo/fifo_pattern.h"

#include "Platform/kernel/kernel.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string role = argv[1];
    const std::string name = argv[2];
    QelSFifoHandle f =
        QelSFifoCreate(0x10000, fifotest::kCapacity, fifotest::kMaxLength, name.c_str());
    if (f == nullptr)
        return 3;
    if (role == "writer" && argc == 4) {
        const uint32_t count = uint32_t(strtoul(argv[3], nullptr, 10));
        std::vector<unsigned char> buf(fifotest::kMaxLength);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t len = fifotest::Fill(i, buf.data());
            // Each wait for room is bounded, so a peer whose reader is gone ends by itself.
            if (!QelSFifoWriteWaitTimeOut(f, buf.data(), len, 30000))
                return 4;
        }
        QelSFifoDestroy(f);
        return 0;
    }
    if (role == "die-holding" || role == "die-damaging") {
        zk::Handle m = zk::CreateMutex(false, (name + ".mutex").c_str());
        if (m == nullptr || zk::WaitForSingleObject(m, 5000) != zk::kWaitObject0)
            return 5;
        if (role == "die-damaging") {
            zk::Handle mem = zk::CreateSharedMemory(name.c_str(), 0, nullptr);
            if (mem == nullptr)
                return 6;
            auto* header = static_cast<unsigned char*>(zk::SharedMemoryAddress(mem));
            header[36] = 7; // a message count the ring does not hold
        }
        _exit(0);
    }
    if ((role == "fill-and-hang" || role == "lock-write-and-hang") && argc == 4) {
        zk::Handle ready = zk::CreateEvent(true, false, (name + "-ready").c_str());
        const uint32_t count = uint32_t(strtoul(argv[3], nullptr, 10));
        std::vector<unsigned char> buf(fifotest::kMaxLength);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t len = fifotest::Fill(i, buf.data());
            if (!QelSFifoWrite(f, buf.data(), len))
                return 4;
        }
        if (ready == nullptr || (role == "lock-write-and-hang" && !QelSFifoLockWrite(f, 10)))
            return 5;
        zk::SetEvent(ready);
        sleep(60); // killed long before
        return 6;
    }
    return 2;
}
