// Grabber services on the simulated demo board without a service: the
// monitor thread's period and debug brake, the temperature state machine with
// its device events, the CRC counter, the link step with its LED states, and
// the board access calls.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "FGLibTestSupport.h"
#include "parameters/GrabberValues.h"
#include "VNFGLib.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFlashAccess.h"
#include "VNIPCEndpoint.h"
#include "VNTestFolder.h"
#include "VNTestWait.h"
#include "device/VNFG_Device.h"
#include "grabber/GrabberLeds.h"
#include "grabber/LinkStates.h"
#include "grabber/MonitorThread.h"
#include "streams/StreamControl.h"
#include "streams/VNFG_regs_interface.h"
#include "records/GrabberTable.h"

extern char** environ;

namespace GrabberServices_test {
namespace {

using namespace FGLibTest;

constexpr uint64_t kLowerLeds = 0x300008;
constexpr uint64_t kUpperLeds = 0x30000C;

uint32_t Leds(FGHANDLE handle, uint64_t address) {
    uint32_t value = 0;
    EXPECT_EQ(VNFG_DeviceDirectHardwareRead(handle, address, reinterpret_cast<uint8_t*>(&value), 4), FGSTATUS_OK);
    return value;
}

// A camera's stream controller that reports a set activity and records the
// channels it was asked about.
struct ReportingControl : StreamControl {
    ReportingControl(VNHWHANDLE board, CAMHANDLE camera) : StreamControl(board, camera, nullptr, 0, false) {}
    FGSTATUS stream_read_active(uint32_t channel, uint32_t* out) override {
        asked.push_back(channel);
        if (status == FGSTATUS_OK) *out = active;
        return status;
    }
    uint32_t active = 0;
    FGSTATUS status = FGSTATUS_OK;
    std::vector<uint32_t> asked;
};

// Device events of the grabber, in arrival order.
struct EventLog {
    std::mutex mutex;
    std::vector<_VNDEVICE_EVENT> events;
    static void Record(void* context, _VNDEVICE_EVENT* event) {
        auto* log = static_cast<EventLog*>(context);
        std::lock_guard<std::mutex> guard(log->mutex);
        log->events.push_back(*event);
    }
};

// nanocat bound on the tray endpoint as the tray listener: it answers every
// message and writes each one as a line of its output file.
class TrayPeer {
public:
    explicit TrayPeer(const std::string& output) : m_output(output), m_path(VNIPC::EndpointPath("VNTray")) {
        std::vector<std::string> args = {"/usr/bin/nanocat", "--rep",  "--bind", VNIPC::EndpointAddress("VNTray"),
                                         "--data",           "T:ACK:", "--ascii"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TrayPeer() {
        if (m_pid <= 0) return;
        // The endpoint file is ours only when our nanocat still runs (a
        // process elsewhere on the machine may hold "VNTray").
        const bool running = ::waitpid(m_pid, nullptr, WNOHANG) == 0;
        if (running) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            ::unlink(m_path.c_str());
        }
    }
    bool Bound() const {
        struct stat info {};
        return m_pid > 0 && VNTest::WaitUntil([&] { return ::stat(m_path.c_str(), &info) == 0; });
    }
    // The messages received so far that are among `wanted`: the endpoint
    // name is the machine's, so other processes' grabbers may send to it too.
    std::vector<std::string> Received(const std::vector<std::string>& wanted) const {
        std::vector<std::string> lines;
        std::ifstream file(m_output);
        for (std::string line; std::getline(file, line);)
            if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) lines.push_back(line);
        return lines;
    }

private:
    std::string m_output;
    std::string m_path;
    pid_t m_pid = -1;
};

// Grabber 0 opened once for the suite with the monitor thread disabled, so
// that the tests drive the monitoring step themselves.
class OpenGrabber : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        const char* keys[4] = {"DeviceTemperature.VirtualDevice.ExitWarningThreshold",
                               "DeviceTemperature.VirtualDevice.WarningThreshold",
                               "DeviceTemperature.VirtualDevice.ExitCriticalThreshold",
                               "DeviceTemperature.VirtualDevice.CriticalThreshold"};
        const uint32_t values[4] = {65, 70, 75, 85};
        for (int i = 0; i < 4; ++i) SetSetting<uint32_t>(VNSettings::FT_CONF, keys[i], values[i]);
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        s_handle = VNFG_OpenEx(0, nullptr);
        ASSERT_EQ(s_handle, 0x10000u);
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(VNFG_Close(s_handle), FGSTATUS_OK);
        for (const char* key : {"MonitorSystemState.BigStep", "MonitorSystemState.LinkStateAndLedUpdate",
                                "MonitorSystemState.CheckCameraConnectivity"})
            SetSetting<uint32_t>(VNSettings::FT_CONF, key, 0);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
    }
    void SetUp() override {
        ASSERT_EQ(s_handle, 0x10000u);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.BigStep", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.LinkStateAndLedUpdate", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.CheckCameraConnectivity", 1);
        record().linksInReconfiguration = 0;
        // Link discovery is not part of these tests: a 4-link grabber with
        // power on every link.
        record().maxAvailableLinks = 4;
        uint32_t power = 0xF;
        ASSERT_EQ(VNFG_DeviceDirectHardwareWrite(s_handle, 0x300000, reinterpret_cast<uint8_t*>(&power), 4),
                  FGSTATUS_OK);
    }
    void TearDown() override {
        for (FG_CAMERA_INTERNAL_INFO& camera : record().cameras) camera.Reset();
        record().linksInReconfiguration = 0;
    }

    static FG_HANDLE_INFO& record() { return FG_HANDLES[0]; }
    static VNFG_Device& device() { return *record().device; }
    // A connected, open camera record in slot `index` on the given links.
    static FG_CAMERA_INTERNAL_INFO& PlugCamera(uint32_t index, uint8_t links) {
        FG_CAMERA_INTERNAL_INFO& camera = record().cameras[index];
        camera.cameraHandle = 0x10000u | (index + 1) << 8;
        camera.opened = true;
        camera.info.linkMask = links;
        camera.info.masterLink = 0;
        camera.streamControl.reset(new ReportingControl(record().hwHandle, camera.cameraHandle));
        return camera;
    }
    static ReportingControl& ControlOf(FG_CAMERA_INTERNAL_INFO& camera) {
        return static_cast<ReportingControl&>(*camera.streamControl);
    }
    // The LED byte of a link.
    static uint32_t Led(uint32_t link) {
        return Leds(s_handle, link < 4 ? kLowerLeds : kUpperLeds) >> (link % 4) * 8 & 0xFF;
    }

    static FGHANDLE s_handle;
};
FGHANDLE OpenGrabber::s_handle = 0;

TEST_F(OpenGrabber, WithoutCamerasEveryLinkPulsesRed) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    device().MonitoringStep(context);
    EXPECT_EQ(Leds(s_handle, kLowerLeds), 0x23232323u);
    EXPECT_EQ(Leds(s_handle, kUpperLeds), 0x23232323u);
}

TEST_F(OpenGrabber, DetectionHoldsItsLampTwoCyclesThenTheConnectedStateShows) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    record().linksInReconfiguration = 0xC;
    device().MonitoringStep(context);
    const uint32_t detecting = Led(2);
    EXPECT_TRUE(detecting == 0x51 || detecting == 0x31) << std::hex << detecting;
    EXPECT_EQ(Led(3), detecting);
    EXPECT_EQ(context.lamps[2].hold, kDetectionHoldMs);

    // The camera on link 2 is found; link 3 has none and pulses red at once.
    record().linksInReconfiguration = 0;
    PlugCamera(0, 0x4);
    device().MonitoringStep(context);
    EXPECT_EQ(Led(2), detecting);
    EXPECT_EQ(context.lamps[2].hold, 500u);
    EXPECT_EQ(Led(3), 0x23u);

    device().MonitoringStep(context);
    EXPECT_EQ(Led(2), 0x10u);  // STEADY GREEN: connected, no frames
    EXPECT_EQ(context.lamps[2].current, LINK_STATE_CONNECTED_NO_DATA);
}

// A camera scan holds the camera records while it empties and fills them: a
// monitoring step meanwhile leaves the link lamps as they were instead of
// reading records half made; the next step after the scan shows the camera.
TEST_F(OpenGrabber, AStepDuringACameraScanLeavesTheLampsAsTheyWere) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    device().MonitoringStep(context);
    const uint32_t before = Led(0);
    PlugCamera(0, 0x1);
    std::promise<void> held;
    std::promise<void> release;
    std::thread scan([&] {
        std::lock_guard<std::recursive_mutex> scanning(record().cameraScanLock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    device().MonitoringStep(context);
    EXPECT_EQ(Led(0), before) << "the step read the records during the scan";
    release.set_value();
    scan.join();
    device().MonitoringStep(context);
    EXPECT_NE(Led(0), before) << "the camera's link shows once the scan is over";
}

TEST_F(OpenGrabber, FramesOnAnActiveStreamFlashGreenAndTheFlagIsConsumed) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    FG_CAMERA_INTERNAL_INFO& camera = PlugCamera(0, 0x1);
    FG_CAMERA_INTERNAL_INFO& second = PlugCamera(1, 0x2);
    ControlOf(camera).active = 1;
    ControlOf(second).active = 1;
    camera.frameSeen = 1;
    device().MonitoringStep(context);
    EXPECT_EQ(Led(0), 0x11u);  // FAST_FLASH GREEN
    EXPECT_EQ(Led(1), 0x10u);  // STEADY GREEN: no frame arrived
    EXPECT_EQ(Led(2), 0x23u);
    EXPECT_EQ(camera.frameSeen, 0);
    // On a CoaXPress grabber the camera's own controller is asked about the
    // channel of the camera's record index.
    ASSERT_FALSE(ControlOf(camera).asked.empty());
    EXPECT_EQ(ControlOf(camera).asked.front(), 0u);
    device().MonitoringStep(context);
    EXPECT_EQ(Led(0), 0x10u);

    // Frames but an inactive channel, or a controller that cannot tell: no
    // data flows.
    for (FGSTATUS answer : {FGSTATUS_OK, FGSTATUS_HARDWARE_ERROR}) {
        ControlOf(camera).active = answer == FGSTATUS_OK ? 0 : 1;
        ControlOf(camera).status = answer;
        camera.frameSeen = 1;
        device().MonitoringStep(context);
        EXPECT_EQ(Led(0), 0x10u) << std::hex << answer;
    }
}

TEST_F(OpenGrabber, TemperatureStateFollowsTheThresholdsAndFiresOneEventPerChange) {
    const uint32_t* thresholds = device().TemperatureThresholds();
    ASSERT_EQ(std::vector<uint32_t>(thresholds, thresholds + 4), (std::vector<uint32_t>{65, 70, 75, 85}))
        << VNFG_GetGrabberValueInt(s_handle, "DeviceTemperatureWarningThreshold");
    EventLog log;
    ASSERT_EQ(VNDeviceEventCallBackRegister(s_handle, &EventLog::Record, &log), FGSTATUS_OK);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.DeviceTemperature.(Default)", 1);
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    ASSERT_TRUE(context.temperatureEvents);
    context.temperatureHysteresis = 0;
    // Equal to the warning threshold: the initial state stays.
    // The five changes, as the tray receives them.
    const VN_DEVICE_INFO& pci = device().DeviceInfo();
    std::vector<std::string> expected;
    for (const char* change : {"\"S\":\"N\",\"T\":69", "\"S\":\"W\",\"T\":71", "\"S\":\"C\",\"T\":86",
                               "\"S\":\"W\",\"T\":74", "\"S\":\"N\",\"T\":64"})
        expected.push_back("J:DeviceTemperature:{\"PCI\":{\"nBus\":" + std::to_string(pci.bus) +
                           ",\"nFunction\":" + std::to_string(pci.function) + ",\"nSlot\":" + std::to_string(pci.slot) +
                           "}," + change + "}");
    const std::string folder = VNTest::FreshFolder();
    TrayPeer tray(folder + "/tray.txt");
    ASSERT_TRUE(tray.Bound());
    const struct {
        uint32_t temperature;
        uint32_t state;
    } readings[] = {{70, 0}, {69, 1}, {71, 2}, {86, 3}, {76, 3}, {74, 2}, {64, 1}};
    size_t changes = 0;
    uint32_t state = device().TemperatureDisplayState();
    for (const auto& reading : readings) {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", reading.temperature);
        device().MonitorDeviceTemperature(context);
        EXPECT_EQ(device().TemperatureDisplayState(), reading.state) << reading.temperature;
        EXPECT_EQ(VNFG_GetGrabberValueInt(s_handle, "DeviceTemperature"), int64_t{reading.temperature});
        // Each change reaches the tray before the next reading.
        if (reading.state != state) ++changes;
        state = reading.state;
        EXPECT_TRUE(VNTest::WaitUntil([&] { return tray.Received(expected).size() == changes; }))
            << reading.temperature;
    }
    EXPECT_EQ(tray.Received(expected), expected);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 0xFFFFFFFF);
    std::vector<uint32_t> levels;
    for (const _VNDEVICE_EVENT& event : log.events) {
        EXPECT_EQ(event.eventId, 2u);
        levels.push_back(event.temperature.level);
    }
    EXPECT_EQ(levels, (std::vector<uint32_t>{0, 1, 2, 1, 0}));
    VNDeviceEventCallBackUnregister(s_handle, &EventLog::Record);
}

TEST_F(OpenGrabber, SmallTemperatureChangesAreNotPublished) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    context.temperatureEvents = false;
    context.lastPublishedTemperature = 50;
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 51);
    device().MonitorDeviceTemperature(context);
    EXPECT_EQ(context.lastPublishedTemperature, 50);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 48);
    device().MonitorDeviceTemperature(context);
    EXPECT_EQ(context.lastPublishedTemperature, 48);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 0xFFFFFFFF);
}

TEST_F(OpenGrabber, AFakedCrcCountIsWrittenForCameraZero) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    SetSetting<int64_t>(VNSettings::FT_DEBUG, "DeviceCRCError.fakedCRCErrorCounter", 7);
    device().MonitorDeviceCRCErrorCounter(context);
    SetSetting<int64_t>(VNSettings::FT_DEBUG, "DeviceCRCError.fakedCRCErrorCounter", INT64_MAX);
    EXPECT_EQ(context.lastCrcErrorCount, 7);
    EXPECT_EQ(VNFG_GetGrabberValueInt(0x10100, "CRCErrorCounter"), 7);
}

TEST_F(OpenGrabber, APoweredLinkWithoutPowerGoodShowsSteadyRed) {
    MonitorSystemStateRoutineContext context(s_handle, record().maxAvailableLinks);
    uint32_t power = 0xB;  // link 2 switched off, yet the virtual device reports it powered
    VNFG_DeviceDirectHardwareWrite(s_handle, 0x300000, reinterpret_cast<uint8_t*>(&power), 4);
    PlugCamera(0, 0x4);
    device().MonitoringStep(context);
    EXPECT_EQ(context.overCurrentLinkMask, 0x4u);
    EXPECT_EQ(Led(2), 0x20u);  // STEADY RED, not the connected state
    EXPECT_EQ(Led(0), 0x23u);
}

TEST_F(OpenGrabber, TheRegisterSpaceServesTheGrabberXmlAndItsUrl) {
    const std::string& xml = record().grabberXml;
    const std::string& url = record().grabberXmlUrl;
    ASSERT_GT(xml.size(), 100u);
    std::string whole(xml.size(), '\0');
    uint32_t size = static_cast<uint32_t>(whole.size());
    ASSERT_EQ(VNFG_GrabberReadReg(s_handle, 0x88888888, &whole[0], &size), FGSTATUS_OK);
    EXPECT_EQ(size, xml.size());
    EXPECT_EQ(whole, xml);

    char tail[100] = {};
    size = sizeof tail;
    ASSERT_EQ(VNFG_GrabberReadReg(s_handle, 0x88888888 + xml.size() - 10, tail, &size), FGSTATUS_OK);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(tail, 10), xml.substr(xml.size() - 10));

    char head[4] = {};
    size = sizeof head;
    ASSERT_EQ(VNFG_GrabberReadReg(s_handle, 24, head, &size), FGSTATUS_OK);
    EXPECT_EQ(size, url.size() + 1);
    EXPECT_EQ(std::string(head, 4), url.substr(0, 4));
}

TEST_F(OpenGrabber, RegisterWritesAndReadsReachTheGrabberPort) {
    // The period feature is a plain register of the grabber port.
    int64_t period = 321;
    uint32_t size = sizeof period;
    ASSERT_EQ(VNFG_GrabberWriteReg(s_handle, 0xC0000538, &period, &size), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(s_handle, "MonitorSystemStatePeriod"), 321);
    period = 0;
    ASSERT_EQ(VNFG_GrabberReadReg(s_handle, 0xC0000538, &period, &size), FGSTATUS_OK);
    EXPECT_EQ(size, sizeof period);
    EXPECT_EQ(period, 321);
}

TEST_F(OpenGrabber, RawAndBlockAccessSeeTheSameBoardMemory) {
    const uint32_t words[2] = {0x11223344, 0x55667788};
    ASSERT_EQ(VNDEVHW_RegisterWrite_block(s_handle, 0, 0x200010, words, sizeof words), FGSTATUS_OK);
    uint8_t bytes[8] = {};
    ASSERT_EQ(VNFG_DeviceDirectHardwareRead(s_handle, 0x200010, bytes, sizeof bytes), FGSTATUS_OK);
    EXPECT_EQ(std::memcmp(bytes, words, sizeof words), 0);
    uint32_t back[2] = {};
    ASSERT_EQ(ReadRegs(0, 0x200000, 0x10, 2, back), FGSTATUS_OK);
    EXPECT_EQ(back[1], words[1]);
    // A register the board lacks is skipped and leaves the words as they are.
    back[0] = 7;
    EXPECT_EQ(ReadRegs(0, kAbsentRegister, 0x10, 1, back), FGSTATUS_OK);
    EXPECT_EQ(back[0], 7u);
}

TEST_F(OpenGrabber, AddressFiltersAreAddedListedAndRemoved) {
    ASSERT_EQ(VNFG_ClearFilteredRanges(s_handle), FGSTATUS_OK);
    ASSERT_EQ(VNFG_AddFilteredRange(s_handle, VNFG_FilteredRange(0, 0x1000, 0x1FFF, 1)), FGSTATUS_OK);
    ASSERT_EQ(VNFG_AddFilteredRange(s_handle, VNFG_FilteredRange(2, 0x40, 0x7F, 0)), FGSTATUS_OK);
    std::vector<VNFG_FilteredRange> ranges(3);
    ASSERT_EQ(VNFG_GetCurrentFilteredRanges(s_handle, ranges), FGSTATUS_OK);
    ASSERT_EQ(ranges.size(), 2u);
    ASSERT_EQ(VNFG_RemoveFilteredRange(s_handle, 0, 0x1000), FGSTATUS_OK);
    ASSERT_EQ(VNFG_GetCurrentFilteredRanges(s_handle, ranges), FGSTATUS_OK);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].bar, 2u);
    EXPECT_EQ(ranges[0].start, 0x40u);
    ASSERT_EQ(VNFG_ClearFilteredRanges(s_handle), FGSTATUS_OK);
    ASSERT_EQ(VNFG_GetCurrentFilteredRanges(s_handle, ranges), FGSTATUS_OK);
    EXPECT_TRUE(ranges.empty());
}

// An update file that the update check refuses is refused by the load too,
// and nothing reaches the flash (the factory image at address 0 above all).
TEST_F(OpenGrabber, FirmwareThatFailsTheUpdateCheckIsNotWritten) {
    uint16_t boardVendor = 0;
    ASSERT_EQ(VNFG_CheckUpdateFile(s_handle, nullptr, nullptr, nullptr, nullptr, nullptr, &boardVendor, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              FGSTATUS_OK);
    unsigned int productId = 0;
    ASSERT_EQ(VNHW_GetUpdatedDevicePid(record().hwHandle, &productId), HW_OK);
    std::vector<uint8_t> before(256);
    ASSERT_EQ(VNHW_ReadFlash(record().hwHandle, 0, before.data(), before.size(), true), HW_OK);

    // Header: board id, vendor id, version, CRC-32 of the image, flags (bit 0:
    // write at address 0), the rest zero; then the image.
    auto updateFile = [&](uint32_t boardId, uint32_t vendorId) {
        std::vector<uint8_t> bytes(32 + 256, 0xA5);
        std::fill(bytes.begin(), bytes.begin() + 32, 0);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<uint8_t>(boardId >> (8 * i));
            bytes[4 + i] = static_cast<uint8_t>(vendorId >> (8 * i));
        }
        bytes[16] = 1;
        const std::string path = VNTest::FreshFolder() + "/update.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    };
    struct Case {
        uint32_t boardId;
        uint32_t vendorId;
        FGSTATUS status;
    };
    const Case cases[] = {
        {productId, boardVendor + 1u, FGSTATUS_UPDATE_WRONG_VID},
        {productId ^ 0x10000u, boardVendor, FGSTATUS_UPDATE_WRONG_BOARD_ID},
        {productId, boardVendor, FGSTATUS_FILE_READ_ERROR},  // the CRC in the header is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = updateFile(c.boardId, c.vendorId);
        EXPECT_EQ(VNFG_CheckUpdateFile(s_handle, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  c.status);
        EXPECT_EQ(VNFG_LoadFirmware(s_handle, path.c_str(), nullptr, nullptr), c.status);
        std::vector<uint8_t> after(before.size());
        ASSERT_EQ(VNHW_ReadFlash(record().hwHandle, 0, after.data(), after.size(), true), HW_OK);
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(VNFG_LoadFirmware(s_handle, nullptr, nullptr, nullptr), FGSTATUS_FILE_READ_ERROR);
}

TEST(BoardAccess, AGrabberThatIsNotOpenIsRefusedEverywhere) {
    uint8_t byte = 0;
    uint32_t size = 1;
    VNHWHANDLE hw;
    std::vector<VNFG_FilteredRange> ranges;
    for (const FGHANDLE handle : {0u, 0xFFFFFFFFu, 0x30000u}) {
        EXPECT_EQ(VNFG_I2CWrite(handle, 0, 0x50, 0, &byte, 1), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_I2CRead(handle, 0, 0x50, 0, &byte, 1), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_SPICommand(handle, 0, 0, 1, &byte, 0, nullptr, 0), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_GrabberReadReg(handle, 24, &byte, &size), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_GrabberWriteReg(handle, 24, &byte, &size), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_DeviceDirectHardwareRead(handle, 0, &byte, 1), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_GetHardwareHandle(handle, &hw), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_ClearFilteredRanges(handle), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_GetCurrentFilteredRanges(handle, ranges), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_LoadFirmware(handle, "x.bin", nullptr, nullptr), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_DeviceReset(handle), FGSTATUS_UNKNOWN_HANDLE);
    }
    uint32_t word = 0;
    EXPECT_EQ(ReadRegs(8, 0x300000, 8, 1, &word), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(WriteRegs(2, 0x300000, 8, 1, &word), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(ReadRegs(0, 0x300000, 8, 1, nullptr), FGSTATUS_UNKNOWN_HANDLE);
}

// Link synchronisation of participating cameras, on a grabber record without
// a board whose device answers the synchronisation query from a script.
class ScriptedSyncDevice : public VNFG_Device {
public:
    uint64_t OverriddenSlots() const override { return SlotBit(Slot_IsLinkSynchronizedMask); }
    bool IsLinkSynchronizedMask(unsigned /*mask*/, unsigned long& failedLink) override {
        failedLink = 1;
        const bool synchronized = script.empty() ? true : script.front();
        if (!script.empty()) script.erase(script.begin());
        return synchronized;
    }
    std::vector<bool> script;
};

class LinkCheck : public ::testing::Test {
protected:
    void SetUp() override {
        grabber.record().device.reset(device = new ScriptedSyncDevice);
        grabber.record().cameraSyncLossCheck = true;
        FG_CAMERA_INTERNAL_INFO& camera = grabber.record().cameras[1];
        camera.cameraHandle = 0x20200;
        camera.opened = true;
        camera.info.linkMask = 0x2;
        device->EventCallBackRegister(&EventLog::Record, &log);
    }
    FG_CAMERA_INTERNAL_INFO& camera() { return grabber.record().cameras[1]; }
    void Cycles(std::vector<bool> script) {
        const std::size_t cycles = script.size();
        device->script = std::move(script);
        for (std::size_t cycle = 0; cycle < cycles; ++cycle) check_camera_connectivity(1, lamps, 0);
    }

    ScopedGrabberRecord grabber{1};
    ScriptedSyncDevice* device = nullptr;
    EventLog log;
    Lamps lamps;
};

TEST_F(LinkCheck, TwoFailingCyclesAndARecoveryResetTheCount) {
    Cycles({false, false});
    EXPECT_EQ(camera().lostSyncCount, 2);
    Cycles({true});
    EXPECT_EQ(camera().lostSyncCount, 0);
    EXPECT_EQ(camera().connectionLost, 0u);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(LinkCheck, TheThirdFailingCycleDeclaresTheCameraLost) {
    Cycles({false, false, false});
    EXPECT_NE(camera().connectionLost, 0u);
    EXPECT_EQ(camera().lastErrorDescription, "Lost synchronization on link 1 for camera 0x20200");
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].eventId, 1u);
    EXPECT_EQ(log.events[0].cameraLost.cameraHandle, 0x20200u);
    EXPECT_EQ(log.events[0].cameraLost.failedLink, 1u);
    // A lost camera takes no further part.
    Cycles({false});
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_EQ(device->script.size(), 1u);
}

TEST_F(LinkCheck, CamerasUnderDetectionOrWithoutTheCheckAreLeftAlone) {
    grabber.record().linksInReconfiguration = 0x2;
    Cycles({false, false, false});
    EXPECT_EQ(camera().lostSyncCount, 0);
    grabber.record().linksInReconfiguration = 0;
    grabber.record().cameraSyncLossCheck = false;
    EXPECT_FALSE(check_camera_connectivity(1, lamps, 0));
    EXPECT_EQ(camera().lostSyncCount, 0);
}

TEST(LedNames, NameEveryBehaviourAndColourAndFlagOthers) {
    EXPECT_STREQ(LED_BEH_NAME(LED_BEH_SLOW_PULSE), "LED_BEH_SLOW_PULSE");
    EXPECT_STREQ(LED_BEH_NAME(LED_BEH_UNDEFINED), "LED_BEH_UNDEFINED");
    EXPECT_STREQ(LED_BEH_NAME(static_cast<_led_beh>(4)), "INVALID LED_BEH value");
    EXPECT_STREQ(LED_COL_NAME(LED_COL_ALT_GREEN_RED_ORANGE), "LED_COL_ALT_GREEN_RED_ORANGE");
    EXPECT_STREQ(LED_COL_NAME(static_cast<_led_col>(8)), "INVALID LED_COL value");
}

// The monitor thread of a grabber opened with the default switches.
TEST(MonitorThread, WritesItsPeriodAndRunsOnlyTheBrakesSteps) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    const FGHANDLE handle = VNFG_OpenEx(0, nullptr);
    ASSERT_EQ(handle, 0x10000u);
    EXPECT_TRUE(VNTest::WaitUntil([&] { return VNFG_GetGrabberValueInt(handle, "MonitorSystemStatePeriod") == 500; }))
        << VNFG_GetGrabberValueInt(handle, "MonitorSystemStatePeriod");
    EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "BlockedMonitorDebugSteps", 3), FGSTATUS_OK);
    EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "MonitorSystemStatePeriod", 1), FGSTATUS_OK);
    // The thread clears the brake once, right after it writes its period; a brake set in between is lost, so the
    // test sets it again until the three steps have run (they only run while the brake is on).
    EXPECT_TRUE(VNTest::WaitUntil([&] {
        if (VNFG_GetGrabberValueInt(handle, "BlockMonitorSystemState") == 0) {
            EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "BlockMonitorSystemState", 1), FGSTATUS_OK);
        }
        return VNFG_GetGrabberValueInt(handle, "BlockedMonitorDebugSteps") == 0;
    }));
    // Each step the brake allows is a whole monitoring step: with a faked
    // board temperature, the one step allowed next publishes it.
    ASSERT_EQ(SetGrabberValueInt(handle, "DeviceTemperature", 0, true), FGSTATUS_OK);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 61);
    EXPECT_EQ(VNFG_GetGrabberValueInt(handle, "DeviceTemperature"), 0) << "no step while the brake holds";
    EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "BlockedMonitorDebugSteps", 1), FGSTATUS_OK);
    EXPECT_TRUE(VNTest::WaitUntil([&] { return VNFG_GetGrabberValueInt(handle, "DeviceTemperature") == 61; }))
        << VNFG_GetGrabberValueInt(handle, "DeviceTemperature");
    EXPECT_EQ(VNFG_GetGrabberValueInt(handle, "BlockedMonitorDebugSteps"), 0);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 0xFFFFFFFF);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
}

// Once an acceptance test has begun on the board, the monitor thread's steps
// leave it alone: a step the brake lets through reads no temperature.
TEST(MonitorThread, AnAcceptanceTestSuspendsTheWholeStep) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    const FGHANDLE handle = VNFG_OpenEx(0, nullptr);
    ASSERT_EQ(handle, 0x10000u);
    EXPECT_TRUE(VNTest::WaitUntil([&] { return VNFG_GetGrabberValueInt(handle, "MonitorSystemStatePeriod") == 500; }));
    EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "MonitorSystemStatePeriod", 1), FGSTATUS_OK);
    // Lets `steps` braked steps through and waits until the last of them
    // has begun, so every step but the last has ended (the thread clears the
    // brake once after writing its period, hence the brake is set again).
    const auto runSteps = [&](int64_t steps) {
        EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "BlockedMonitorDebugSteps", steps), FGSTATUS_OK);
        return VNTest::WaitUntil([&] {
            if (VNFG_GetGrabberValueInt(handle, "BlockMonitorSystemState") == 0) {
                EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "BlockMonitorSystemState", 1), FGSTATUS_OK);
            }
            return VNFG_GetGrabberValueInt(handle, "BlockedMonitorDebugSteps") == 0;
        });
    };
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 61);
    ASSERT_TRUE(runSteps(2));
    ASSERT_TRUE(VNTest::WaitUntil([&] { return VNFG_GetGrabberValueInt(handle, "DeviceTemperature") == 61; }))
        << "a step publishes the temperature before the test";

    ASSERT_EQ(VNFG_ATP_Init(handle), FGSTATUS_OK);
    ASSERT_TRUE(runSteps(1));  // a step begun before the test has ended
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 75);
    ASSERT_TRUE(runSteps(2));
    EXPECT_EQ(VNFG_GetGrabberValueInt(handle, "DeviceTemperature"), 61) << "no temperature read during the test";
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "DeviceTemperature.FakedCurrentTemperature", 0xFFFFFFFF);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
}

// Two firmware calls at once: the monitor stays paused until the last of
// them ends. The other call is stood in for by the test holding the pause
// as a running call does (update files are regular files: a named pipe that
// could hold a call open is refused at once).
TEST(GrabberFirmware, TheMonitorStaysPausedUntilTheLastOfTwoCallsEnds) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    const FGHANDLE handle = VNFG_OpenEx(0, nullptr);
    ASSERT_EQ(handle, 0x10000u);
    std::atomic<uint8_t>& pause = FG_HANDLES[0].device->MonitorPause();
    const std::string folder = VNTest::FreshFolder();
    pause.fetch_add(1);  // the other call, still running
    uint32_t none = 0;
    EXPECT_NE(VNFG_CalculateFirmwareSizeFromFile(handle, (folder + "/missing.bin").c_str(), &none),
              FGSTATUS_OK);
    EXPECT_EQ(pause.load(), 1) << "the other call still runs";
    pause.fetch_sub(1);
    EXPECT_EQ(pause.load(), 0);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
}

TEST(MonitorThread, SwitchedOffItEndsAtOnceWithoutWritingItsPeriod) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    const FGHANDLE handle = VNFG_OpenEx(0, nullptr);
    ASSERT_EQ(handle, 0x10000u);
    std::thread& thread = FG_HANDLES[0].monitorThread;
    ASSERT_TRUE(thread.joinable());
    thread.join();  // ends by itself
    EXPECT_NE(VNFG_GetGrabberValueInt(handle, "MonitorSystemStatePeriod"), 500);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
}

}  // namespace
}  // namespace GrabberServices_test
