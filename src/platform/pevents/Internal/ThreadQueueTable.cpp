#include "ThreadQueueTable.h"

#include "peThreadMessages.h"

#include <new>

namespace neosmart {

static_assert((PE_THREAD_QUEUE_SLOTS & (PE_THREAD_QUEUE_SLOTS - 1)) == 0, "the ring indexes slots with a mask");

namespace {
// The owner of a free entry: no thread has the system id 0.
constexpr uint32_t kNoThread = 0;
}  // namespace

struct ThreadQueueTable::Entry {
    explicit Entry(uint32_t id) : threadId(id), queue(PE_THREAD_QUEUE_SLOTS) {}

    // A value posted while the queue is emptied either wakes the thread or is
    // dropped with the rest; none is left behind without a wake-up.
    void Empty() {
        ResetEvent(queue.wake);
        queue.ring.Clear();
    }

    std::atomic<uint32_t> threadId;
    ThreadQueue queue;
    std::atomic<Entry*> next{nullptr};
};

ThreadQueueTable::Entry* ThreadQueueTable::FindEntry(uint32_t threadId) const {
    if (threadId == kNoThread) return nullptr;
    for (Entry* entry = first_.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next.load(std::memory_order_acquire)) {
        if (entry->threadId.load(std::memory_order_acquire) == threadId) return entry;
    }
    return nullptr;
}

ThreadQueue* ThreadQueueTable::Find(uint32_t threadId) const {
    Entry* entry = FindEntry(threadId);
    return entry != nullptr ? &entry->queue : nullptr;
}

size_t ThreadQueueTable::Entries() const {
    size_t count = 0;
    for (Entry* entry = first_.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next.load(std::memory_order_acquire))
        ++count;
    return count;
}

int ThreadQueueTable::Register(uint32_t threadId) {
    if (threadId == kNoThread) return EINVAL;
    std::lock_guard<std::mutex> lock(registration_);
    if (Entry* known = FindEntry(threadId)) {
        known->Empty();
        return 0;
    }
    if (TakeFreeEntry(threadId) != nullptr) return 0;
    return AppendEntry(threadId);
}

// A poster that found the entry while its former thread still owned it may
// still post once more after it is emptied: the new thread sees that value
// as it would see one posted to it by mistake.
ThreadQueueTable::Entry* ThreadQueueTable::TakeFreeEntry(uint32_t threadId) {
    for (Entry* entry = first_.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next.load(std::memory_order_acquire)) {
        if (entry->threadId.load(std::memory_order_relaxed) != kNoThread) continue;
        entry->Empty();
        entry->threadId.store(threadId, std::memory_order_release);
        return entry;
    }
    return nullptr;
}

int ThreadQueueTable::AppendEntry(uint32_t threadId) {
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

void ThreadQueueTable::Release(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(registration_);
    if (Entry* entry = FindEntry(threadId)) entry->threadId.store(kNoThread, std::memory_order_release);
}

namespace {
// Constant-initialised, and never destroyed in a way that frees entries:
// threads may still post while the process exits.
ThreadQueueTable table;
}  // namespace

ThreadQueueTable& TheThreadQueueTable() { return table; }

}  // namespace neosmart
