/*
 * Carries requests from client threads to the I/O thread and their results back, through the
 * request fields of the SerialComm. SyncCall takes the mutex, stores kind, data and value, signals
 * the request event and sleeps; ServeRequest runs the request through Serve on the I/O thread,
 * stores the outcome and signals the done event. The mutex is held until the outcome has been
 * read, so the fields belong to one call at a time. Inside, 0 means success and other values are
 * error codes.
 */
#include "qelsrcom/synccall.h"

#include "qelsrcom/commands.h"
#include "qelsrcom/iothread.h"
#include "qelsrcom/lineconfig.h"
#include "qelsrcom/outputs.h"
#include "qelsrcom/paramblock.h"
#include "qelsrcom/portopen.h"
#include "qelsrcom/rxpath.h"
#include "qelsrcom/status.h"
#include "qelsrcom/txpath.h"

#include <atomic>
#include <cstring>

namespace qelsrcom {
namespace {

constexpr uint32_t kSyncMutexWaitMs = 5000;
std::atomic<uint32_t> g_syncMutexWait{kSyncMutexWaitMs};

// A new kind must be added here as well as in Serve, else SyncCall refuses it with
// QELSRCOM_E_REQUEST.
bool KnownKind(uint32_t kind) {
    switch (kind) {
    case kRequestReset:
    case kRequestOutputs:
    case kRequestParams:
    case kRequestInputs:
    case kRequestPortHandle:
    case kRequestQueryParams:
    case kRequestReopen:
        return true;
    default:
        return false;
    }
}

// Kinds that need the port: on a port closed in the meantime they end the thread.
bool NeedsPort(uint32_t kind) {
    return kind == kRequestReset || kind == kRequestOutputs || kind == kRequestInputs ||
           kind == kRequestPortHandle;
}

// The fallback keeps a failure from being returned as 0, which ServeRequest would report as
// success.
uint32_t LastErrorOr(uint32_t fallback) {
    uint32_t e = zk::GetLastError();
    return e ? e : fallback;
}

// Closes the port, opens it again by name and restores everything the port carries.
uint32_t Reopen(SerialComm& c) {
    if (c.adopted)
        return QELSRCOM_E_MODE;
    if (c.port) {
        if (Get32(c.params, QELSRCOM_PB_XON_XOFF) != 0)
            c.port->ResumeOutput();
        c.port->Purge(true, true);
        c.port->Close();
        c.port.reset();
    }
    // Stays set when the open below fails, so that later synchronous calls are refused with
    // QELSRCOM_E_PORT.
    c.portClosed.store(true, std::memory_order_relaxed);
    // With writeOutstanding cleared, a late write-ready or deadline event cannot continue the old
    // transmission on the new port.
    DropTransmission(c);
    c.transmitterEmpty = true;
    c.readRequest = 0;
    c.readRetryArmed = false;
    uint32_t error = 0;
    std::unique_ptr<zk::serial::Port> port = OpenPortByName(c.name, c.readWrite, &error);
    if (!port)
        return error ? error : QELSRCOM_E_PORT;
    c.port = std::move(port);
    c.portClosed.store(false, std::memory_order_relaxed);
    if (c.readWrite) {
        if (!ConfigureQueues(c))
            return LastErrorOr(QELSRCOM_E_PORT);
        uint8_t block[QELSRCOM_PB_LENGTH];
        std::memcpy(block, c.params, sizeof block);
        if (uint32_t e = ApplyLineSettings(c, 0x3F, block))
            return e;
    }
    // The selection's event mask and the time-out actions again, then reading.
    c.eventMask = EventMaskFor(c.mode, c.selection);
    c.port->SetEventMask(PortEventMask(c.mode, c.eventMask));
    uint8_t block[QELSRCOM_PB_LENGTH];
    std::memcpy(block, c.params, sizeof block);
    ApplyOtherParts(c, QELSRCOM_PART_TIMEOUTS, block, false);
    // Reading starts last, when queues, line settings, event mask and time-outs have been dealt
    // with.
    StartReading(c);
    return 0;
}

// DATA depends on the kind: a parameter block to read, or room for the input bits, the descriptor
// or a whole block. VALUE carries the purge flags, the outputs or the parts to change.
uint32_t Serve(SerialComm& c, uint32_t kind, void* data, uint32_t value) {
    switch (kind) {
    case kRequestReset:
        DoReset(c, value);
        return 0;
    case kRequestOutputs:
        if (uint32_t e = ValidateOutputs(value))
            return e;
        return ApplyOutputs(c, value);
    case kRequestParams: {
        const uint8_t* block = static_cast<const uint8_t*>(data);
        // Checked before anything is copied or applied, so a refused block leaves the settings
        // alone.
        if (uint32_t e = ValidateBlock(block, value, true, c.maxMessage))
            return e;
        uint8_t copy[QELSRCOM_PB_LENGTH];
        CopyWholeBlock(copy, block);
        return ApplyChange(c, value, copy);
    }
    case kRequestInputs:
        if (!RefreshInputs(c))
            return LastErrorOr(QELSRCOM_E_PORT);
        *static_cast<uint32_t*>(data) = c.status & QELSRCOM_ST_INPUTS;
        return 0;
    case kRequestPortHandle:
        *static_cast<int*>(data) = c.port->Descriptor();
        return 0;
    case kRequestQueryParams:
        std::memcpy(data, c.params, QELSRCOM_PB_LENGTH);
        return 0;
    case kRequestReopen:
        return Reopen(c);
    default:
        return QELSRCOM_E_REQUEST;
    }
}

} // namespace

uint32_t SyncMutexWait() {
    return g_syncMutexWait.load(std::memory_order_relaxed);
}

void SetSyncMutexWait(uint32_t milliseconds) {
    // Zero brings back the default of 5000 ms instead of meaning no wait.
    g_syncMutexWait.store(milliseconds ? milliseconds : kSyncMutexWaitMs,
                          std::memory_order_relaxed);
}

// Must not be called on the I/O thread, which would then wait without limit for a request it has
// to serve itself.
int SyncCall(QelSerialCommHandle object, uint32_t kind, void* data, uint32_t value) {
    SerialComm* c = FromHandle(object);
    if (!IsValid(c)) {
        zk::SetLastError(QELSRCOM_E_HANDLE);
        return 0;
    }
    uint32_t code = 0;
    // The first check that fails picks the code: an unknown kind on a closed port gives
    // QELSRCOM_E_PORT.
    if (c->threadEnded.load(std::memory_order_acquire))
        code = QELSRCOM_E_THREAD_ENDED;
    else if (!c->requestEvent)
        code = QELSRCOM_E_MODE;
    else if (c->portClosed.load(std::memory_order_relaxed))
        code = QELSRCOM_E_PORT;
    else if (!KnownKind(kind))
        code = QELSRCOM_E_REQUEST;
    if (code) {
        zk::SetLastError(code);
        return 0;
    }
    uint32_t w = zk::WaitForSingleObject(c->syncMutex.get(), SyncMutexWait());
    // An abandoned mutex is owned too, and the request fields are written afresh below.
    if (w != zk::kWaitObject0 && w != zk::kWaitAbandoned0) {
        zk::SetLastError(QELSRCOM_E_SYNC_BUSY);
        return 0;
    }
    c->requestKind = kind;
    c->requestData = data;
    c->requestValue = value;
    c->requestResult = 0;
    c->requestError = QELSRCOM_E_THREAD_ENDED;
    zk::SetEvent(c->requestEvent.get());
    // The done event, or the thread's end when it ends before it takes the request.
    zk::Handle waits[2] = {c->doneEvent.get(), c->thread.get()};
    // No time limit, because the I/O thread may use the caller's DATA until it is done.
    uint32_t r = zk::WaitForMultipleObjects(2, waits, zk::kInfinite);
    int result = 0;
    uint32_t error = QELSRCOM_E_THREAD_ENDED;
    if (r == zk::kWaitObject0) {
        result = static_cast<int>(c->requestResult);
        error = c->requestError;
    }
    // Released after the result is copied out, since the next caller overwrites the fields.
    zk::ReleaseMutex(c->syncMutex.get());
    if (!result)
        zk::SetLastError(error);
    return result;
}

void ServeRequest(SerialComm& c) {
    uint32_t kind = c.requestKind;
    uint32_t error;
    if (NeedsPort(kind) && (!c.port || c.portClosed.load(std::memory_order_relaxed))) {
        error = QELSRCOM_E_PORT;
        EndWithFatal(c, QELSRCOM_E_PORT);
    } else {
        error = Serve(c, kind, c.requestData, c.requestValue);
        // A failed reopen goes back to the caller without the port failure check.
        if (kind != kRequestReopen)
            CheckPortFailure(c, error);
    }
    // Both fields must be written before the event is set, as the caller reads them once it wakes.
    c.requestError = error;
    c.requestResult = error == 0 ? 1 : 0;
    zk::SetEvent(c.doneEvent.get());
}

void DoReset(SerialComm& c, uint32_t flags) {
    bool transmit = flags & QELSRCOM_PURGE_TRANSMIT;
    bool receive = flags & QELSRCOM_PURGE_RECEIVE;
    if (transmit)
        PurgeTransmit(c);
    if (receive)
        PurgeReceive(c);
    if ((transmit || receive) && c.port && !c.portClosed.load(std::memory_order_relaxed))
        c.port->Purge(transmit, receive);
    // Also reached with flags 0, which purge nothing.
    RequestCommandPass(c);
}

} // namespace qelsrcom
