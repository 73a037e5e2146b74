#pragma once

// A GenTL event registered on a data stream: a first-in first-out queue of
// filled buffers with a wait object that the delivery path signals.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <semaphore.h>

#include "GenTL.h"
#include "PortModule.h"
#include "VNFlexMutex.h"

class StreamModule;
class BufferModule;

class EventModule final : public PortModule {
public:
    EventModule(StreamModule* parent, EVENT_TYPE type);
    // Waits until no call uses the event any more.
    ~EventModule();
    EventModule(const EventModule&) = delete;
    EventModule& operator=(const EventModule&) = delete;

    // "Event0x" and the event's handle value in lower-case hexadecimal.
    std::string GetModuleId() const override;

    void add_new_event(BufferModule* buffer);
    void set_event_signal();
    void flush_all_events();
    void remove_event(const BufferModule* buffer);
    // Wakes every waiter with GC_ERR_ABORT from now on.
    void Release();
    void skip_next_event();
    // Reads and clears the skip flag; a plain read while it is clear.
    bool is_skip_required() { return m_skip.load() && m_skip.exchange(false); }
    bool is_release_required() const { return m_release.load(); }

    // Takes the oldest entry; with `data` given for a new-buffer event writes
    // its 16-byte event data. False for an empty queue.
    bool get_event_data(void* data);
    // Waits up to `timeout` ms for an entry (signalled mode).
    GC_ERROR get_event_data(void* data, uint64_t timeout);
    // Removes the oldest entry into `buffer` without writing event data.
    bool take_buffer(BufferModule** buffer);

    size_t get_queued_events_num() const;
    uint64_t get_events_total() const;
    size_t get_event_data_size() const { return m_type == EVENT_NEW_BUFFER ? sizeof(EVENT_NEW_BUFFER_DATA) : 0; }
    EVENT_TYPE get_event_type() const { return m_type; }
    StreamModule* get_parent() const { return m_parent; }

    // Calls that wait for an entry right now: counted by EventGetData while
    // it waits or polls.
    int waiters() const { return m_waiters.load(); }
    void waiting_begins() { ++m_waiters; }
    void waiting_ends() { --m_waiters; }

    // A call that uses the event holds it; destruction waits for the last.
    void hold();
    void unhold();

private:
    void lockQueue() const {
        if (m_serialize) m_queueLock.lock();
    }
    void unlockQueue() const {
        if (m_serialize) m_queueLock.unlock();
    }
    // The wake-up of a sleeping call: a signal ends one wait. A signal that
    // nobody took wakes a later wait, which finds no entry and waits on,
    // unless a call that took an entry without waiting used it up first.
    void signal();
    void reset_signal();
    // False when `deadline` passed without a signal.
    bool wait_signal(std::chrono::steady_clock::time_point deadline);

    StreamModule* m_parent;
    std::atomic<bool> m_release{false};
    bool m_serialize = true;
    mutable VN_FlexMutex::FastMux m_queueLock;
    // A semaphore, whose post and wait take no lock and make a system call
    // only to wake or to sleep: a file-descriptor event costs a write, a poll
    // and a read per frame, and a condition variable's lock is contended
    // when a frame arrives while its consumer goes to sleep.
    sem_t m_wakeup;
    EVENT_TYPE m_type;
    uint64_t m_fired = 0;
    std::atomic<bool> m_skip{false};
    std::atomic<int> m_waiters{0};
    // Calls asleep on the wait object (or about to be): the ones a new entry wakes.
    std::atomic<int> m_sleepers{0};
    std::deque<BufferModule*> m_queue;

    // The holds are counted under a lock: the last hold's release of the
    // lock is its last touch of the event, which destruction may free
    // right after.
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    int m_holders = 0;
};

// Wakes every waiter of every event with GC_ERR_ABORT from now on; at the
// process's exit, so that no call waits on.
void ReleaseAllEvents();
