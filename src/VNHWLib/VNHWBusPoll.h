#pragma once

// Bounded polling of a bus master's status register. A board that does not
// answer must not hold its caller forever: every wait for a status bit gives
// up after a process-wide time-out and reports HW_TIMEOUT.

#include <chrono>
#include <cstdint>

#include "VNHWStatus.h"

// How long one status wait polls before it gives up (100 ms unless changed).
std::chrono::microseconds VNHW_BusPollTimeout();

// Changes the bound of every later wait of the process and returns the
// previous one; tests lower it so that a time-out takes milliseconds.
std::chrono::microseconds VNHW_SetBusPollTimeout(std::chrono::microseconds timeout);

// Reads a status word with `read` (a VNHWSTATUS(uint32_t*) callable) until
// `done(status)` holds. The last status read is left in *status. A failed read
// ends the wait with its status; the bound ends it with HW_TIMEOUT. The
// condition is always tested at least once, and the wait never sleeps.
template <class Read, class Done>
VNHWSTATUS VNHW_PollStatus(Read read, Done done, uint32_t* status) {
    const auto deadline = std::chrono::steady_clock::now() + VNHW_BusPollTimeout();
    for (;;) {
        const VNHWSTATUS result = read(status);
        if (result != HW_OK) return result;
        if (done(*status)) return HW_OK;
        if (std::chrono::steady_clock::now() >= deadline) return HW_TIMEOUT;
    }
}
