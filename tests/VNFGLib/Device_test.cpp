// The device base class through a test device kind.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "HardwareSystemModule.h"
#include "VNHWLib.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"
#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"
#include "device/DebugDumps.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"

namespace Device_test {
namespace {

// A board's system module with the state a test gives it.
class TestSystemModule : public HardwareSystemModule {
public:
    std::string DeviceXMLFileName() const override { return "TestGrabber.xml"; }
    // Each call replaces all three values, so a row of a table test never inherits state from the
    // row before it.
    void Set(uint64_t facilities, uint64_t firmwareStatus, uint64_t memoryModule) {
        m_enabledFacilities = facilities;
        m_firmwareStatus = firmwareStatus;
        m_deviceInfo.memoryModule = memoryModule;
    }
    FirmwareVersion& Minimal() { return m_minimalFirmware; }
    VNHWINFO& Info() { return m_deviceInfo; }
};

// A device kind whose links 0, 1 and 3 are synchronized and which replaces
// InitCommandController.
class TestDevice : public VNFG_Device {
public:
    // Keep this mask in step with the overrides below: callers ask Overrides about a slot before
    // they use the method.
    uint64_t OverriddenSlots() const override {
        return SlotBit(Slot_InitCommandController) | SlotBit(Slot_IsLinkSynchronized);
    }
    uint32_t InitCommandController() override { return ++commandControllerInits; }
    // As a mask these links are 0x0B, and link 2 is the first gap.
    bool IsLinkSynchronized(unsigned link) override { return link == 0 || link == 1 || link == 3; }

    VNHWINFO& Info() { return m_hwInfo; }
    // The device and the caller share the module, so a test can go on changing its state after
    // attaching it. Until this call the device has no system module.
    std::shared_ptr<TestSystemModule> AttachModule() {
        auto module = std::make_shared<TestSystemModule>();
        m_hwInfo.systemModule = module;
        return module;
    }
    // Replaces the channel's queue rather than appending to it.
    void AddDurations(unsigned channel, std::vector<uint64_t> reads) {
        m_remotePortReadDurations[channel].assign(reads.begin(), reads.end());
    }
    // Sets the flag by hand, without running a test; BandwidthTestFinished is what ends this
    // state.
    void StartBandwidthTest() { m_bandwidthTestInProgress = 1; }

    int commandControllerInits = 0;
};

TEST(DeviceBase, OverridesAreDeclaredByTheKind) {
    TestDevice kind;
    VNFG_Device base;
    EXPECT_TRUE(kind.Overrides(VNFG_Device::Slot_InitCommandController));
    EXPECT_FALSE(kind.Overrides(VNFG_Device::Slot_SerialPortIPCEnable));
    EXPECT_FALSE(base.Overrides(VNFG_Device::Slot_InitCommandController));
    // Goes through the base reference, so the counter moves only if the call is dispatched to the
    // kind's own method.
    VNFG_Device& device = kind;
    if (device.Overrides(VNFG_Device::Slot_InitCommandController)) device.InitCommandController();
    EXPECT_EQ(kind.commandControllerInits, 1);
}

TEST(DeviceBase, LinkMaskNamesTheFirstLinkThatIsNotSynchronized) {
    TestDevice device;
    // 99 is no link number, so finding it again shows that the output was left alone.
    unsigned long failed = 99;
    // An empty mask yields false without naming a link: false alone does not mean that the output
    // holds a failed link.
    EXPECT_FALSE(device.IsLinkSynchronizedMask(0, failed));
    EXPECT_EQ(failed, 99u);
    // 0x0B is binary 1011, links 0, 1 and 3, which are all synchronized.
    EXPECT_TRUE(device.IsLinkSynchronizedMask(0x0B, failed));
    EXPECT_EQ(failed, 99u);
    // 0x1F asks for links 0 to 4. Links 2 and 4 both fail, and the lower one is reported.
    EXPECT_FALSE(device.IsLinkSynchronizedMask(0x1F, failed));
    EXPECT_EQ(failed, 2u);
}

TEST(DeviceBase, BaseOperationsAnswerWhatTheyDoNotImplement) {
    VNFG_Device device;
    _fg_info info{};
    EXPECT_EQ(device.GetInfo(&info), 0u);
    EXPECT_EQ(info.maxCameras, 16u);
    EXPECT_EQ(device.SendEvent(1, 0, nullptr, 0), 0x84003FFEu);
    EXPECT_EQ(device.StartCameraConnectionsDetection(std::bitset<8>(0xFF)), 0x80000000u);
    EXPECT_EQ(device.RegisterRead(nullptr, 0, 4), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    EXPECT_EQ(device.GetMaxAvailableStreams(), 4u);
    EXPECT_EQ(device.BoardClass(), 0xFFFFu);
    EXPECT_EQ(device.XMLFilePath_SettingsKey(), "DeviceXMLFullPathName");
    EXPECT_EQ(device.DeviceXMLFileName(), "");
    EXPECT_EQ(device.Statistics().size(), 11u);
    EXPECT_EQ(device.Statistics()[1].name, "CRCErrorCounter");
    // A counter the base class has no value for reads INT64_MAX, not 0, so it cannot pass for a
    // count of no errors.
    EXPECT_EQ(device.Statistics()[1].value, INT64_MAX);
}

TEST(DeviceBase, RemoteCamerasAreExpectedOnlyFromARealChannelTowardsTheHost) {
    TestDevice device;
    EXPECT_FALSE(device.ExpectsRemoteCameras());
    StreamHardwareChannel channel;
    channel.direction = StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
    channel.isVirtual = 1;
    // The vector stores a copy, so the later change to isVirtual does not touch this entry. The
    // device ends up with one virtual and one real channel, and the real one is enough.
    device.Info().dmaChannels.push_back(channel);
    EXPECT_FALSE(device.ExpectsRemoteCameras());
    channel.isVirtual = 0;
    device.Info().dmaChannels.push_back(channel);
    EXPECT_TRUE(device.ExpectsRemoteCameras());
    // The real channel is still listed; the running test alone turns the answer to false.
    device.StartBandwidthTest();
    EXPECT_FALSE(device.ExpectsRemoteCameras());
    EXPECT_EQ(device.CameraXMLFileName(), "Generic_Virtual_Camera.xml");
    EXPECT_EQ(device.BandwidthTestPerform(), FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS);
    device.BandwidthTestFinished();
    EXPECT_TRUE(device.ExpectsRemoteCameras());
}

// Serves as the context of a registration, so a test can tell which context a call arrived with as
// well as which function ran.
struct Fired {
    std::vector<std::pair<int, uint32_t>> calls;  // (callback, event id)
};
void CallbackA(void* context, _VNDEVICE_EVENT* event) { static_cast<Fired*>(context)->calls.push_back({1, event->eventId}); }
void CallbackB(void* context, _VNDEVICE_EVENT* event) { static_cast<Fired*>(context)->calls.push_back({2, event->eventId}); }
void Throwing(void*, _VNDEVICE_EVENT*) { throw std::runtime_error("application callback failed"); }

TEST(DeviceEvents, OneEntryPerFunctionFiredInAddressOrder) {
    VNFG_Device device;
    Fired first, second;
    // Three registrations leave two entries, because the function is the key: CallbackA with
    // first, and CallbackB with second.
    device.EventCallBackRegister(&CallbackB, &first);
    device.EventCallBackRegister(&CallbackA, &first);
    device.EventCallBackRegister(&CallbackB, &second);  // replaces the context
    _VNDEVICE_EVENT event{};
    event.eventId = VNDEVICE_EVENT_TEMPERATURE;
    device.EventFire(event);
    // The order of two function addresses is settled at link or load time, so the test has to ask
    // for it. Each context gets one call in either order.
    const bool aFirst = reinterpret_cast<uintptr_t>(&CallbackA) < reinterpret_cast<uintptr_t>(&CallbackB);
    if (aFirst) {
        EXPECT_EQ(first.calls, (std::vector<std::pair<int, uint32_t>>{{1, 2}}));
    }
    EXPECT_EQ(first.calls.size(), 1u);
    // The pair is callback 2 with event id 2. Had the third registration added an entry, first
    // would hold two calls.
    EXPECT_EQ(second.calls, (std::vector<std::pair<int, uint32_t>>{{2, 2}}));

    device.EventCallBackUnregister(&CallbackA);
    device.EventFire(event);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 2u);
    // Close drops the remaining registration, so the third event reaches nobody and the count
    // stays at 2.
    device.Close();
    device.EventFire(event);
    EXPECT_EQ(second.calls.size(), 2u);
}

TEST(DeviceEvents, AThrowingCallbackDoesNotStopTheOthers) {
    VNFG_Device device;
    Fired fired;
    // Entries fire in address order, so this one may run before or after CallbackA; the single
    // call expected below holds either way. It ignores its context, hence the null.
    device.EventCallBackRegister(&Throwing, nullptr);
    device.EventCallBackRegister(&CallbackA, &fired);
    _VNDEVICE_EVENT event{};
    event.eventId = VNDEVICE_EVENT_CAMERA_LOST;
    EXPECT_NO_THROW(device.EventFire(event));
    EXPECT_EQ(fired.calls.size(), 1u);
}

TEST(DeviceStatus, ReportsTheModulesErrorsAndWarnings) {
    TestDevice device;
    _VNDEVICE_STATUS status{};
    status.version = 2;
    // Without a system module there is nothing to report from: the record query fails, the texts
    // fall back to the internal error, and camera access counts as disabled.
    EXPECT_FALSE(device.DeviceStatus(&status));
    EXPECT_EQ(device.DeviceStatus(), "E: Internal error");
    EXPECT_EQ(device.FirmwareStatus(), "Internal error");
    EXPECT_FALSE(device.CameraAccessEnabled());

    auto module = device.AttachModule();
    // Memory is an error only when it is required and not installed. In the last row both problems
    // are present, and the error comes before the warning, joined by a semicolon and two spaces.
    const struct {
        uint64_t firmwareStatus;
        uint64_t memory;
        const char* text;
    } table[] = {
        {0, VNHW_MEMORY_MODULE_REQUIRED | VNHW_MEMORY_MODULE_INSTALLED, "Ok"},
        {0, 0, "Ok"},
        {0, VNHW_MEMORY_MODULE_REQUIRED, "E: SODIMM required but not installed on the device"},
        {OLD_VERSIONING, 0, "W: Firmware update required"},
        {OLD_VERSIONING, VNHW_MEMORY_MODULE_REQUIRED,
         "E: SODIMM required but not installed on the device;  W: Firmware update required"},
    };
    for (const auto& row : table) {
        module->Set(SYSTEM_FACILITY_CAMERA_ACCESS, row.firmwareStatus, row.memory);
        EXPECT_STREQ(device.DeviceStatusString(), row.text);
    }
    EXPECT_TRUE(device.CameraAccessEnabled());
    // The table left the camera access facility enabled, so this shows the answer following the
    // module's current state.
    module->Set(SYSTEM_FACILITY_BASIC, 0, 0);
    EXPECT_FALSE(device.CameraAccessEnabled());

    // A version-1 record leaves its warnings alone.
    _VNDEVICE_STATUS v1{};
    v1.version = 1;
    v1.warnings = 0x55;
    // This firmware status raised a warning in the table above, so an unchanged 0x55 is due to the
    // record's version and not to a lack of warnings.
    module->Set(0, OLD_VERSIONING, 0);
    EXPECT_TRUE(device.DeviceStatus(&v1));
    const uint64_t warnings = v1.warnings;  // a packed field: copied before it is compared
    EXPECT_EQ(warnings, 0x55u);
}

TEST(DeviceStatus, FirmwareTextsNameWhatTheFirmwareLacks) {
    TestDevice device;
    auto module = device.AttachModule();
    // The major number sits in the upper 16 bits and the minor in the lower, so this value prints
    // as 3.17.
    module->Info().firmwareVersion = (3u << 16) | 17;
    // Printed as 4.1.2 by the rows that suggest or require firmware; the old versioning row prints
    // the board's own version instead.
    module->Minimal() = {4, 1, 2};
    const struct {
        uint64_t status;
        const char* text;
    } table[] = {
        {0, "Ok"},
        {0x21, "W: old versioning 3.17, some facility disabled, see logs for details"},
        {0x08, "W: Firmware suggested: 4.1.2"},
        {0x04, "W: Firmware required: 4.1.2"},
    };
    for (const auto& row : table) {
        module->Set(0, row.status, 0);
        EXPECT_EQ(device.FirmwareStatus(), row.text) << row.status;
    }
}

TEST(DeviceStatus, TheSoftwareMustReachTheFirmwaresMinimalVersion) {
    TestDevice device;
    // The rows enclose the library's own version: 6.3.6 is reached and 6.3.7 is not, so they must
    // move along with it. 6.4.0 fails despite its smaller third part, because the minor number is
    // compared first.
    const struct {
        uint32_t major, minor, build;
        const char* text;
    } table[] = {
        {0, 0, 0, "Ok"},
        {6, 3, 6, "Ok"},
        {6, 3, 7, "OUTDATED!!! Min required: 6.3.7"},
        {6, 4, 0, "OUTDATED!!! Min required: 6.4.0"},
    };
    for (const auto& row : table) {
        device.Info().minimalSoftwareMajor = row.major;
        device.Info().minimalSoftwareMinor = static_cast<uint16_t>(row.minor);
        device.Info().minimalSoftwareThird = static_cast<uint16_t>(row.build);
        EXPECT_EQ(device.SoftwareStatus(), row.text);
    }
}

TEST(DeviceStatistics, RemotePortStatisticsRefuseAChannelBeyondTheQueues) {
    {
        // While the statistics are disabled even channel 16 answers 0; the range is checked only
        // once they are enabled.
        VNFG_Device disabled;
        EXPECT_EQ(disabled.PrintRemotePortStatistics(16), 0u);
    }
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFG_Device.RemotePortStatisticsEnable", 1);
    TestDevice device;
    device.AddDurations(0, {3, 1, 2});
    EXPECT_EQ(device.PrintRemotePortStatistics(16), 0x80000000u);
    EXPECT_EQ(device.PrintRemotePortStatistics(0), 0u);
    // This value is accepted although it is larger than the refused 16, so a range check must let
    // it through.
    EXPECT_EQ(device.PrintRemotePortStatistics(0xFFFFFFFF), 0u);
    EXPECT_EQ(device.PrintStatistics(16), 0u);
}

// Init against the demo board that the driver's simulator serves.
TEST(DeviceInit, BindsTheDeviceToItsBoardAndRecord) {
    FGLibTest::UseServiceEndpoint(FGLibTest::UniqueName("VNFGNoService"), 100);
    // Overrides one timeout, which has to turn up in the grabber's record after Init.
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "VNFGLib.PostCameraResetTimeout-Overwrite", 250);
    uint32_t pids[8] = {};
    ASSERT_GE(VNHW_Scan(pids, 8, nullptr, 0), 1u);
    ASSERT_EQ(pids[0], 0xFACE0200u);
    VNHWHANDLE hw;
    ASSERT_EQ(VNHW_Open(0, &hw, false, 0), HW_OK);

    VNFG_Device device;
    // The failed attempt must leave the device usable, since the same object is initialized again
    // below.
    EXPECT_NE(device.Init(0, hw, 0x20000), 0u);  // no grabber record yet
    {
        FGLibTest::ScopedGrabberRecord grabber(0);
        EXPECT_EQ(device.Init(0, hw, 0x20000), 0u);
        // Compares addresses: the device works on the table's record itself, not on a copy.
        EXPECT_EQ(device.GrabberRecord(), &grabber.record());
        EXPECT_EQ(device.GrabberIndex(), 0);
        EXPECT_EQ(device.Capabilities(), 0x20000u);
        EXPECT_EQ(device.HardwareInfo().productId, 0xFACE0200u);
        EXPECT_EQ(device.DeviceInfo().devicePid, 0xFACE0200u);
        EXPECT_NE(device.DeviceInfo().displayName[0], '\0');
        EXPECT_EQ(device.BoardClass(), 0u);
        EXPECT_EQ(device.DeviceXMLFileName(), "VNFGLib.xml");
        EXPECT_EQ(grabber.record().PostCameraResetTimeout, 250u);
        // This test sets no override for this timeout, so Init supplies the value itself.
        EXPECT_EQ(grabber.record().PreCameraResetIPRegsTimeout, 1250000u);
        EXPECT_TRUE(grabber.record().cameraSyncLossCheck);
    }
    VNHW_Close(hw);
}

// The records that contain "at 0x".
class DumpRecords : public VNLoggerHook {
public:
    // The logger is given a plain pointer to this object, so the destructor has to take it out
    // again. It installs null and does not restore a hook that was there before.
    DumpRecords() { VNInstallLoggerHook(this); }
    ~DumpRecords() override { VNInstallLoggerHook(nullptr); }
    void Log(const std::string& record) override {
        const std::size_t at = record.find("at 0x");
        if (at == std::string::npos) return;
        std::lock_guard<std::mutex> guard(m_lock);
        // Cuts off whatever precedes the address, so that the lines can be compared exactly.
        m_lines.push_back(record.substr(at));
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The BAR 0 dump against the demo board that the driver's simulator serves:
// every word of the range, the last one past the end of BAR 0.
TEST(DeviceDumps, Bar0DumpLogsEveryWordOfTheRange) {
    uint32_t pids[8] = {};
    ASSERT_GE(VNHW_Scan(pids, 8, nullptr, 0), 1u);
    VNHWHANDLE hw;
    ASSERT_EQ(VNHW_Open(0, &hw, false, 0), HW_OK);
    uint32_t words[2] = {0xC0DE0001, 0xC0DE0002};
    // Eight bytes from 0x7FFFF8 end at 0x800000, so these are the last two words of BAR 0.
    ASSERT_EQ(VNHW_RegisterWriteByte(hw, 0x7FFFF8, words, 8), HW_OK);

    // The dump needs only the hardware handle, so a local record does and no grabber has to be
    // opened.
    FG_HANDLE_INFO grabber;
    grabber.hwHandle = hw;
    {
        DumpRecords records;
        // Twelve bytes are three words, at 0x7FFFF8, 0x7FFFFC and 0x800000. The failed read of the
        // third is logged as a line of its own.
        DUMP_TESSARO_BAR0(grabber, 0x7FFFF8, 12);
        EXPECT_EQ(records.Lines(), (std::vector<std::string>{"at 0x007FFFF8: 0xC0DE0001", "at 0x007FFFFC: 0xC0DE0002",
                                                             "at 0x00800000: Failed to read"}));
    }
    VNHW_Close(hw);
}

}  // namespace
}  // namespace Device_test
