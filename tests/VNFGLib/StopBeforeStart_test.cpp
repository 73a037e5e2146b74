// The conf setting "StopBeforeStart" (read when the library loads): an
// acquisition start first sends the camera its AcquisitionStop command and
// waits the setting's milliseconds.

#include "AcquisitionSupport.h"

#include <mutex>
#include <string>
#include <vector>

#include "ChildTest.h"
#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"
#include "core/LibrarySettings.h"

namespace StopBeforeStart_test {
namespace {

using namespace AcquisitionTest;

// Checks that each acquisition start first stops the camera, by counting the log records that
// announce it. The setting is read when the library loads, so the outer test stores it and runs
// the disabled test in a child process that loads it afresh. In the child, the recorder is the
// logger hook for as long as it lives, and its lock lets records arrive on one thread while
// another counts them.
class StartRecords : public VNLoggerHook {
public:
    StartRecords() { VNInstallLoggerHook(this); }
    ~StartRecords() override { VNInstallLoggerHook(nullptr); }
    void Log(const std::string& record) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back(record);
    }
    // Counts records that contain the text, over the recorder's whole life, so the number grows
    // from start to start.
    int Count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const std::string& r : m_records) n += r.find(part) != std::string::npos;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_records;
};

using StopBeforeStart = DemoCamera;

// Runs in a child whose settings ask for the stop before each start.
TEST_F(StopBeforeStart, DISABLED_TheCameraIsStoppedBeforeEachStart) {
    // Without the setting in force the counts below would mean nothing, so the child gives up
    // here.
    ASSERT_EQ(VNFGLib_LoadSettings().stopBeforeStart, 3u);
    StartRecords records;
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    for (int start = 1; start <= 2; ++start) {
        ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
        EXPECT_EQ(records.Count("StopBeforeStart requested followed by 3 Milliseconds sleep"), start);
        ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    }
    EXPECT_EQ(records.Count("StopBeforeStart wasn't successful"), 0) << "the camera has its AcquisitionStop";
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

TEST(StopBeforeStartSetting, StartsSendTheStopFirst) {
    // Has to be stored before the child starts, because the child reads it while loading.
    SetSetting<uint32_t>(VNSettings::FT_CONF, "StopBeforeStart", 3);
    const int status = FGLibTest::RunDisabledTestInChild("StopBeforeStart.DISABLED_TheCameraIsStoppedBeforeEachStart");
    // Put back before the result is checked, for the tests that follow in this process.
    SetSetting<uint32_t>(VNSettings::FT_CONF, "StopBeforeStart", 0);
    EXPECT_EQ(status, 0) << "the child's output is above";
}

}  // namespace
}  // namespace StopBeforeStart_test
