// Diagnostics of the FIFO library: the list of open handles and its enumeration, the trace
// registrations applied by name, diagnostic names, access times and open counts.
#include "qelsfifo/diag.h"

#include "qelsfifo/fifo_lock.h"
#include "qelsfifo/record.h"

#include <cstring>
#include <utility>

namespace qelsfifo {

Library& Lib() {
    // A local static is initialised once even if several threads make the first call together.
    static Library* lib = new Library();
    return *lib;
}

// Does not set F's next pointer, so F must arrive with it null, or a walk of the list would run on
// past the last record.
void LinkRecord(QelSFifoRecord* f) {
    Library& lib = Lib();
    f->prev = lib.last;
    if (lib.last != nullptr)
        lib.last->next = f;
    else
        lib.first = f;
    lib.last = f;
    ++lib.count;
    lib.cursor = nullptr;
}

// F must be in the list. Its own prev and next keep their old values.
void UnlinkRecord(QelSFifoRecord* f) {
    Library& lib = Lib();
    if (f->prev != nullptr)
        f->prev->next = f->next;
    else
        lib.first = f->next;
    if (f->next != nullptr)
        f->next->prev = f->prev;
    else
        lib.last = f->prev;
    --lib.count;
    // The cursor might point at F, which may be about to go away. After any change of the list
    // GetNextFifo returns null until GetFirstFifo starts again.
    lib.cursor = nullptr;
}

// Copies the registration of F's name, if there is one, into F.
static void ApplyRegistration(QelSFifoRecord* f) {
    if (f->name == nullptr)
        return;
    // Compares the text, not the pointers. Without a match the trace F already has stays in force.
    for (const TraceRegistration& t : Lib().traces) {
        if (t.name == f->name) {
            f->traceUser = t.userValue;
            f->trace = t.callback;
            return;
        }
    }
}

// Sets the trace of every open handle named NAME (list lock held).
static void TraceNamed(const char* name, uint32_t userValue, QelSFifoTraceCallback callback) {
    for (QelSFifoRecord* f = Lib().first; f != nullptr; f = f->next) {
        if (f->name != nullptr && strcmp(f->name, name) == 0) {
            // Each handle is locked in turn under the list lock, which keeps the order list lock,
            // then FIFO lock.
            Lock lock(f);
            f->traceUser = userValue;
            f->trace = callback;
        }
    }
}

int SetName(QelSFifoRecord* f, const char* name) {
    // Needed although the list is not changed: ApplyRegistration reads the registrations, which
    // this lock guards.
    std::lock_guard g(Lib().listLock);
    Lock lock(f);
    f->name = name;
    ApplyRegistration(f);
    return 1;
}

void GetAccessTimes(QelSFifoRecord* f, uint32_t reference, uint32_t* outSinceRead,
                    uint32_t* outSinceWrite) {
    Lock lock(f);
    // The recorded tick minus REFERENCE, modulo 2^32: tick 1500 with reference 1000 gives 500,
    // while a tick 1 below the reference gives 4294967295.
    if (outSinceRead != nullptr)
        *outSinceRead = f->Get(kOffTickRead) - reference;
    if (outSinceWrite != nullptr)
        *outSinceWrite = f->Get(kOffTickWrite) - reference;
}

// Affects this handle only and leaves the registrations alone, so a later SetName or
// SetTraceByName that matches the name overrides it.
int SetTrace(QelSFifoRecord* f, uint32_t userValue, QelSFifoTraceCallback callback) {
    Lock lock(f);
    f->traceUser = userValue;
    f->trace = callback;
    return 1;
}

int SetTraceByName(const char* name, uint32_t userValue, QelSFifoTraceCallback callback) {
    if (name == nullptr || strlen(name) > kMaxTraceNameLength)
        return 0;
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    bool found = false;
    for (TraceRegistration& t : lib.traces) {
        if (t.name == name) {
            t.userValue = userValue;
            t.callback = callback;
            found = true;
        }
    }
    if (!found) {
        // Grows in steps of at least 16 places instead of leaving the growth to push_back.
        if (lib.traces.size() == lib.traces.capacity())
            lib.traces.reserve(lib.traces.size() + 16);
        lib.traces.push_back(TraceRegistration{name, userValue, callback});
    }
    // Reaches the handles already open; one named later gets the registration through SetName.
    TraceNamed(name, userValue, callback);
    return 1;
}

int ClearTraceByName(const char* name) {
    if (name == nullptr)
        return 0;
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    size_t i = 0;
    while (i < lib.traces.size() && lib.traces[i].name != name)
        ++i;
    if (i == lib.traces.size())
        return 0;
    // Fills the gap with the last registration, so their order is not kept. If entry i is itself
    // the last, pop_back removes it anyway.
    lib.traces[i] = std::move(lib.traces.back());
    lib.traces.pop_back();
    // The swap gives the memory back, which pop_back alone does not.
    if (lib.traces.empty())
        std::vector<TraceRegistration>().swap(lib.traces);
    // Also clears a trace that SetTrace gave to a handle of this name.
    TraceNamed(name, 0, nullptr);
    return 1;
}

uint32_t GetOpenCount(QelSFifoRecord* f) {
    Lock lock(f);
    return f->Get(kOffOpenCount);
}

uint32_t GetFifoCount() {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    return lib.count;
}

// There is one cursor for the whole process, so two enumerations at the same time disturb each
// other.
QelSFifoHandle GetFirstFifo() {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    lib.cursor = lib.first;
    return lib.cursor;
}

QelSFifoHandle GetNextFifo() {
    Library& lib = Lib();
    std::lock_guard g(lib.listLock);
    // At the end the cursor becomes null and stays so; further calls keep returning null.
    if (lib.cursor != nullptr)
        lib.cursor = lib.cursor->next;
    return lib.cursor;
}

} // namespace qelsfifo
