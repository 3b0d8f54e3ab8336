// Kernel layer: Win32-like kernel objects on Linux for the three libraries and the program.
//
// Naming: every function lives in namespace zk and is named after the Win32 call it stands for
// (CreateEvent, WaitForMultipleObjects, QueueUserApc, PostThreadMessage, ...). Functions return
// true / a non-null handle on success; on failure they leave a code in the calling thread's
// last-error value (GetLastError; the codes below keep the Win32 numbers).
//
// Objects and handles:
// - A Handle is a counted reference to a kernel object; CloseHandle drops it. Waitable objects are
//   events, mutexes, threads and readiness objects (file descriptors).
// - Events: manual- or auto-reset; SetEvent hands an auto-reset event to one waiter (else it stays
//   signalled), PulseEvent releases every thread waiting at that moment (one for auto-reset) and
//   leaves the event unsignalled.
// - Mutexes are owned by a thread and re-entrant; a mutex whose owner thread ends is abandoned:
//   the next thread that gets it sees kWaitAbandoned0 + i. Like Win32 mutexes since Vista they
//   are not handed over in arrival order: a release wakes one waiter to try again, and a running
//   thread may take the mutex first (no lock convoys).
// - Waits: WaitForMultipleObjects returns for the first object, in the given order of precedence,
//   that is signalled on entry, or else for the first that becomes signalled; with a time-out,
//   optionally alertable (queued APCs run, result kWaitIoCompletion) and optionally woken by a
//   posted thread message (result kWaitObject0 + count).
// - File-descriptor readiness: CreateReadinessObject(fd, POLLIN/POLLOUT/...) gives a waitable
//   object that is signalled while poll() reports the events (or an error/hang-up) on fd. It can be
//   mixed with events, mutexes and threads in one wait (the serial port's readiness).
// - Named objects (a name given to CreateEvent, CreateMutex, CreateSharedMemory) work across
//   processes: POSIX shared memory "/dev/shm/zorvik-<name>", mode 0600; a segment that belongs to
//   another user or is readable by others is refused. A named mutex is a robust, re-entrant
//   pthread mutex in shared memory (its owner's death makes it abandoned). A named event lives in
//   shared memory with a futex. A named object exists as long as any handle to it is open in any
//   live process: every handle keeps a shared flock on its own descriptor of the segment, which
//   the kernel drops when the process ends, however it ends. A create that can take the lock
//   exclusively knows that nobody holds the object and starts a fresh one (zero-filled, not
//   kErrorAlreadyExists), even where a killed process left the segment behind; the close that
//   can take it exclusively is the last and removes the segment.
//   Restrictions: a named mutex can only be waited on alone (not alertable); a wait may not mix
//   named events with readiness objects (both are kErrorNotSupported).
// - Threads are created (optionally suspended) with CreateThread, resumed with ResumeThread, joined
//   by waiting on their handle with a time-out. Priorities use the Win32 numbers; time-critical
//   maps to SCHED_FIFO, highest to SCHED_RR where the process may, otherwise to nice values where
//   permitted, otherwise nothing changes (the call still succeeds). There is no forced
//   termination: a thread that does not end within a bounded wait is left running (detached).
// - APCs: QueueUserApc(routine, thread, argument) runs routine(argument) on that thread during its
//   next alertable wait (or at once if it is in one).
// - Thread messages: PostThreadMessage(threadId, ...) appends to the thread's queue; the thread
//   takes them with PeekMessage / GetMessage, or is woken by a wait with kWaitForMessages.
// - Message targets stand for windows: a target is a 32-bit id. A thread target delivers posted
//   messages into its owner thread's queue (Message::target tells which); a callback target calls
//   a function on the posting thread (a UI target forwards with wxQueueEvent). Posting never
//   blocks.
// - GetTickCount: monotonic milliseconds in 32 bits that wrap; GetTickCountCoarse the same at
//   the system timer's resolution, for cheap time stamps.
// - A wait for one event alone looks at it a few times before sleeping, since an event that a
//   running thread is about to set is often set within a microsecond.
//
// The layer is compiled into each library and the program; all copies in a process share one
// state (per-thread last error, queues, target table) through the exported symbol
// zorvik_kernel_root_v1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk {

struct KernelObject;
using Handle = KernelObject*;
using ThreadId = uint32_t;
using TargetId = uint32_t;

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kMaximumWaitObjects = 64;

// Wait results.
inline constexpr uint32_t kWaitObject0 = 0x00;
inline constexpr uint32_t kWaitAbandoned0 = 0x80;
inline constexpr uint32_t kWaitIoCompletion = 0xC0;
inline constexpr uint32_t kWaitTimeout = 0x102;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// Wait flags.
inline constexpr uint32_t kWaitAlertable = 0x1;
inline constexpr uint32_t kWaitForMessages = 0x2;

// Last-error codes (Win32 numbers).
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorNotOwner = 288;
inline constexpr uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr uint32_t kErrorInvalidThreadId = 1444;

// Thread creation flag and priorities.
inline constexpr uint32_t kCreateSuspended = 0x4;
inline constexpr uint32_t kStillActive = 259;
inline constexpr int kThreadPriorityIdle = -15;
inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityBelowNormal = -1;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 1;
inline constexpr int kThreadPriorityHighest = 2;
inline constexpr int kThreadPriorityTimeCritical = 15;

// Last error and tick count.
uint32_t GetLastError();
void SetLastError(uint32_t code);
uint32_t GetTickCount();
// The same tick at the resolution of the system timer (a few milliseconds, like the Win32 tick),
// several times cheaper: for time stamps on hot paths.
uint32_t GetTickCountCoarse();
// Shifts the tick count by OFFSET milliseconds for the whole process (tests of wrap-around).
void SetTickOffset(uint32_t offset);

// Handles.
bool CloseHandle(Handle h);
// A second reference to the same object.
Handle DuplicateHandle(Handle h);

// Events. A non-null NAME makes a cross-process event (created or opened; on opening,
// GetLastError() is kErrorAlreadyExists and the existing kind wins).
Handle CreateEvent(bool manualReset, bool initialState, const char* name = nullptr);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);
bool PulseEvent(Handle event);

// Mutexes (re-entrant, owned by a thread). A non-null NAME makes a cross-process mutex.
Handle CreateMutex(bool initialOwner, const char* name = nullptr);
bool ReleaseMutex(Handle mutex);

// Readiness of a file descriptor (not owned) for poll() EVENTS.
Handle CreateReadinessObject(int fd, short events);

// Waits. FLAGS: kWaitAlertable, kWaitForMessages. COUNT may be 0 with either flag.
uint32_t WaitForSingleObject(Handle h, uint32_t milliseconds);
uint32_t WaitForSingleObjectEx(Handle h, uint32_t milliseconds, bool alertable);
uint32_t WaitForMultipleObjects(uint32_t count, const Handle* handles, uint32_t milliseconds,
                                uint32_t flags = 0);
// Sleeps; alertable sleeps return kWaitIoCompletion when APCs ran, else 0.
uint32_t SleepEx(uint32_t milliseconds, bool alertable);

// APCs.
using ApcRoutine = void (*)(uintptr_t argument);
bool QueueUserApc(ApcRoutine routine, Handle thread, uintptr_t argument);

// Threads.
using ThreadRoutine = uint32_t (*)(void* argument);
Handle CreateThread(ThreadRoutine routine, void* argument, uint32_t flags, ThreadId* outId);
// Returns the previous suspend count, kWaitFailed on failure.
uint32_t ResumeThread(Handle thread);
bool SetThreadPriority(Handle thread, int priority);
int GetThreadPriority(Handle thread);
bool GetExitCodeThread(Handle thread, uint32_t* outCode);
ThreadId GetCurrentThreadId();
// A new handle to the calling thread (close it with CloseHandle).
Handle OpenCurrentThread();
ThreadId GetThreadId(Handle thread);

// Thread messages and message targets.
struct Message {
    TargetId target; // 0 for a thread message
    uint32_t message;
    uintptr_t wParam;
    uintptr_t lParam;
};
bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, uintptr_t lParam);
bool PostMessage(TargetId target, uint32_t message, uintptr_t wParam, uintptr_t lParam);
// Takes (REMOVE) or looks at the oldest message of the calling thread's queue.
bool PeekMessage(Message* out, bool remove);
// Waits up to MILLISECONDS for a message; false on time-out.
bool GetMessage(Message* out, uint32_t milliseconds = kInfinite);
// A target whose messages go to the calling thread's queue.
TargetId CreateMessageTarget();
// A target that calls CALLBACK(context, message) on the posting thread. The callback must be
// thread-safe and must not destroy its own target.
using TargetCallback = void (*)(void* context, const Message& message);
TargetId CreateCallbackTarget(TargetCallback callback, void* context);
// Removes a target; waits for callbacks running on other threads. Later posts fail.
bool DestroyMessageTarget(TargetId target);

// Named shared memory of SIZE bytes (zero-filled when new). *outExisted tells whether a live
// handle held it; such a segment keeps its own size (SharedMemorySize). Foreign segments:
// kErrorInvalidData.
Handle CreateSharedMemory(const char* name, size_t size, bool* outExisted);
void* SharedMemoryAddress(Handle memory);
size_t SharedMemorySize(Handle memory);

} // namespace zk
