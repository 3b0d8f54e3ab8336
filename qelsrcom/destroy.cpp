#include "qelsrcom/destroy.h"

#include "qelsrcom/paramblock.h"

namespace qelsrcom {
namespace {

constexpr uint32_t kThreadEndWaitMs = 500;

} // namespace

void ReleaseObject(SerialComm* c) {
    if (c->port) {
        if (Get32(c->params, QELSRCOM_PB_XON_XOFF) != 0)
            c->port->ResumeOutput();
        c->port->Purge(true, true);
        c->port->Close();
        c->port.reset();
    }
    if (c->pollTimer)
        QelTimerDestroy(c->pollTimer);
    if (c->commandFifo)
        QelSFifoDestroy(c->commandFifo);
    if (c->resultFifo)
        QelSFifoDestroy(c->resultFifo);
    c->tag.store(0, std::memory_order_relaxed);
    delete c; // allocated by QelSerialCommCreate for the client's handle
}

void ThreadFinished(SerialComm& c) {
    if (c.threadState.exchange(ThreadState::Ended) == ThreadState::Orphaned)
        ReleaseObject(&c);
}

} // namespace qelsrcom

using namespace qelsrcom;

extern "C" QELSRCOM_API int QelSerialCommDestroy(QelSerialCommHandle object) {
    SerialComm* c = FromHandle(object);
    if (!IsValid(c)) {
        zk::SetLastError(QELSRCOM_E_HANDLE);
        return 0;
    }
    uint32_t saved = zk::GetLastError();
    c->tag.store(0, std::memory_order_relaxed); // no further call takes it for an object
    zk::SetEvent(c->stopEvent.get());
    if (zk::WaitForSingleObject(c->thread.get(), kThreadEndWaitMs) == zk::kWaitObject0) {
        ReleaseObject(c);
    } else if (c->threadState.exchange(ThreadState::Orphaned) == ThreadState::Ended) {
        // It ended just after the wait gave up.
        ReleaseObject(c);
    }
    // Otherwise the thread is still in a callback: it frees the object when it ends.
    zk::SetLastError(saved);
    return 1;
}
