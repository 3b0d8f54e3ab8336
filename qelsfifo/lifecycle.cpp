// Creating and destroying FIFO handles: the checks of mode, capacity, maximum length and name,
// the block (heap or shared segment), the kernel objects, the process list and the open count.
#include "qelsfifo/lifecycle.h"

#include "qelsfifo/diag.h"
#include "qelsfifo/fifo_lock.h"
#include "qelsfifo/record.h"
#include "qelsfifo/ring.h"
#include "qelsfifo/shared.h"
#include "qelsfifo/signals.h"

#include "Platform/kernel/kernel.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

QelSFifoRecord::~QelSFifoRecord() {
    dataEvent.reset();
    if (readDone)
        zk::ResetEvent(readDone.get());
    readDone.reset();
    tag = 0;
    if (mapping)
        mapping.reset();
    else
        free(ring.base);
    ring.base = nullptr;
    mutex.reset();
}

namespace qelsfifo {

bool CreateKernelObjects(QelSFifoRecord* f, uint32_t mode, const std::string& name) {
    const bool shared = (mode & QELSFIFO_MODE_SHARED) != 0;
    if ((mode & kNotifyBits) == 0) {
        f->dataEvent.reset(zk::CreateEvent(!(mode & QELSFIFO_MODE_SIGNAL_ONCE), false,
                                           shared ? (name + ".event").c_str() : nullptr));
        if (!f->dataEvent)
            return false;
    }
    f->readDone.reset(zk::CreateEvent(true, false, shared ? (name + ".rdoev").c_str() : nullptr));
    return bool(f->readDone);
}

namespace {

// The code of a creation refused by its arguments; 0 when they are allowed.
uint32_t CheckArguments(uint32_t mode, uint32_t capacity, uint32_t maxLength, const void* last) {
    if ((mode & ~kModes) != 0 || __builtin_popcount(mode & kKindBits) > 1 ||
        ((mode & QELSFIFO_MODE_SHARED) && (mode & QELSFIFO_MODE_GROWABLE)))
        return QELSFIFO_E_MODE;
    if (capacity < kMinCapacity)
        return QELSFIFO_E_CAPACITY;
    if (maxLength == 0 || uint64_t(maxLength) + 4 > capacity)
        return QELSFIFO_E_MAX_LENGTH;
    const char* name = static_cast<const char*>(last);
    if ((mode & QELSFIFO_MODE_SHARED) &&
        (name == nullptr || *name == 0 || strlen(name) > kMaxNameLength))
        return QELSFIFO_E_NAME;
    if ((mode & kNotifyBits) != 0 && last == nullptr)
        return QELSFIFO_E_MODE;
    return 0;
}

// A private FIFO's heap block, header and signal words.
bool SetUpPrivate(QelSFifoRecord* f, uint32_t mode, uint32_t capacity, uint32_t maxLength,
                  const void* last) {
    f->ring.base = static_cast<uint8_t*>(calloc(size_t(capacity) + kHeaderSize, 1));
    if (f->ring.base == nullptr)
        return false;
    f->ring.size = size_t(capacity) + kHeaderSize;
    InitHeader(f->ring, mode, capacity, maxLength, zk::GetTickCountCoarse());
    if ((mode & kNotifyBits) != 0)
        StoreSignalWords(f, mode & kNotifyBits, static_cast<const uintptr_t*>(last));
    return CreateKernelObjects(f, mode, std::string());
}

// Destroys F with the list lock held.
void DestroyLocked(QelSFifoRecord* f) {
    {
        Lock lock(f);
        const uint32_t opens = f->Get(kOffOpenCount);
        f->Put(kOffOpenCount, opens > 0 ? opens - 1 : 0);
    }
    UnlinkRecord(f);
    delete f;
}

// Destroys every handle still open when the library is unloaded.
__attribute__((destructor)) void DestroyAll() {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    while (lib.first != nullptr)
        DestroyLocked(lib.first);
}

} // namespace

QelSFifoHandle CreateFifo(uint32_t mode, uint32_t capacity, uint32_t maxLength, const void* last) {
    if (const uint32_t refused = CheckArguments(mode, capacity, maxLength, last); refused != 0) {
        Fail(refused);
        return nullptr;
    }
    std::unique_ptr<QelSFifoRecord> f(new (std::nothrow) QelSFifoRecord());
    if (f == nullptr) {
        Fail(QELSFIFO_E_RESOURCES);
        return nullptr;
    }
    uint32_t error = QELSFIFO_E_RESOURCES;
    f->shared = (mode & QELSFIFO_MODE_SHARED) != 0;
    f->growable = (mode & QELSFIFO_MODE_GROWABLE) != 0;
    const bool ready = f->shared ? SetUpShared(f.get(), mode, capacity, maxLength,
                                               static_cast<const char*>(last), error)
                                 : SetUpPrivate(f.get(), mode, capacity, maxLength, last);
    if (!ready) {
        f.reset(); // releases what was set up before the code is left
        Fail(error);
        return nullptr;
    }
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    LinkRecord(f.get());
    Lock lock(f.get());
    f->Put(kOffOpenCount, f->Get(kOffOpenCount) + 1);
    return f.release();
}

void DestroyFifo(QelSFifoRecord* f) {
    std::lock_guard g(Lib().listLock);
    DestroyLocked(f);
}

} // namespace qelsfifo
