// The loggers of two units of the library: the library settings registry
// ("VNFGcppLib_internal", bound when the library loads) and the PoCXP
// monitoring reflector ("PoCXPAddressReflector_PoCXPAutoActivate", made with
// the first reflector). Each one's "LogLevel." key stands in the settings file
// once its unit has run, and a level set there governs the unit's records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ChildTest.h"
#include "FGLibTestSupport.h"
#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"
#include "VNTestProcess.h"
#include "cameras/PoCXPRules.h"
#include "core/LibrarySettings.h"

namespace UnitLoggers_test {
namespace {

// The formatted records that pass their logger's level, while it lives.
class Records : public VNLoggerHook {
public:
    Records() { VNInstallLoggerHook(this); }
    ~Records() override { VNInstallLoggerHook(nullptr); }
    void Log(const std::string& record) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back(record);
    }
    // Records of `logger` that hold `text`.
    int Count(const std::string& logger, const std::string& text) {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const std::string& r : m_records)
            n += r.find(logger + "::") != std::string::npos && r.find(text) != std::string::npos;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_records;
};

// The handle of a grabber that is not open: the reflector asks no service.
constexpr uint32_t kClosedGrabber = 0x80000;

void ReportNonDefaultSetting() {
    VNSettings::FullKey key;
    key.scope = VNSettings::SCOPE_GLOBAL;
    key.type = VNSettings::FT_CONF;
    key.name = "UnitLoggers.Probe";
    NonDefaultSettingCallback(key, {VORN::kcstring("1"), VORN::kcstring("2")}, nullptr);
}

void ReadMonitoringRegister() {
    PoCXPAddressReflector_PoCXPAutoActivate reflector(kClosedGrabber);
    uint32_t word = 0;
    reflector.ReflectRead(&word, kPoCXPAutoActivateAddress, sizeof word);
}

struct Unit {
    const char* logger;
    int priority;  // of the record below
    const char* text;
    void (*record)();  // runs the unit, which makes the record
};

const Unit kUnits[] = {
    {"VNFGcppLib_internal", Poco::Message::PRIO_WARNING, "Detected non default setting '_conf.UnitLoggers.Probe'",
     ReportNonDefaultSetting},
    {"PoCXPAddressReflector_PoCXPAutoActivate", Poco::Message::PRIO_DEBUG, "Reading 4 bytes from address 0xC000202C",
     ReadMonitoringRegister},
};

std::string LevelKey(const Unit& unit) { return std::string("LogLevel.") + unit.logger; }

// Runs in a child whose settings put each unit's level just below the
// priority of its record ("below") or at it ("at").
TEST(UnitLoggers, DISABLED_ARecordOfEachUnitFollowsTheLevelOfItsKey) {
    const char* levels = std::getenv("VN_UNIT_LOGGERS_LEVELS");
    ASSERT_NE(levels, nullptr);
    const bool shown = std::string(levels) == "at";
    Records records;
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.logger);
        unit.record();
        EXPECT_EQ(records.Count(unit.logger, unit.text), shown ? 1 : 0);
    }
}

TEST(UnitLoggers, EachKeyAppearsAndGovernsARecordOfItsUnit) {
    VN_TEST_OWN_PROCESS();  // a settings file that no earlier run has filled
    for (const Unit& unit : kUnits) unit.record();
    const std::map<std::string, std::string> file = FGLibTest::InternalSettingsFile();
    for (const Unit& unit : kUnits) {
        const auto found = file.find("_conf." + LevelKey(unit));
        ASSERT_NE(found, file.end()) << unit.logger;
        EXPECT_EQ(found->second, "4294967295") << unit.logger << " inherits by default";
    }
    for (const std::string levels : {"below", "at"}) {
        for (const Unit& unit : kUnits)
            FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, LevelKey(unit).c_str(),
                                            static_cast<uint32_t>(unit.priority - (levels == "below" ? 1 : 0)));
        EXPECT_EQ(FGLibTest::RunDisabledTestInChild("UnitLoggers.DISABLED_ARecordOfEachUnitFollowsTheLevelOfItsKey",
                                                    {"VN_UNIT_LOGGERS_LEVELS=" + levels}),
                  0)
            << levels << ": the child's output is above";
    }
}

}  // namespace
}  // namespace UnitLoggers_test
