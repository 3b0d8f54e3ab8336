/*
 * Runs the I/O thread of a serial port object. RunLoop waits on the objects in use for at most the
 * time to the nearest deadline, and Serve handles one signalled object per pass, while
 * ServeDeadlines handles what has fallen due. The handlers share the SerialComm and end the loop
 * by setting stopRequested, on a stop event or after a fatal result. IoThreadMain then hands the
 * object to ThreadFinished, which may free it.
 */
#include "qelsrcom/iothread.h"

#include "qelsrcom/commands.h"
#include "qelsrcom/destroy.h"
#include "qelsrcom/messages.h"
#include "qelsrcom/rxpath.h"
#include "qelsrcom/status.h"
#include "qelsrcom/synccall.h"
#include "qelsrcom/txpath.h"

namespace qelsrcom {
namespace {

// The wait objects in their order of precedence.
enum WaitSlot : uint32_t {
    // The wait reports the lowest signalled index, so precedence really comes from the order of
    // the add calls in RunLoop; keep both orders the same.
    kSlotStop,
    kSlotCommand,
    kSlotRequest,
    kSlotPollTimer,
    kSlotLineEvent,
    kSlotRead,
    kSlotWrite,
    kSlotCount
};

// Milliseconds from NOW to DUE, 0 when it has passed.
uint32_t Remaining(uint32_t due, uint32_t now) {
    // The signed difference survives the wrap of the tick count: due 0x10 and now 0xFFFFFFF0 give
    // 32, due 100 and now 150 give -50 and so 0. Deadlines must lie less than 2^31 ms ahead.
    int32_t d = static_cast<int32_t>(due - now);
    return d > 0 ? static_cast<uint32_t>(d) : 0;
}

// The wait time: unlimited, or the time to the nearest deadline armed.
uint32_t WaitTime(const SerialComm& c) {
    uint32_t now = zk::GetTickCount();
    uint32_t wait = zk::kInfinite;
    auto consider = [&](bool armed, uint32_t due) {
        if (armed)
            wait = std::min(wait, Remaining(due, now));
    };
    consider(c.gapArmed, c.gapDeadline);
    // Each condition here must match its test in ServeDeadlines. A deadline counted here but not
    // served there would keep the wait at 0 and make RunLoop spin.
    consider(c.writeDeadlineArmed && c.writeOutstanding, c.writeDeadline);
    consider(c.readRetryArmed, c.readRetryDue);
    return wait;
}

// Serves the deadlines that have passed.
void ServeDeadlines(SerialComm& c) {
    uint32_t now = zk::GetTickCount();
    if (c.writeDeadlineArmed && c.writeOutstanding && Remaining(c.writeDeadline, now) == 0)
        OnWriteDeadline(c);
    if (c.readRetryArmed && Remaining(c.readRetryDue, now) == 0)
        OnReadRetry(c);
    if (c.gapArmed && Remaining(c.gapDeadline, now) == 0)
        OnGapDeadline(c);
}

void OnLineEvent(SerialComm& c) {
    uint32_t events = c.port->TakeEvents();
    OnLineStatus(c, events);
    if (events & zk::serial::kEventTxEmpty) {
        // Recorded even when no confirmation is owed yet, so that TransmitterIsEmpty finds it
        // later.
        c.transmitterEmpty = true;
        if (c.confirmationOwed)
            RequestCommandPass(c);
    }
}

void ThreadStart(SerialComm& c) {
    // The status is read first so that the initial report rests on it, and both come before
    // reading starts.
    ReadLineStatus(c);
    MakeStatusReport(c, true);
    StartReading(c);
}

// Carries out what the wait returned for SLOT.
void Serve(SerialComm& c, WaitSlot slot) {
    switch (slot) {
    case kSlotStop:
        c.stopRequested = true;
        break;
    case kSlotCommand:
        ProcessOneCommand(c);
        break;
    case kSlotRequest:
        ServeRequest(c);
        break;
    case kSlotPollTimer:
        RefreshInputs(c);
        break;
    case kSlotLineEvent:
        OnLineEvent(c);
        break;
    case kSlotRead:
        // Both uses wait on the same readiness handle, so the state decides which of them the
        // signal is for.
        if (ReadOutstanding(c))
            OnReadReady(c);
        else if (WatchingInput(c))
            OnInputReady(c);
        break;
    case kSlotWrite:
        OnWriteReady(c);
        break;
    case kSlotCount:
        break;
    }
}

void RunLoop(SerialComm& c) {
    zk::Handle timerEvent = static_cast<zk::Handle>(QelTimerGetEventHandle(c.pollTimer));
    while (!c.stopRequested) {
        uint32_t wait = WaitTime(c);
        if (wait == 0) {
            ServeDeadlines(c);
            continue;
        }
        // The objects in use, in their order of precedence.
        zk::Handle objects[kSlotCount];
        // Maps the packed wait index back to its slot. With the port open, no event mask, no
        // reading and a write outstanding, the write sits at index 4, and slots[4] is kSlotWrite.
        WaitSlot slots[kSlotCount];
        uint32_t count = 0;
        auto add = [&](bool inUse, zk::Handle h, WaitSlot slot) {
            if (inUse && h) {
                objects[count] = h;
                slots[count++] = slot;
            }
        };
        bool open = c.port && !c.portClosed.load(std::memory_order_relaxed);
        add(true, c.stopEvent.get(), kSlotStop);
        add(true, c.commandEvent, kSlotCommand);
        add(true, c.requestEvent.get(), kSlotRequest);
        add(true, timerEvent, kSlotPollTimer);
        // The arguments are evaluated before add looks at inUse, so the conditional keeps a null
        // port from being called.
        add(open && c.eventMask, open ? c.port->LineEvent() : nullptr, kSlotLineEvent);
        add(open && (ReadOutstanding(c) || WatchingInput(c)),
            open ? c.port->ReadReadiness() : nullptr, kSlotRead);
        add(open && c.writeOutstanding, open ? c.port->WriteReadiness() : nullptr, kSlotWrite);
        uint32_t r = zk::WaitForMultipleObjects(count, objects, wait);
        if (r < zk::kWaitObject0 + count)
            Serve(c, slots[r - zk::kWaitObject0]);
        else if (r == zk::kWaitTimeout)
            ServeDeadlines(c);
        else
            EndWithFatal(c, zk::GetLastError());
    }
}

} // namespace

void EndWithFatal(SerialComm& c, uint32_t code) {
    PostFatal(c, code);
    c.stopRequested = true;
}

void PortVanished(SerialComm& c) {
    // Fetched before the calls below can change the last error.
    uint32_t code = zk::GetLastError();
    c.portClosed.store(true, std::memory_order_relaxed);
    DropTransmission(c);
    c.readRequest = 0;
    EndWithFatal(c, code ? code : zk::kErrorInvalidHandle);
}

void CheckPortFailure(SerialComm& c, uint32_t code) {
    // Other codes do not end the thread; the stopRequested test keeps a second fatal result from
    // being posted once the thread is ending.
    if (code == zk::kErrorInvalidHandle && !c.stopRequested) {
        zk::SetLastError(code);
        PortVanished(c);
    }
}

uint32_t IoThreadMain(void* argument) {
    SerialComm& c = *static_cast<SerialComm*>(argument);
    ThreadStart(c);
    RunLoop(c);
    if (c.port)
        c.port->SetEventMask(0);
    c.threadEnded.store(true, std::memory_order_release);
    // Must come last: if destroy has given up waiting, this frees c. Both sides exchange
    // threadState, and the one that comes second releases the object.
    ThreadFinished(c);
    return 0;
}

} // namespace qelsrcom
