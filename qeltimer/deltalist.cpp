// The delta list of running timers (see deltalist.h).
#include "qeltimer/deltalist.h"

namespace qeltimer {

// Links T before NEXT (or at the end after PREV when NEXT is null).
static void LinkBetween(DeltaList& list, QelTimerRecord* t, QelTimerRecord* prev,
                        QelTimerRecord* next) {
    t->prev = prev;
    t->next = next;
    if (prev != nullptr) {
        prev->next = t;
    } else {
        list.head = t;
    }
    if (next != nullptr) {
        next->prev = t;
    }
}

void Insert(DeltaList& list, QelTimerRecord* t, uint32_t due, uint32_t now) {
    t->running = 1;
    QelTimerRecord* head = list.head;
    if (head == nullptr) {
        t->delta = due;
        LinkBetween(list, t, nullptr, nullptr);
        return;
    }
    // Not the signed difference of the two due ticks: for an overdue head it overflows when DUE
    // is close to 0x7FFFFFFF ms ahead.
    if (static_cast<int32_t>(due - now) <= static_cast<int32_t>(head->delta - now)) {
        // New head: the old head's delta becomes relative to the new due tick.
        head->delta -= due;
        t->delta = due;
        LinkBetween(list, t, nullptr, head);
        return;
    }
    uint32_t r = due - head->delta;
    QelTimerRecord* prev = head;
    for (QelTimerRecord* e = head->next; e != nullptr; prev = e, e = e->next) {
        if (e->delta >= r) {
            e->delta -= r;
            t->delta = r;
            LinkBetween(list, t, prev, e);
            return;
        }
        r -= e->delta;
    }
    t->delta = r;
    LinkBetween(list, t, prev, nullptr);
}

void Unlink(DeltaList& list, QelTimerRecord* t) {
    // The successor takes over the distance (for the head: the absolute due tick).
    if (t->next != nullptr) {
        t->next->delta += t->delta;
        t->next->prev = t->prev;
    }
    if (t->prev != nullptr) {
        t->prev->next = t->next;
    } else {
        list.head = t->next;
    }
    t->prev = nullptr;
    t->next = nullptr;
    t->running = 0;
}

void Clear(DeltaList& list) {
    while (list.head != nullptr) {
        Unlink(list, list.head);
    }
}

uint32_t WaitUntilHead(const DeltaList& list, uint32_t now) {
    if (list.head == nullptr) {
        return kNoLimit;
    }
    const int32_t left = static_cast<int32_t>(list.head->delta - now);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

size_t Length(const DeltaList& list) {
    size_t n = 0;
    for (const QelTimerRecord* e = list.head; e != nullptr; e = e->next) {
        ++n;
    }
    return n;
}

void Rearm(DeltaList& list) {
    QelTimerRecord* t = list.head;
    if (t->period == 0) {
        Unlink(list, t);
        return;
    }
    const uint32_t nextDue = t->delta + t->period;
    QelTimerRecord* next = t->next;
    if (next != nullptr && next->delta < t->period) {
        // The next timer is due earlier: it becomes head, this one is walked in again (measured
        // from its old due tick, which the next timer is not before).
        const uint32_t oldDue = t->delta;
        Unlink(list, t);
        Insert(list, t, nextDue, oldDue);
        return;
    }
    t->delta = nextDue;
    if (next != nullptr) {
        next->delta -= t->period;
    }
}

} // namespace qeltimer
