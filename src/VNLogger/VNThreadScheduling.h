#pragma once

#include <cstdint>

namespace Poco {
class Logger;
}

// Scheduling of a long-running thread from three conf settings named after
// the thread: "ThreadPriorities." + thread name + "-Policy" (0; 1 FIFO, 2 RR,
// anything else leaves the thread alone), "-VNPriority" (7; level 0 Idle ..
// 6 TimeCritical, 7 and above take the explicit priority) and
// "-sched_priority" (4294967295, unset).
struct VNThreadSchedulingSettings {
    uint32_t policy = 0;
    uint32_t level = 7;
    uint32_t schedPriority = 0xFFFFFFFFu;
};

constexpr uint32_t VN_SCHED_PRIORITY_UNSET = 0xFFFFFFFFu;
constexpr uint32_t VN_PRIORITY_LEVEL_INHERIT = 7;

// Reads the three settings, writing missing keys with their defaults.
VNThreadSchedulingSettings VNReadThreadSchedulingSettings(const char* threadName);

// The priority of a level for a policy whose range is [min, max]; levels 7 and
// above give the explicit priority, -1 when that is unset.
int VNThreadPriorityOfLevel(uint32_t level, uint32_t schedPriority, int min, int max);

// Run first on the thread itself: sets its policy and priority from the
// settings and records what happened through `logger`, each record beginning
// with "[" + line + "]" and carrying the thread name as function name. A
// refusal leaves the thread as it was; nothing is returned to the caller.
void VNSetThreadSchedulingFromSettings(const char* threadName, Poco::Logger* logger, int line);
