// A scripted sequence end to end on the simulated CoaXPress grabber: a
// feature write triggers the sequence, whose step runs a Python script from
// the grabber library's folder through the embedded-Python library; the
// script writes a board register, reads a grabber feature and prints.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "sequences/SequenceLoader.h"
#include "sequences/SequenceSteps.h"

namespace CxpScriptSteps_test {
namespace {

using namespace CxpGrabberTest;

// The script text below spells this address out as a literal, so the two must change together.
constexpr uint64_t kScratchRegister = 0x200024;

class LogRecords : public VNLoggerHook {
public:
    // The trace level is set before the hook goes in, so the script's printed lines pass the
    // logger's level filter from the first record on.
    LogRecords() {
        Poco::Logger::get("VNEmbPy").setLevel(Poco::Message::PRIO_TRACE);
        VNInstallLoggerHook(this);
    }
    // The hook holds a bare pointer to this object, so it has to be taken out before the records
    // and their lock are destroyed.
    ~LogRecords() override { VNInstallLoggerHook(nullptr); }
    void Log(const std::string& record) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back(record);
    }
    // Counts the records that hold both texts, in either order. Each match is a bool added as 0 or
    // 1, so a record counts once however often a text occurs in it.
    int Count(const std::string& part, const std::string& also) {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const std::string& r : m_records)
            n += r.find(part) != std::string::npos && r.find(also) != std::string::npos;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_records;
};

// A parse error marks the test as failed but does not stop it; the caller still gets whatever
// value the reader left.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

class CxpScriptSteps : public CxpGrabber {};

TEST_F(CxpScriptSteps, AFeatureWriteRunsTheScriptOfItsSequence) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // script in the shared library folder.
    const std::string name = "cxp_script_step_" + std::to_string(getpid()) + ".py";
    const std::string path = GrabberLibraryFolder() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the sequence opens it.
    std::ofstream(path) << "status, = vndevice.RegisterWrite(0x200024, 0xC0DE0000 + vntrigger.value)\n"
                           "print('script step', vntrigger.ID, hex(status), vndevice['MaxLinks'])\n";
    VN_NodeContext& context = Record().nodes.InitNodeContext("CameraDiscoveryDelay");
    InitializeTriggerAndSequence(ParseJson(R"({"value": 42})"), ParseJson(R"([{"execute": ")" + name + R"("}])"),
                                 Record(), &context);
    LogRecords records;
    uint32_t word = 0;
    // Clears the register first, so the value read back below can come from the script alone and
    // not from an earlier run.
    ASSERT_EQ(VNFG_DeviceDirectHardwareWrite(kGrabber, kScratchRegister, reinterpret_cast<uint8_t*>(&word), 4),
              FGSTATUS_OK);
    // Writes the value the trigger waits for. Nothing waits after this call, so the test also
    // requires the script to have finished when it returns.
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 42), FGSTATUS_OK);
    unlink(path.c_str());

    ASSERT_EQ(VNFG_DeviceDirectHardwareRead(kGrabber, kScratchRegister, reinterpret_cast<uint8_t*>(&word), 4),
              FGSTATUS_OK);
    // The script adds the trigger's value to its base: 0xC0DE0000 + 42 (0x2A) gives 0xC0DE002A.
    EXPECT_EQ(word, 0xC0DE002Au);
    const std::string maxLinks = std::to_string(VNFG_GetGrabberValueInt(kGrabber, "MaxLinks"));
    // Python's print joins its arguments with single spaces, which fixes this text; a count of 1
    // also shows that the script ran once.
    EXPECT_EQ(records.Count("VNEmbPy::", "script step CameraDiscoveryDelay 0x3000 " + maxLinks), 1);
}

}  // namespace
}  // namespace CxpScriptSteps_test
