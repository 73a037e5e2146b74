#include "ThreadQueueTable.h"

#include "peThreadMessages.h"

#include <new>

namespace neosmart {

static_assert((PE_THREAD_QUEUE_SLOTS & (PE_THREAD_QUEUE_SLOTS - 1)) == 0, "the ring indexes slots with a mask");

struct ThreadQueueTable::Entry {
    explicit Entry(uint32_t id) : threadId(id), queue(PE_THREAD_QUEUE_SLOTS) {}

    const uint32_t threadId;
    ThreadQueue queue;
    std::atomic<Entry*> next{nullptr};
};

ThreadQueueTable::Entry* ThreadQueueTable::FindEntry(uint32_t threadId) const {
    for (Entry* entry = first_.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next.load(std::memory_order_acquire)) {
        if (entry->threadId == threadId) return entry;
    }
    return nullptr;
}

ThreadQueue* ThreadQueueTable::Find(uint32_t threadId) const {
    Entry* entry = FindEntry(threadId);
    return entry != nullptr ? &entry->queue : nullptr;
}

int ThreadQueueTable::Register(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(registration_);
    if (Entry* known = FindEntry(threadId)) {
        // A value posted while this runs either wakes the thread or is dropped
        // with the rest; none is left behind without a wake-up.
        ResetEvent(known->queue.wake);
        known->queue.ring.Clear();
        return 0;
    }
    Entry* entry = nullptr;
    try {
        entry = new Entry(threadId);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    entry->queue.wake = CreateEvent(false, false);
    if (entry->queue.wake == nullptr) {
        const int failure = errno != 0 ? errno : ENOMEM;
        delete entry;
        return failure;
    }
    if (last_ != nullptr)
        last_->next.store(entry, std::memory_order_release);
    else
        first_.store(entry, std::memory_order_release);
    last_ = entry;
    return 0;
}

namespace {
// Constant-initialised, and never destroyed in a way that frees entries:
// threads may still post while the process exits.
ThreadQueueTable table;
}  // namespace

ThreadQueueTable& TheThreadQueueTable() { return table; }

}  // namespace neosmart
