#include "cameras/ScanDeadline.h"

#include <algorithm>

namespace {

// The innermost holder on this thread; none outside a bounded scan.
thread_local const ScanDeadline* t_current = nullptr;

}  // namespace

ScanDeadline::ScanDeadline(Clock::time_point deadline) : m_deadline(deadline), m_outer(t_current) {
    if (m_outer != nullptr) m_deadline = std::min(m_deadline, m_outer->m_deadline);
    t_current = this;
}

ScanDeadline::~ScanDeadline() { t_current = m_outer; }

int64_t ScanDeadline::Bound(int64_t milliseconds) {
    if (t_current == nullptr) return milliseconds;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t_current->m_deadline - Clock::now()).count();
    return std::max<int64_t>(0, std::min<int64_t>(milliseconds, left));
}

bool ScanDeadline::Passed() { return t_current != nullptr && Clock::now() >= t_current->m_deadline; }
