#include "peThreadMessages.h"

#include "Internal/ThreadQueueTable.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace neosmart {

uint32_t peGetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int peCreateWaitMsg(uint32_t threadId) { return TheThreadQueueTable().Register(threadId); }

int pePostThreadMsg(uint32_t threadId, uint64_t value) {
    ThreadQueue* queue = TheThreadQueueTable().Find(threadId);
    if (queue == nullptr) return PE_NO_THREAD_QUEUE;
    if (!queue->ring.Push(value)) return PE_THREAD_QUEUE_FULL;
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
    if (count < 0 || count >= MAXIMUM_WAIT_EVENTS || (count > 0 && events == nullptr)) return EINVAL;
    Event* all[MAXIMUM_WAIT_EVENTS];
    for (int i = 0; i < count; ++i) all[i] = events[i];
    int total = count;
    if (ThreadQueue* queue = TheThreadQueueTable().Find(peGetCurrentThreadId())) all[total++] = queue->wake;
    if (total == 0) return EINVAL;
    return WaitForMultipleEvents(all, total, waitAll, milliseconds, index);
}

}  // namespace neosmart
