// Per-thread message queues.
//
// A thread that registers gets a queue of PE_THREAD_QUEUE_SLOTS pending
// 64-bit values and an auto-reset wake-up event that every post sets. Any
// thread, and any signal handler, may post to a registered thread by its id;
// the thread itself takes the values, oldest first.
//
//     neosmart::peCreateWaitMsg(neosmart::peGetCurrentThreadId());   // reader
//     ...
//     neosmart::pePostThreadMsg(readerId, 42);                       // poster
//     ...
//     int index;
//     neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, neosmart::WAIT_INFINITE, index);
//     uint64_t value;
//     while (neosmart::peGetWaitMsg(neosmart::peGetCurrentThreadId(), &value) == 1) { ... }
//
// Posting and the thread-id call take no lock and allocate nothing, so they
// may be used in a signal handler. A thread that registered itself loses its
// queue when it ends: posts to it are refused from then on, and the queue's
// storage goes to the next thread that registers. A queue registered for
// another thread's id stays for the life of the process.
#ifndef PEVENTS_PETHREADMESSAGES_H
#define PEVENTS_PETHREADMESSAGES_H

#include "pevents.h"

#include <cerrno>
#include <cstdint>

namespace neosmart {

// Values a queue holds before further posts are refused.
constexpr uint32_t PE_THREAD_QUEUE_SLOTS = 8192;

// Result of the queue calls for a thread that has no queue.
constexpr int PE_NO_THREAD_QUEUE = ENOSR;

// Result of a post to a queue that holds PE_THREAD_QUEUE_SLOTS values.
constexpr int PE_THREAD_QUEUE_FULL = ENOBUFS;

// The system's id of the calling thread.
uint32_t peGetCurrentThreadId();

// Gives the thread an empty queue: a new entry for a thread not yet known,
// a fresh start (no pending values, wake-up event not signalled) for one
// that is. 0, or ENOMEM / EMFILE-like errno values when the queue could not
// be built (the thread then keeps what it had), EINVAL for thread id 0.
int peCreateWaitMsg(uint32_t threadId);

// Appends value to the thread's queue and sets its wake-up event.
// 0, PE_NO_THREAD_QUEUE, or PE_THREAD_QUEUE_FULL (the value is not stored).
int pePostThreadMsg(uint32_t threadId, uint64_t value);

// Takes the oldest pending value of the thread into *value, without waiting.
// 1 when a value was taken, 0 when none is pending (or value is null),
// PE_NO_THREAD_QUEUE when the thread has no queue.
int peGetWaitMsg(uint32_t threadId, uint64_t* value);

// Drops every pending value of the thread; nothing when it has no queue.
void peResetThreadMsgQueue(uint32_t threadId);

// WaitForMultipleEvents over the `count` events followed, when the calling
// thread has a queue, by its wake-up event: `index` == count means that a
// value was posted. count may be 0 (the wake-up event alone) up to
// MAXIMUM_WAIT_EVENTS - 1; EINVAL when nothing is left to wait on.
int peMsgWaitForMultipleEvents(Event* const* events, int count, bool waitAll, uint64_t milliseconds, int& index);

}  // namespace neosmart

#endif
