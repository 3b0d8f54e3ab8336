// Kernel layer: the private waitable objects of one process — the waiter list every one of them
// keeps, events (set, pulse, reset), re-entrant mutexes and descriptor readiness objects.
#include "Platform/kernel/kernel_internal.h"

#include <algorithm>

namespace zk {
namespace detail {

void SyncObject::Link(WaitNode* n) {
    waiters.fetch_add(1, std::memory_order_seq_cst);
    n->prev = head.prev;
    n->next = &head;
    head.prev->next = n;
    head.prev = n;
}

void SyncObject::Unlink(WaitNode* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->prev = n->next = nullptr;
}

void DeferredWakes::Add(ThreadState* t) {
    if (count_ == kKept) {
        t->Wake();
        return;
    }
    AddRef(t);
    threads_[count_++] = t;
}

DeferredWakes::~DeferredWakes() {
    for (int i = 0; i < count_; ++i) {
        threads_[i]->Wake();
        Release(threads_[i]);
    }
}

bool SyncObject::Offer(WaitNode* n, uint32_t result, DeferredWakes* wakes) {
    // A waiter told to look at a mutex again is still waiting: it takes the offer as well (a
    // pulse would otherwise pass it by).
    uint32_t expected = kWaiting;
    while (!n->thread->state.compare_exchange_strong(expected, result, std::memory_order_acq_rel)) {
        if (expected != kRetry && expected != kWaiting)
            return false;
    }
    if (wakes != nullptr)
        wakes->Add(n->thread);
    else
        n->thread->Wake();
    return true;
}

bool Mutex::Acquirable(ThreadState* thread, uint32_t& code) {
    code = (owner == nullptr && abandoned) ? kWaitAbandoned0 : 0;
    return owner == nullptr || owner == thread;
}

void Mutex::Take(ThreadState* thread) {
    if (owner == thread) {
        ++count;
        return;
    }
    owner = thread;
    count = 1;
    abandoned = false;
    AddRef(this);
    std::lock_guard g(thread->ownedLock);
    thread->owned.push_back(this);
}

void Mutex::Free(bool abandon) {
    owner = nullptr;
    count = 0;
    if (abandon)
        abandoned = true;
    PokeWaiter();
}

void Mutex::PokeWaiter() {
    if (owner != nullptr)
        return;
    for (WaitNode* n = head.next; n != &head; n = n->next) {
        uint32_t expected = kWaiting;
        if (n->thread->state.compare_exchange_strong(expected, kRetry, std::memory_order_acq_rel)) {
            n->thread->Wake();
            return;
        }
    }
}

Handle CreatePrivateEvent(bool manualReset, bool initialState) {
    auto* e = new (std::nothrow) Event(manualReset, initialState);
    if (e == nullptr)
        Fail(kErrorNotEnoughMemory);
    return e;
}

Handle CreatePrivateMutex(bool initialOwner) {
    auto* m = new (std::nothrow) Mutex();
    if (m == nullptr) {
        Fail(kErrorNotEnoughMemory);
        return nullptr;
    }
    if (initialOwner) {
        std::lock_guard g(m->lock);
        m->Take(Current());
    }
    return m;
}

bool SetPrivateEvent(Event* e) {
    if (e->signalled.load(std::memory_order_acquire))
        return true; // already set: no waiter can be left
    if (e->manual) {
        // Set first, then look for waiters; a waiter enters itself first, then looks at the
        // event again (TryObject), so one of the two always sees the other.
        e->signalled.store(true, std::memory_order_seq_cst);
        if (e->waiters.load(std::memory_order_seq_cst) == 0)
            return true;
        DeferredWakes wakes;
        std::lock_guard g(e->lock);
        for (WaitNode* n = e->head.next; n != &e->head; n = n->next)
            SyncObject::Offer(n, n->index, &wakes);
        return true;
    }
    DeferredWakes wakes;
    std::lock_guard g(e->lock);
    for (WaitNode* n = e->head.next; n != &e->head; n = n->next) {
        if (SyncObject::Offer(n, n->index, &wakes))
            return true;
    }
    e->signalled.store(true, std::memory_order_release);
    return true;
}

bool PulsePrivateEvent(Event* e) {
    if (!e->signalled.load(std::memory_order_acquire) &&
        e->waiters.load(std::memory_order_seq_cst) == 0)
        return true; // nobody waits at this moment
    DeferredWakes wakes;
    std::lock_guard g(e->lock);
    for (WaitNode* n = e->head.next; n != &e->head; n = n->next) {
        if (SyncObject::Offer(n, n->index, &wakes) && !e->manual)
            break;
    }
    e->signalled.store(false, std::memory_order_release);
    return true;
}

bool ResetPrivateEvent(Event* e) {
    // Resetting wakes nobody and needs no lock.
    e->signalled.store(false, std::memory_order_release);
    return true;
}

bool ReleasePrivateMutex(Mutex* m) {
    ThreadState* t = Current();
    std::lock_guard g(m->lock);
    if (m->owner != t)
        return Fail(kErrorNotOwner);
    if (--m->count > 0)
        return true;
    {
        std::lock_guard og(t->ownedLock);
        auto it = std::find(t->owned.begin(), t->owned.end(), m);
        if (it != t->owned.end())
            t->owned.erase(it);
    }
    m->Free(false);
    // The reference the owner held; the handle's own reference keeps M alive here.
    m->refs.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

} // namespace detail

using namespace detail;

Handle CreateReadinessObject(int fd, short events) {
    if (fd < 0) {
        Fail(kErrorInvalidParameter);
        return nullptr;
    }
    auto* r = new (std::nothrow) Readiness(fd, events);
    if (r == nullptr)
        Fail(kErrorNotEnoughMemory);
    return r;
}

} // namespace zk
