// Storage for phonebook entries: slots of a few fixed sizes, carved from blocks that stay with
// the process. The entries of a phonebook just closed serve the next one without a call into
// malloc and without fresh pages: glibc gives a freed top of its heap back to the system, so a
// new phonebook's 2000 entries would fault their pages in again on every import or open.
//
// Any thread may take a slot and any thread may give it back. A thread takes slots from its own
// list, which it refills by taking the whole list of given-back slots at once (one atomic
// exchange, so no slot is taken twice); a slot given back is pushed onto that shared list (one
// compare-and-swap). A thread's own list goes back to the shared one when the thread ends.
// Blocks are never given back. Under AddressSanitizer every entry is its own allocation, so that
// a use after free is still found.
#pragma once

#include <cstddef>

namespace zorvik {

// The room for an object of SIZE bytes: a pool slot for the entry sizes, otherwise the global
// operator new. Throws std::bad_alloc like operator new.
void* AllocateEntryStorage(size_t size);
// Gives back storage of AllocateEntryStorage(SIZE); SIZE must be the same.
void FreeEntryStorage(void* storage, size_t size) noexcept;

// Slots made so far for objects of SIZE bytes (0 when SIZE has no pool): for tests.
size_t EntrySlotsMade(size_t size);

} // namespace zorvik
