/*
 * Checks how a thread's policy and priority are derived from a level or an explicit number, and
 * how they are read from per-thread settings and applied. One table test calls the mapping
 * directly; the fixture runs the settings helper on a short-lived thread, reads back the
 * scheduling the system reports and searches the captured log records. Settings have to be stored
 * before the thread that reads them starts. Where the system may refuse a change, both outcomes
 * are accepted as long as the thread's state and the log agree.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <string>
#include <thread>

#include "SettingsTestSupport.h"
#include "VNLogCapture.h"
#include "VNSettings.h"
#include "VNThreadScheduling.h"

namespace ThreadScheduling_test {
namespace {

// Handed to the helper as the caller's line; it comes back as the "[70]" in the expected records,
// so those literals change with it.
constexpr int CallerLine = 70;

TEST(VNLoggerThreadScheduling, LevelsMapOntoThePolicysRange) {
    struct Case {
        uint32_t level;
        uint32_t explicitPriority;
        int expected;
    };
    // With the range 1 to 99, levels 0 to 2 count up from the minimum (1, 2, 3), level 3 is the
    // middle, (1 + 99) / 2 = 50, and levels 4 to 6 end one below the maximum (96, 97, 98). Only
    // level 7 uses the explicit priority; when that is unset the result is -1, "no priority".
    const Case cases[] = {
        {0, 10, 1},
        {1, 10, 2},
        {2, 10, 3},
        {3, 10, 50},
        {4, 10, 96},
        {5, 10, 97},
        {6, 10, 98},
        {7, 10, 10},
        {7, VN_SCHED_PRIORITY_UNSET, -1},
        {9, VN_SCHED_PRIORITY_UNSET, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(VNThreadPriorityOfLevel(c.level, c.explicitPriority, 1, 99), c.expected);
    }
}

// Scheduling of a fresh thread after the helper ran on it.
struct Scheduling {
    int policy = -1;
    int priority = -1;
};

class VNLoggerThreadSchedulingRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_capture = new VNTest::CaptureChannel;
        // Trace level lets the helper's debug record about the priority range through to the
        // capture.
        m_logger = VNTest::captureLogger("ThreadScheduling_capture", Poco::Message::PRIO_TRACE, m_capture);
        ASSERT_NE(m_logger, nullptr);
    }

    // The helper changes the thread it runs on, so it gets a thread of its own. The join comes
    // before the return, which keeps the captured reference to `result` valid.
    Scheduling runThread(const char* name) {
        Scheduling result;
        std::thread([&] {
            VNSetThreadSchedulingFromSettings(name, m_logger, CallerLine);
            sched_param param{};
            pthread_getschedparam(pthread_self(), &result.policy, &param);
            result.priority = param.sched_priority;
        }).join();
        return result;
    }

    // Builds keys such as "ThreadPriorities.VNTestRR10-Policy". A failing ASSERT leaves only this
    // function; the caller carries on.
    static void setThreadSettings(const std::string& thread, uint32_t policy, uint32_t level, uint32_t priority) {
        const std::string base = "ThreadPriorities." + thread;
        const struct {
            const char* suffix;
            uint32_t value;
        } settings[] = {{"-Policy", policy}, {"-VNPriority", level}, {"-sched_priority", priority}};
        for (const auto& s : settings)
            ASSERT_EQ(VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                                (base + s.suffix).c_str(), s.value, nullptr),
                      0u);
    }

    // The priority of the record that contains `part`, 0 when none does.
    int recordPriority(const std::string& part) {
        // The first match wins. Poco's priorities start at 1, so 0 can't be mistaken for a found
        // record.
        for (const Poco::Message& message : m_capture->messages())
            if (message.getText().find(part) != std::string::npos) return message.getPriority();
        return 0;
    }

    VNTest::CaptureChannel::Ptr m_capture;
    VNPocoLogger* m_logger = nullptr;
};

TEST_F(VNLoggerThreadSchedulingRun, MissingSettingsAreWrittenAndLeaveTheThreadAlone) {
    runThread("VNTestThread");
    auto entries = VNTest::readSettingsFile("internal");
    // The run without settings stores its defaults: policy 0, level 7 (use the explicit number)
    // and 4294967295, which has the same 32 bits as -1.
    EXPECT_EQ(entries["_conf.ThreadPriorities.VNTestThread-Policy"], "0");
    EXPECT_EQ(entries["_conf.ThreadPriorities.VNTestThread-VNPriority"], "7");
    EXPECT_EQ(entries["_conf.ThreadPriorities.VNTestThread-sched_priority"], "4294967295");
    EXPECT_EQ(recordPriority("{VNTestThread}[70]: policy 0, Thread priority won't be changed"),
              Poco::Message::PRIO_WARNING);
}

TEST_F(VNLoggerThreadSchedulingRun, AppliesPolicyAndPriorityOrLeavesTheThreadAlone) {
    struct Case {
        const char* thread;
        uint32_t policy, level, priority;
        int expectedPriority;  // -1: the thread stays as it was
        const char* warning;   // the record of a refused setting
    };
    const Case cases[] = {
        {"VNTestRR10", SCHED_RR, 7, 10, 10, nullptr},
        {"VNTestLevelWins", SCHED_RR, 0, 10, sched_get_priority_min(SCHED_RR), nullptr},
        {"VNTestUnset", SCHED_FIFO, 7, VN_SCHED_PRIORITY_UNSET, -1,
         "param.sched_priority -1, Thread priority won't be changed"},
        {"VNTestOther", 3, 3, 10, -1, "policy 3, Thread priority won't be changed"},
    };
    // A new thread inherits its creator's scheduling by default, so this run, which has no
    // settings, gives the baseline for "unchanged".
    const Scheduling inherited = runThread("VNTestInherited");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        setThreadSettings(c.thread, c.policy, c.level, c.priority);
        const Scheduling got = runThread(c.thread);
        const bool unchanged = got.policy == inherited.policy && got.priority == inherited.priority;
        const std::string prefix = std::string("{") + c.thread + "}[70]: ";
        if (c.warning != nullptr) {
            EXPECT_TRUE(unchanged);
            EXPECT_EQ(recordPriority(prefix + c.warning), Poco::Message::PRIO_WARNING);
            continue;
        }
        // Without the privilege for real-time scheduling the thread keeps the inherited pair. A
        // mix, such as the new policy with another priority, fails.
        const bool changed = got.policy == static_cast<int>(c.policy) && got.priority == c.expectedPriority;
        ASSERT_TRUE(changed || unchanged) << "policy " << got.policy << " priority " << got.priority;
        EXPECT_EQ(recordPriority(prefix + "sched_get_priority_min: 1, sched_get_priority_max: 99, for policy 2"),
                  Poco::Message::PRIO_DEBUG);
        // A refusal (no privilege) is an error record with the system's result.
        const std::string result = changed ? "returned 0 " : "returned ";
        // A refusal matches on "returned " alone, because the error number depends on the system.
        EXPECT_EQ(recordPriority(prefix + "pthread_setschedparam() " + result),
                  changed ? Poco::Message::PRIO_INFORMATION : Poco::Message::PRIO_ERROR);
        EXPECT_GT(recordPriority("for policy 2 and param.sched_priority " + std::to_string(c.expectedPriority)), 0);
    }
}

}  // namespace
}  // namespace ThreadScheduling_test
