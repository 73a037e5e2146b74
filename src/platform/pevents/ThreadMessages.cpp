/*
 * Looks a thread's queue up by id in one shared table, then works on that queue's ring of values
 * and its wake-up event. A post pushes into the ring and sets the event; the reader waits on the
 * event and pops until the ring is empty. Registration must come first, since a post to an unknown
 * id is refused.
 */
#include "peThreadMessages.h"

#include "Internal/ThreadQueueTable.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace neosmart {

namespace {

// Gives the queue of a thread that registered itself back to the table when
// the thread ends: a process that starts and ends threads all day keeps as
// many queues as it had threads at once.
class OwnQueue {
public:
    OwnQueue() = default;
    OwnQueue(const OwnQueue&) = delete;
    OwnQueue& operator=(const OwnQueue&) = delete;
    ~OwnQueue() {
        if (threadId_ != 0) TheThreadQueueTable().Release(threadId_);
    }

    void Hold(uint32_t threadId) { threadId_ = threadId; }

private:
    uint32_t threadId_ = 0;
};

thread_local OwnQueue t_ownQueue;

}  // namespace

uint32_t peGetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int peCreateWaitMsg(uint32_t threadId) {
    const int result = TheThreadQueueTable().Register(threadId);
    // The thread_local holder belongs to the calling thread: holding another thread's id here
    // would release that queue when the caller ends.
    if (result == 0 && threadId == peGetCurrentThreadId()) t_ownQueue.Hold(threadId);
    return result;
}

int pePostThreadMsg(uint32_t threadId, uint64_t value) {
    ThreadQueue* queue = TheThreadQueueTable().Find(threadId);
    if (queue == nullptr) return PE_NO_THREAD_QUEUE;
    if (!queue->ring.Push(value)) return PE_THREAD_QUEUE_FULL;
    // Set after the push, so that a woken reader finds the value.
    SetEvent(queue->wake);
    return 0;
}

int peGetWaitMsg(uint32_t threadId, uint64_t* value) {
    ThreadQueue* queue = TheThreadQueueTable().Find(threadId);
    if (queue == nullptr) return PE_NO_THREAD_QUEUE;
    if (value == nullptr) return 0;
    return queue->ring.Pop(*value) ? 1 : 0;
}

void peResetThreadMsgQueue(uint32_t threadId) {
    if (ThreadQueue* queue = TheThreadQueueTable().Find(threadId)) queue->ring.Clear();
}

int peMsgWaitForMultipleEvents(Event* const* events, int count, bool waitAll, uint64_t milliseconds, int& index) {
    // One slot of the array stays free for the wake-up event: 63 events plus it make 64.
    if (count < 0 || count >= MAXIMUM_WAIT_EVENTS || (count > 0 && events == nullptr)) return EINVAL;
    Event* all[MAXIMUM_WAIT_EVENTS];
    for (int i = 0; i < count; ++i) all[i] = events[i];
    int total = count;
    if (ThreadQueue* queue = TheThreadQueueTable().Find(peGetCurrentThreadId())) all[total++] = queue->wake;
    if (total == 0) return EINVAL;
    return WaitForMultipleEvents(all, total, waitAll, milliseconds, index);
}

}  // namespace neosmart
