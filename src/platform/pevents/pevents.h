// Events and waits.
//
// An event is signalled or not. SetEvent signals it; a manual-reset event
// stays signalled until ResetEvent, an auto-reset event is taken back by the
// one wait that it releases. A wait returns 0 when it was satisfied,
// ETIMEDOUT when the time ran out first, and another errno value when it
// could not wait at all (bad arguments, a failed system call).
//
//     neosmart::Event* done = neosmart::CreateEvent(true, false);
//     // ... another thread, or a signal handler: neosmart::SetEvent(done);
//     if (neosmart::WaitForEvent(done, 100) == ETIMEDOUT) { ... }
//     neosmart::DestroyEvent(done);
//
// SetEvent and ResetEvent take no lock and make at most one write() call,
// so both may be called from a signal handler.
#ifndef PEVENTS_PEVENTS_H
#define PEVENTS_PEVENTS_H

#include <cerrno>
#include <cstdint>

namespace neosmart {

struct Event;

// Time-out value that waits without end.
constexpr uint64_t WAIT_INFINITE = ~uint64_t{0};

// Most events that one multiple wait accepts.
constexpr int MAXIMUM_WAIT_EVENTS = 64;

// A new event, signalled when initialState is true; null when the system
// refuses the resources (memory, file descriptors).
Event* CreateEvent(bool manualReset = false, bool initialState = false);

// Frees the event. No thread may wait on it any more. EINVAL for null.
int DestroyEvent(Event* event);

// Signals the event. EINVAL for null.
int SetEvent(Event* event);

// Makes the event non-signalled. EINVAL for null.
int ResetEvent(Event* event);

// Waits up to `milliseconds` until the event is signalled.
int WaitForEvent(Event* event, uint64_t milliseconds = WAIT_INFINITE);

// Waits up to `milliseconds` until one of the `count` events is signalled
// (waitAll false; `index` receives the lowest index of a signalled event,
// and only that event is taken) or until all of them are signalled at once
// (waitAll true; `index` receives 0 and all of them are taken together).
// count must be 1 to MAXIMUM_WAIT_EVENTS.
int WaitForMultipleEvents(Event* const* events, int count, bool waitAll, uint64_t milliseconds, int& index);

}  // namespace neosmart

#endif
