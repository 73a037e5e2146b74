/*
 * Keeps the process-wide bound for status waits as an atomic microsecond count, so one thread can
 * change it while others read it without a lock.
 */
#include "VNHWBusPoll.h"

#include <atomic>

namespace {

constexpr std::chrono::microseconds DEFAULT_BUS_POLL_TIMEOUT{100000};

std::atomic<int64_t> g_busPollTimeoutUs{DEFAULT_BUS_POLL_TIMEOUT.count()};

}  // namespace

std::chrono::microseconds VNHW_BusPollTimeout() { return std::chrono::microseconds(g_busPollTimeoutUs.load()); }

std::chrono::microseconds VNHW_SetBusPollTimeout(std::chrono::microseconds timeout) {
    return std::chrono::microseconds(g_busPollTimeoutUs.exchange(timeout.count()));
}
