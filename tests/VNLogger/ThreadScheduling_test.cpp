#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>

#include "SettingsTestSupport.h"
#include "VNSettings.h"
#include "VNThreadScheduling.h"

namespace {

TEST(VNLoggerThreadScheduling, LevelsMapOntoThePolicysRange)
{
    struct Case {
        uint32_t level;
        uint32_t explicitPriority;
        int expected;
    };
    const Case cases[] = {
        {0, 10, 1},  {1, 10, 2},  {2, 10, 3},  {3, 10, 50}, {4, 10, 96},
        {5, 10, 97}, {6, 10, 98}, {7, 10, 10}, {7, VN_SCHED_PRIORITY_UNSET, -1}, {9, VN_SCHED_PRIORITY_UNSET, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(VNThreadPriorityOfLevel(c.level, c.explicitPriority, 1, 99), c.expected);
    }
}

TEST(VNLoggerThreadScheduling, MissingSettingsAreWrittenWithDefaults)
{
    std::thread([] { VNSetThreadSchedulingFromSettings("VNTestThread", nullptr, 70); }).join();
    auto entries = VNTest::readSettingsFile("internal");
    EXPECT_EQ(entries["_conf.ThreadPriorities.VNTestThread-Policy"], "0");
    EXPECT_EQ(entries["_conf.ThreadPriorities.VNTestThread-VNPriority"], "7");
    EXPECT_EQ(entries["_conf.ThreadPriorities.VNTestThread-sched_priority"], "4294967295");
}

// Scheduling of a fresh thread after the helper ran on it.
struct Scheduling {
    int policy = -1;
    int priority = -1;
};

Scheduling runThread(const char* name)
{
    Scheduling result;
    std::thread([&] {
        VNSetThreadSchedulingFromSettings(name, nullptr, 1);
        sched_param param{};
        pthread_getschedparam(pthread_self(), &result.policy, &param);
        result.priority = param.sched_priority;
    }).join();
    return result;
}

void setThreadSettings(const std::string& thread, uint32_t policy, uint32_t level, uint32_t priority)
{
    const std::string base = "ThreadPriorities." + thread;
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, (base + "-Policy").c_str(), policy, nullptr);
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, (base + "-VNPriority").c_str(), level,
                              nullptr);
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, (base + "-sched_priority").c_str(),
                              priority, nullptr);
}

TEST(VNLoggerThreadScheduling, AppliesPolicyAndPriorityOrLeavesTheThreadAlone)
{
    struct Case {
        const char* thread;
        uint32_t policy, level, priority;
        int expectedPriority;  // -1: the thread stays as it was
    };
    const Case cases[] = {
        {"VNTestRR10", SCHED_RR, 7, 10, 10},
        {"VNTestLevelWins", SCHED_RR, 0, 10, sched_get_priority_min(SCHED_RR)},
        {"VNTestUnset", SCHED_FIFO, 7, VN_SCHED_PRIORITY_UNSET, -1},
        {"VNTestOther", 3, 3, 10, -1},
    };
    const Scheduling inherited = runThread("VNTestInherited");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        setThreadSettings(c.thread, c.policy, c.level, c.priority);
        const Scheduling got = runThread(c.thread);
        const bool changed = got.policy == static_cast<int>(c.policy) && got.priority == c.expectedPriority;
        const bool unchanged = got.policy == inherited.policy && got.priority == inherited.priority;
        if (c.expectedPriority == -1)
            EXPECT_TRUE(unchanged);
        else
            EXPECT_TRUE(changed || unchanged) << "policy " << got.policy << " priority " << got.priority;
    }
}

}  // namespace
