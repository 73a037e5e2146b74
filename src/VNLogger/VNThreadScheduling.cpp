/*
 * Lets a thread take its scheduling policy and priority from its own configuration keys. The
 * thread calls the setter on itself, which reads three values, turns the level into a number
 * inside the range the system reports for the policy, and applies the result. Since nothing is
 * returned, the outcome is visible only in the log: a refused or unset configuration ends in a
 * warning before any system call changes the thread.
 */
#include "VNThreadScheduling.h"

#include <pthread.h>
#include <sched.h>

#include <string>

#include "VNLogger.h"
#include "VNSettings.h"

namespace {

constexpr const char* KeyPrefix = "ThreadPriorities.";
constexpr const char* PolicySuffix = "-Policy";
constexpr const char* LevelSuffix = "-VNPriority";
constexpr const char* PrioritySuffix = "-sched_priority";

// Preloading the default matters because Get leaves the value alone on failures other than a
// missing key. Write-back is on, so a missing key turns up in the file ready for editing.
uint32_t readSetting(const std::string& key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key.c_str(), value, defaultValue, true,
                              nullptr);
    return value;
}

}  // namespace

// The struct's initialisers serve as the defaults, so changing them changes what is written for
// new keys. A null name counts as empty and gives keys such as "ThreadPriorities.-Policy".
VNThreadSchedulingSettings VNReadThreadSchedulingSettings(const char* threadName) {
    const std::string base = std::string(KeyPrefix) + (threadName != nullptr ? threadName : "");
    VNThreadSchedulingSettings settings;
    settings.policy = readSetting(base + PolicySuffix, settings.policy);
    settings.level = readSetting(base + LevelSuffix, settings.level);
    settings.schedPriority = readSetting(base + PrioritySuffix, settings.schedPriority);
    return settings;
}

// With a range of 1 to 99, level 0 gives 1, level 3 gives 50 and level 6 gives 98, so the named
// levels stay below the maximum. An explicit priority is passed through without clamping.
int VNThreadPriorityOfLevel(uint32_t level, uint32_t schedPriority, int min, int max) {
    switch (level) {
    case 0: return min;                               // Idle
    case 1: return min + 1;                           // Lowest
    case 2: return min + 2;                           // Low
    case 3: return (min + max) / 2;                   // Normal
    case 4: return max - 3;                           // High
    case 5: return max - 2;                           // Highest
    case 6: return max - 1;                           // TimeCritical
    default: return static_cast<int>(schedPriority);  // Inherit: the explicit value, -1 when unset
    }
}

void VNSetThreadSchedulingFromSettings(const char* threadName, Poco::Logger* logger, int line) {
    const VNThreadSchedulingSettings settings = VNReadThreadSchedulingSettings(threadName);
    const int policy = static_cast<int>(settings.policy);
    // The default policy 0 ends here, so a thread is left alone until someone configures it.
    if (policy != SCHED_FIFO && policy != SCHED_RR) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(logger, threadName,
                                                  "[%d]: policy %d, Thread priority won't be changed", line, policy);
        return;
    }
    if (settings.level == VN_PRIORITY_LEVEL_INHERIT && settings.schedPriority == VN_SCHED_PRIORITY_UNSET) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(
            logger, threadName, "[%d]: param.sched_priority %d, Thread priority won't be changed", line, -1);
        return;
    }
    const int min = sched_get_priority_min(policy);
    const int max = sched_get_priority_max(policy);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
        logger, threadName, "[%d]: sched_get_priority_min: %d, sched_get_priority_max: %d, for policy %d", line, min,
        max, policy);
    sched_param param{};
    param.sched_priority = VNThreadPriorityOfLevel(settings.level, settings.schedPriority, min, max);
    // Catches what the earlier test lets through: level 8 with an unset priority, where 0xFFFFFFFF
    // converts to -1.
    if (param.sched_priority == -1) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(
            logger, threadName, "[%d]: param.sched_priority %d, Thread priority won't be changed", line, -1);
        return;
    }
    // The error number comes back as the result, not in errno, so it is logged directly.
    const int result = pthread_setschedparam(pthread_self(), policy, &param);
    static constexpr char format[] =
        "[%d]: pthread_setschedparam() returned %d for policy %d and param.sched_priority %d";
    if (result == 0)
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(logger, threadName, format, line, result, policy,
                                                      param.sched_priority);
    else
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(logger, threadName, format, line, result, policy, param.sched_priority);
}
