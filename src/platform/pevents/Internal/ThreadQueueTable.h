// The process-wide table of thread message queues.
//
// Entries are added under a lock that only registering and ending threads
// take, and are never moved or freed, so posters walk the list without any
// lock, also from signal handlers. The entry of a thread that ended is free
// and goes, with its storage, to the next thread that registers: the table
// holds as many entries as threads ever had queues at the same time, however
// many threads come and go.
#ifndef PEVENTS_INTERNAL_THREADQUEUETABLE_H
#define PEVENTS_INTERNAL_THREADQUEUETABLE_H

#include "MessageRing.h"
#include "pevents.h"

#include <atomic>
#include <cstddef>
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

    // The queue of the thread, null when it has none. Lock-free.
    ThreadQueue* Find(uint32_t threadId) const;

    // Gives the thread a queue: a known thread's queue gets a fresh start, a
    // new thread takes a free entry (emptied first) or a new one. Storage is
    // never freed, so a poster that found an entry before can never touch
    // freed memory. 0 or an errno value (EINVAL for thread id 0).
    int Register(uint32_t threadId);

    // Frees the thread's entry for the next thread that registers; posts to
    // the thread are refused from then on. Nothing when it has none.
    void Release(uint32_t threadId);

    // Entries in use and free. Lock-free.
    size_t Entries() const;

private:
    struct Entry;

    Entry* FindEntry(uint32_t threadId) const;
    Entry* TakeFreeEntry(uint32_t threadId);
    int AppendEntry(uint32_t threadId);

    std::atomic<Entry*> first_{nullptr};
    Entry* last_ = nullptr;
    std::mutex registration_;
};

// The one table of the process; usable before and during static
// construction and destruction.
ThreadQueueTable& TheThreadQueueTable();

}  // namespace neosmart

#endif
