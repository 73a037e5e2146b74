/*
 * Completes buffers at a steady pace on a worker thread. Start hands the thread its period and
 * optional ring, and the loop then takes one buffer at a time, from the ring if there is one,
 * otherwise from the queue. One mutex guards this shared state, and a condition variable wakes the
 * loop for new buffers or for Stop.
 */
#include "SimulatedStreamClock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dma/SimFramePacer.h"

struct SimulatedStreamClock::Pimpl {
    explicit Pimpl(Complete completeFrame) : complete(std::move(completeFrame)) {}

    const Complete complete;
    mutable std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    std::deque<uint64_t> queue;
    std::vector<uint64_t> ring;
    size_t ringPosition = 0;
    bool wrap = true;
    bool running = false;
    std::chrono::microseconds period{0};
    std::thread thread;

    // A non-empty ring hides the queue. A ring that does not wrap stays at its end position, so
    // the loop then waits until it is stopped.
    bool HasNext() const { return ring.empty() ? !queue.empty() : ringPosition < ring.size(); }
    uint64_t TakeNext() {
        if (ring.empty()) {
            const uint64_t id = queue.front();
            queue.pop_front();
            return id;
        }
        const uint64_t id = ring[ringPosition++];
        if (ringPosition == ring.size() && wrap) ringPosition = 0;
        return id;
    }
    void Run();
};

void SimulatedStreamClock::Pimpl::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    SimFramePacer pacer(period);
    for (;;) {
        wake.wait(lock, [this] { return !running || HasNext(); });
        if (!running) return;
        const uint64_t id = TakeNext();
        // The callback runs unlocked because the mutex is not recursive: a completion that calls
        // Queue would otherwise deadlock.
        lock.unlock();
        const SimFramePacer::Clock::time_point made = SimFramePacer::Clock::now();
        complete(id);
        lock.lock();
        // The predicate looks only at running, so a wake-up from Queue does not shorten the frame
        // period, while Stop ends the wait at once.
        if (period.count() > 0) wake.wait_until(lock, pacer.FrameMade(made), [this] { return !running; });
    }
}

SimulatedStreamClock::SimulatedStreamClock(Complete complete) : m_pimpl(new Pimpl(std::move(complete))) {}

SimulatedStreamClock::~SimulatedStreamClock() { Stop(); }

void SimulatedStreamClock::Queue(uint64_t bufferId) {
    {
        std::lock_guard<std::mutex> lock(m_pimpl->mutex);
        std::deque<uint64_t>& queue = m_pimpl->queue;
        if (std::find(queue.begin(), queue.end(), bufferId) != queue.end()) return;
        queue.push_back(bufferId);
    }
    m_pimpl->wake.notify_all();
}

void SimulatedStreamClock::Remove(uint64_t bufferId) {
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    std::deque<uint64_t>& queue = m_pimpl->queue;
    queue.erase(std::remove(queue.begin(), queue.end(), bufferId), queue.end());
}

void SimulatedStreamClock::Clear() {
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    m_pimpl->queue.clear();
}

void SimulatedStreamClock::Start(std::chrono::microseconds period, std::vector<uint64_t> ring, bool wrap) {
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    if (m_pimpl->running) return;
    m_pimpl->period = period;
    m_pimpl->ring = std::move(ring);
    m_pimpl->ringPosition = 0;
    m_pimpl->wrap = wrap;
    m_pimpl->running = true;
    m_pimpl->thread = std::thread([this] { m_pimpl->Run(); });
}

void SimulatedStreamClock::Stop() {
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_pimpl->mutex);
        m_pimpl->running = false;
        // The thread is moved out under the lock but joined after its release, since Run needs the
        // mutex to see that running is false. A repeated Stop finds nothing joinable and returns.
        finished = std::move(m_pimpl->thread);
    }
    m_pimpl->wake.notify_all();
    if (!finished.joinable()) return;
    // Stopped from its own frame completion: the thread ends by itself.
    if (finished.get_id() == std::this_thread::get_id())
        finished.detach();
    else
        finished.join();
}

bool SimulatedStreamClock::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    return m_pimpl->running;
}
