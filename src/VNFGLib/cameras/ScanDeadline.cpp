/*
 * Keeps the deadlines of the calling thread as a chain of holders, linked through m_outer with
 * t_current as the innermost, and cuts waits to the earliest of them. Holders must be destroyed on
 * the thread that made them, in reverse order.
 */
#include "cameras/ScanDeadline.h"

#include <algorithm>
#include <thread>

namespace {

// The innermost holder on this thread; none outside a bounded scan.
thread_local const ScanDeadline* t_current = nullptr;

}  // namespace

ScanDeadline::ScanDeadline(Clock::time_point deadline)
    : m_fixed(Ticks(deadline)), m_deadline(&m_fixed), m_outer(t_current) {
    t_current = this;
}

ScanDeadline::ScanDeadline(const Moving& deadline) : m_fixed(Unbounded()), m_deadline(&deadline), m_outer(t_current) {
    t_current = this;
}

ScanDeadline::~ScanDeadline() { t_current = m_outer; }

ScanDeadline::Clock::time_point ScanDeadline::Current() {
    Clock::rep earliest = Unbounded();
    for (const ScanDeadline* holder = t_current; holder != nullptr; holder = holder->m_outer)
        earliest = std::min(earliest, holder->m_deadline->load(std::memory_order_acquire));
    return Clock::time_point(Clock::duration(earliest));
}

int64_t ScanDeadline::Bound(int64_t milliseconds) {
    if (t_current == nullptr) return milliseconds;
    const Clock::time_point deadline = Current();
    if (deadline == Clock::time_point::max()) return milliseconds;
    // Rounded up, so 0.3 ms left counts as 1 ms rather than 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::max<int64_t>(0, std::min<int64_t>(milliseconds, left));
}

bool ScanDeadline::Passed() { return t_current != nullptr && Clock::now() >= Current(); }

void ScanDeadline::Sleep(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Read again each round to notice a moved deadline. An undisturbed 25 ms pause sleeps
        // about 10, 10 and 5 ms.
        const Clock::time_point until = std::min(end, Current());
        const Clock::time_point now = Clock::now();
        if (now >= until) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kSlice));
    }
}
