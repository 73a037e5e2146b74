#include "EventModule.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "BufferModule.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// The longest wait, about 49 days, as a 32-bit count of milliseconds.
constexpr uint64_t kLongestWait = 0xFFFFFFFF;

// The events that exist, for their release at exit.
struct LiveEvents {
    std::mutex lock;
    std::set<EventModule*> events;
};

// Never destroyed: the exit releases the events through it.
LiveEvents& Live() {
    static LiveEvents& s_live = *new LiveEvents;
    return s_live;
}

}  // namespace

void ReleaseAllEvents() {
    LiveEvents& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    for (EventModule* event : live.events) event->Release();
}

EventModule::EventModule(StreamModule* parent, EVENT_TYPE type) : m_parent(parent), m_type(type) {
    m_serialize = ReadConfSetting("GenTL.Event.SerializeStreamEvent", 1) != 0;
    sem_init(&m_wakeup, 0, 0);
    LiveEvents& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.events.insert(this);
}

EventModule::~EventModule() {
    {
        LiveEvents& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        live.events.erase(this);
    }
    Release();
    {
        std::unique_lock<std::mutex> guard(m_holdLock);
        m_holdChanged.wait(guard, [this] { return m_holders == 0; });
    }
    sem_destroy(&m_wakeup);
}

void EventModule::signal() { sem_post(&m_wakeup); }

// One entry taken without a wait uses up the signal it may have left: the
// signals of entries that other calls still wait for stay.
void EventModule::reset_signal() { sem_trywait(&m_wakeup); }

bool EventModule::wait_signal(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is the monotonic clock.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec until{};
    until.tv_sec = static_cast<time_t>(since / 1000000000);
    until.tv_nsec = static_cast<long>(since % 1000000000);
    for (;;) {
        if (sem_clockwait(&m_wakeup, CLOCK_MONOTONIC, &until) == 0) return true;
        if (errno != EINTR) return false;
    }
}

std::string EventModule::GetModuleId() const {
    char text[40];
    std::snprintf(text, sizeof text, "Event0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return text;
}

void EventModule::hold() {
    std::lock_guard<std::mutex> guard(m_holdLock);
    ++m_holders;
}

void EventModule::unhold() {
    std::lock_guard<std::mutex> guard(m_holdLock);
    if (--m_holders == 0) m_holdChanged.notify_all();
}

void EventModule::add_new_event(BufferModule* buffer) {
    lockQueue();
    m_queue.push_back(buffer);
    ++m_fired;
    unlockQueue();
}

// Only a call asleep on the wait object needs the wake-up: a signal costs a
// system call per frame, which a consumer that takes frames as fast as they
// come would pay for nothing. A call counts itself asleep before it looks at
// the queue a last time, under the queue's lock: an entry appended after
// that look, under the same lock, is followed by a look at the count that
// sees it. Without the lock every entry signals.
void EventModule::set_event_signal() {
    if (!m_serialize || m_sleepers.load() > 0) signal();
}

void EventModule::flush_all_events() {
    lockQueue();
    m_queue.clear();
    unlockQueue();
}

void EventModule::remove_event(const BufferModule* buffer) {
    lockQueue();
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), buffer), m_queue.end());
    unlockQueue();
}

void EventModule::Release() {
    m_release = true;
    signal();
}

void EventModule::skip_next_event() {
    m_skip = true;
    signal();
}

bool EventModule::get_event_data(void* data) {
    lockQueue();
    if (m_queue.empty()) {
        unlockQueue();
        return false;
    }
    if (data != nullptr) {
        if (m_type == EVENT_NEW_BUFFER) {
            BufferModule* buffer = m_queue.front();
            EVENT_NEW_BUFFER_DATA entry{buffer, buffer->get_privatePtr()};
            std::memcpy(data, &entry, sizeof entry);
        } else if (m_type != EVENT_REMOTE_DEVICE) {
            unlockQueue();
            return false;
        }
    }
    m_queue.pop_front();
    unlockQueue();
    return true;
}

bool EventModule::take_buffer(BufferModule** buffer) {
    lockQueue();
    if (m_queue.empty()) {
        unlockQueue();
        return false;
    }
    *buffer = m_queue.front();
    m_queue.pop_front();
    unlockQueue();
    return true;
}

GC_ERROR EventModule::get_event_data(void* data, uint64_t timeout) {
    const uint64_t limit = std::min(timeout, kLongestWait);
    // Read from the clock only when the call has to wait: a consumer that
    // keeps up finds its entry at once.
    std::chrono::steady_clock::time_point deadline{};
    bool deadlineSet = false;
    for (;;) {
        if (is_release_required()) return GC_ERR_ABORT;
        if (is_skip_required()) {
            BufferModule* dropped = nullptr;
            take_buffer(&dropped);
            reset_signal();
            return GC_ERR_ABORT;
        }
        if (get_event_data(data)) {
            reset_signal();
            return GC_ERR_SUCCESS;
        }
        if (!deadlineSet) {
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
            deadlineSet = true;
        }
        ++m_sleepers;
        // An entry appended before the count rose signalled nobody.
        if (get_event_data(data)) {
            --m_sleepers;
            reset_signal();
            return GC_ERR_SUCCESS;
        }
        const bool signalled = wait_signal(deadline);
        const int waitError = signalled ? 0 : errno;
        --m_sleepers;
        if (!signalled) {
            static std::atomic<bool> logged{false};
            if (!logged.exchange(true))
                VNLOG(Poco::Message::PRIO_ERROR, "Event wait timeout with error=0x%X for timeout=%u",
                      static_cast<unsigned>(waitError), static_cast<unsigned>(limit));
            return GC_ERR_TIMEOUT;
        }
        if (is_skip_required()) {
            BufferModule* dropped = nullptr;
            take_buffer(&dropped);
            return GC_ERR_ABORT;
        }
        if (is_release_required()) {
            // A signal wakes one waiter: pass the release on.
            signal();
            return GC_ERR_ABORT;
        }
        if (get_event_data(data)) return GC_ERR_SUCCESS;
        // A signal whose entry an earlier call took without waiting (it took
        // the entry between the delivery's append and its signal) wakes this
        // wait with nothing to take: wait on for the time that is left.
        if (std::chrono::steady_clock::now() >= deadline) return GC_ERR_TIMEOUT;
    }
}

size_t EventModule::get_queued_events_num() const {
    lockQueue();
    const size_t count = m_queue.size();
    unlockQueue();
    return count;
}

uint64_t EventModule::get_events_total() const {
    lockQueue();
    const uint64_t fired = m_fired;
    unlockQueue();
    return fired;
}
