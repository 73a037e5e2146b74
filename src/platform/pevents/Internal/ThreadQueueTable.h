// The process-wide table of thread message queues.
//
// Entries are appended under a lock that only registering threads take, and
// are never moved or freed, so posters walk the list without any lock, also
// from signal handlers.
#ifndef PEVENTS_INTERNAL_THREADQUEUETABLE_H
#define PEVENTS_INTERNAL_THREADQUEUETABLE_H

#include "MessageRing.h"
#include "pevents.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace neosmart {

// One thread's pending values and the auto-reset event that each post sets.
struct ThreadQueue {
    explicit ThreadQueue(uint32_t slots) : ring(slots) {}

    MessageRing ring;
    Event* wake = nullptr;
};

class ThreadQueueTable {
public:
    constexpr ThreadQueueTable() = default;

    // The queue of the thread, null when it never registered. Lock-free.
    ThreadQueue* Find(uint32_t threadId) const;

    // Appends an entry with a new queue, or gives a known thread's queue a
    // fresh start (its storage is kept, so a poster that found it before can
    // never touch freed memory). 0 or an errno value.
    int Register(uint32_t threadId);

private:
    struct Entry;

    Entry* FindEntry(uint32_t threadId) const;

    std::atomic<Entry*> first_{nullptr};
    Entry* last_ = nullptr;
    std::mutex registration_;
};

// The one table of the process; usable before and during static
// construction and destruction.
ThreadQueueTable& TheThreadQueueTable();

}  // namespace neosmart

#endif
