// Changes of a FIFO's signal mode: the signal words of the message and APC kinds, the data event
// of event mode, and one notification for what is held when the kind changes.
#include "qelsfifo/signals.h"

#include "qelsfifo/fifo_lock.h"
#include "qelsfifo/record.h"

#include "Platform/kernel/kernel.h"

namespace qelsfifo {

void StoreSignalWords(QelSFifoRecord* f, uint32_t kind, const uintptr_t* words) {
    const int n = (kind & QELSFIFO_MODE_APC) ? 3 : 4;
    for (int i = 0; i < n; ++i)
        f->SetSignalWord(i, words[i]);
}

int ChangeSignalMode(QelSFifoRecord* f, uint32_t mask, uint32_t value, const uintptr_t* words) {
    if (mask == 0)
        return 1;
    Lock lock(f);
    if (!lock.Ok())
        return 0;
    const uint32_t old = f->Mode();
    if ((mask & ~kChangeMask) != 0 || f->shared)
        return Fail(QELSFIFO_E_MODE);
    const uint32_t mode = (mask & value) | (~mask & old);
    if (__builtin_popcount(mode & kNotifyBits) > 1)
        return Fail(QELSFIFO_E_MODE);
    if (mode == old)
        return 1;
    const uint32_t oldKind = old & kNotifyBits, newKind = mode & kNotifyBits;
    if (newKind != 0 && newKind != oldKind) {
        if (words == nullptr)
            return Fail(QELSFIFO_E_MODE);
        StoreSignalWords(f, newKind, words);
        f->dataEvent.reset();
    } else if (newKind == 0 && (oldKind != 0 || ((mode ^ old) & QELSFIFO_MODE_SIGNAL_ONCE) != 0)) {
        zk::Handle e = zk::CreateEvent(!(mode & QELSFIFO_MODE_SIGNAL_ONCE), false, nullptr);
        if (e == nullptr)
            return Fail(QELSFIFO_E_RESOURCES);
        f->dataEvent.reset(e);
    }
    f->Put(kOffMode, mode);
    const bool held = f->Get(kOffCount) != 0;
    if (newKind == 0) {
        if (held)
            zk::SetEvent(f->dataEvent.get());
        else
            zk::ResetEvent(f->dataEvent.get());
    } else if (held) {
        // One notification for what is held: as for a write into an empty FIFO.
        Notify(f, true);
    }
    return 1;
}

zk::Handle EventHandle(QelSFifoRecord* f) {
    Lock lock(f);
    if (!f->EventMode()) {
        Fail(QELSFIFO_E_MODE);
        return nullptr;
    }
    return f->dataEvent.get();
}

} // namespace qelsfifo
