#pragma once

// The embedded-Python library's tests: the simulated demo grabber opened
// once per test program, script files beside the grabber library, runs
// through the library's factory and the records the library logs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNEmbPyProxy.h"
#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"
#include "sequences/SequenceSteps.h"

namespace EmbPyTest {

using namespace FGLibTest;

// A script file of this process beside the grabber library, removed again.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text) : m_name(FreshName()) {
        std::ofstream(Path()) << text;
    }
    ~ScriptFile() { unlink(Path().c_str()); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    const std::string& Name() const { return m_name; }
    std::string Path() const { return GrabberLibraryFolder() + "/" + m_name; }

    static std::string FreshName() {
        static std::atomic<int> counter{0};
        return "embpy_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".py";
    }

private:
    std::string m_name;
};

// Every record of the library's logger "VNEmbPy" (all levels) while it lives.
class EmbPyRecords : public VNLoggerHook {
public:
    EmbPyRecords() {
        Poco::Logger::get("VNEmbPy").setLevel(Poco::Message::PRIO_TRACE);
        VNInstallLoggerHook(this);
    }
    // A record that another thread (the grabber's monitor) was handing over
    // meanwhile is in before the records go.
    ~EmbPyRecords() override {
        VNInstallLoggerHook(nullptr);
        std::lock_guard<std::mutex> guard(m_lock);
    }

    void Log(const std::string& record) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back(record);
    }
    // Records holding `part`.
    int Count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const std::string& record : m_records) n += record.find(part) != std::string::npos;
        return n;
    }
    // The texts that scripts printed, one per record, in order.
    std::vector<std::string> Printed() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> lines;
        for (const std::string& record : m_records) {
            const std::size_t at = record.find("VNEmbPy::{Write}[");
            if (at == std::string::npos) continue;
            const std::size_t text = record.find("]: ", at);
            std::string line = record.substr(text + 3);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_records;
};

// A step that runs `name` for the grabber `handle`.
inline std::unique_ptr<SequenceStep_Script> ScriptStep(const std::string& name, FGHANDLE handle = kGrabber,
                                                       SequenceStep::TriggerType kind = SequenceStep::ParameterChange,
                                                       const Json::Value& trigger = Json::Value("TriggerFeature")) {
    auto step = std::make_unique<SequenceStep_Script>(kind, trigger, handle);
    step->SetScriptName(name);
    return step;
}

inline FGSTATUS Perform(const SequenceStep_Script& step, const Json::Value& value = Json::Value()) {
    return EmbPyFactory()->Perform(step, value);
}

// Runs `text` as a script once.
inline FGSTATUS RunScript(const std::string& text, const Json::Value& value = Json::Value(),
                          FGHANDLE handle = kGrabber) {
    ScriptFile script(text);
    return Perform(*ScriptStep(script.Name(), handle), value);
}

// The demo grabber, opened without the service for the whole test program
// and closed at its end.
class GrabberEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        unsigned ids[8] = {};
        s_opened = VNFG_Scan(ids, 8) >= 1 && VNFG_OpenEx(0, nullptr) == kGrabber;
    }
    void TearDown() override {
        if (s_opened) VNFG_Close(kGrabber);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
    }
    static inline bool s_opened = false;
};
inline ::testing::Environment* const kGrabberEnvironment =
    ::testing::AddGlobalTestEnvironment(new GrabberEnvironment);

class EmbPyGrabber : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GrabberEnvironment::s_opened) << "the demo grabber did not open"; }

    EmbPyRecords records;
};

}  // namespace EmbPyTest
