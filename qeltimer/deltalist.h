// The timer record and the delta list of running timers, ordered by due tick. The head holds its
// due tick; every other element the milliseconds after the element before it. All functions are
// called under the library lock.
#pragma once

#include "Platform/kernel/handle.h"
#include "qeltimer/qeltimer.h"

#include <cstddef>
#include <cstdint>

// One created timer; allocated zeroed, owned by the caller until QelTimerDestroy. It owns its
// event (event mode).
struct QelTimerRecord {
    uint32_t mode;
    QelTimerRecord* prev;
    QelTimerRecord* next;
    uint32_t tag;
    int running; // set while in the delta list
    uint32_t delta;
    uint32_t period; // 0 for a one-shot timer
    uint32_t due;    // due tick given at the last start
    zk::UniqueHandle event;
    QelTimerApcRoutine apcRoutine;
    QelTimerKernelHandle apcThread;
    uintptr_t apcArgument;
};

namespace qeltimer {

// "QTMR" in memory order.
inline constexpr uint32_t kTimerTag = 0x524D5451u;
inline constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// True when tick NOW has reached tick DUE (signed difference, so the counter may wrap).
inline bool TickReached(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(due - now) <= 0;
}

struct DeltaList {
    QelTimerRecord* head = nullptr;
};

// Puts T into the list with due tick DUE and marks it running. Before the first element with a
// later or equal due tick, so that equal due ticks fire in the reverse order of their starts.
// NOW is the tick now: DUE and the head's due tick are compared by their distance from it, so an
// overdue head stays before a timer started for up to 0x7FFFFFFF ms.
void Insert(DeltaList& list, QelTimerRecord* t, uint32_t due, uint32_t now);
// Takes the running timer T out of the list and marks it not running.
void Unlink(DeltaList& list, QelTimerRecord* t);
// Marks every timer not running and empties the list.
void Clear(DeltaList& list);
// Milliseconds from NOW until the head is due (0 when overdue), or kNoLimit for an empty list.
uint32_t WaitUntilHead(const DeltaList& list, uint32_t now);
// Number of timers in the list.
size_t Length(const DeltaList& list);

// Takes the head off after it has fired: a one-shot timer leaves the list, a periodic one is due
// again one period after its old due tick (so it keeps its phase) and moves behind earlier timers.
void Rearm(DeltaList& list);

// Fires every timer due at NOW, in list order, with FIRE(timer, lateness); lateness is the due
// tick minus NOW (0 or negative). Returns the number of firings.
template <class Fire> size_t ServeDue(DeltaList& list, uint32_t now, Fire&& fire) {
    size_t fired = 0;
    while (list.head != nullptr && TickReached(list.head->delta, now)) {
        QelTimerRecord* t = list.head;
        fire(t, static_cast<int32_t>(t->delta - now));
        ++fired;
        Rearm(list);
    }
    return fired;
}

} // namespace qeltimer
