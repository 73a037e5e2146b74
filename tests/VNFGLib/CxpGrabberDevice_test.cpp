// The CoaXPress grabber device on the simulated CoaXPress frame grabber: what
// its open sets up (the command controller's addresses, the PoCXP and
// discovery defaults, the stream count), the transfer options mirrored
// around each camera transfer, and the ADC readouts of the monitor step.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "CxpGrabberTestSupport.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibParameterQueries.h"
#include "cameras/CxpChannelSelector.h"
#include "device/AdcReadouts.h"

namespace CxpGrabberDevice_test {
namespace {

using namespace CxpGrabberTest;

class CxpGrabberDevice : public CxpGrabber {
protected:
    VNFG_CXP_Device& Device() { return static_cast<VNFG_CXP_Device&>(*Record().device); }
    std::string Text(const char* name) {
        std::string text;
        EXPECT_EQ(GetGrabberValueString(kGrabber, name, text), FGSTATUS_OK) << name;
        return text;
    }
};

// The links' command time-out is the host core's register that the grabber
// description names: the board's core starts it at the time-out the host
// controller gives it, and the camera scan's short time-out lands there too.
TEST_F(CxpGrabberDevice, OpenHandsTheCommandControllerItsAddressesAndSetsTheDefaults) {
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "DeviceLinkCommandTimeout"),
              int64_t{kTestCommandTimeoutUs} * k8nsTicksPerUs);
    uint32_t shortTimeout = 1234;
    ASSERT_EQ(VNHW_RegisterWrite(Record().hwHandle, VNHW_HostIPAddress(Record().hwHandle) + kTransportRegisterTimeout,
                                 &shortTimeout, 1),
              HW_OK);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "DeviceLinkCommandTimeout"), 1234);

    long options = 0;
    ASSERT_EQ(VNFG_GetGrabberParameterAddress(kGrabber, "CxpRemoteTransferAllOptions", &options), FGSTATUS_OK)
        << "the register behind the options";
    EXPECT_EQ(options, 0xC0002030);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "CxpRemoteTransferMaxRetries"), 3);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "CameraDiscoveryDelay"), 0)
        << "the open takes the delay from VNFGLib.CXP.CameraDiscoveryTimeoutDefault (4000 when unset), "
           "which the simulated board's tests set to 0";
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "CxpPoCxpHostConnectionSelector"), -1);
    EXPECT_FALSE(GetGrabberValueBool(kGrabber, "PoCXPAutoAvailable")) << "no service to monitor power";
    EXPECT_FALSE(GetGrabberValueBool(kGrabber, "PoCXPAutoActive"));
    EXPECT_EQ(Text("AdcReadout0"), "<no-data>") << "no readout memory without the service";
}

// A tag-counter reset (tags 3) is a one-shot option: the transfer sends tagged
// commands from then on (tags 1), and the grabber's options say so.
TEST_F(CxpGrabberDevice, ATransferWritesBackTheOptionsTheControllerChanged) {
    Plug(0, TwoLinkCamera("Options"));
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "CxpRemoteTransferTags", 3, true), FGSTATUS_OK);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "CxpRemoteTransferChunkSizeMax", 64, true), FGSTATUS_OK);
    uint32_t standard = 0;
    EXPECT_EQ(Device().RemotePortRead(0, 0x0, &standard, sizeof standard, true, 0xFFFFFFFF, 0xFFFFFFFF), 0u);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "CxpRemoteTransferTags"), 1);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "CxpRemoteTransferChunkSizeMax"), 64) << "the other options stay";
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "CxpRemoteTransferMaxRetries"), 3);
}

// The device of the open grabber's board as it would be without a memory
// module.
class WithoutMemoryModule : public VNFG_CXP_Device {
public:
    WithoutMemoryModule(int index, VNHWHANDLE board) {
        m_grabberIndex = index;
        m_hwHandle = board;
        m_hwInfo.memorySize = 0;
    }
};

// The board-wide stream controller tells how many streams the board's CSR
// announces; the simulated board has its memory module, so nothing is
// halved. Without one, more than four streams are halved.
TEST_F(CxpGrabberDevice, StreamControllerTakesTheStreamCountOfTheBoard) {
    constexpr uint32_t kStreamAmount = 0x0C;
    const uint32_t csr = VNHW_FG_CSR_Address(Record().hwHandle);
    ASSERT_EQ(csr, 0x401000u) << "the grabber's CSR block";
    for (uint32_t streams : {6u, 8u, 2u}) {
        ASSERT_EQ(VNHW_RegisterWrite(Record().hwHandle, csr + kStreamAmount, &streams, 1), HW_OK);
        EXPECT_EQ(Device().InitStreamController(), 0u);
        EXPECT_EQ(Device().GetMaxAvailableStreams(), streams);
    }
    WithoutMemoryModule bare(0, Record().hwHandle);
    const struct {
        uint32_t announced, usable;
    } rows[] = {{8, 4}, {6, 3}, {4, 4}, {2, 2}};
    for (const auto& row : rows) {
        uint32_t streams = row.announced;
        ASSERT_EQ(VNHW_RegisterWrite(Record().hwHandle, csr + kStreamAmount, &streams, 1), HW_OK);
        EXPECT_EQ(bare.InitStreamController(), 0u);
        EXPECT_EQ(bare.GetMaxAvailableStreams(), row.usable) << row.announced;
    }
}

TEST_F(CxpGrabberDevice, AdcReadoutsAreWrittenAsTextsOfEveryChannel) {
    struct Case {
        bool hexadecimal;
        uint16_t voltage, current;
        const char* text;
    };
    const Case cases[] = {
        {true, 0x0C1A, 0x40, "V: 0x0C1A, C: 0x0040"},
        {true, 0xFFFF, 0x5, "V: 0xFFFF, C: 0x0005"},
        {false, 1200, 350, "12.000V, 350mA"},
        {false, 0, 0, "0.000V, 0mA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AdcReadoutFormat format{c.hexadecimal, 0.01, 1.0};
        uint16_t memory[2 * kAdcReadoutChannels] = {};
        for (uint32_t channel = 0; channel < kAdcReadoutChannels; ++channel) {
            memory[2 * channel] = c.voltage;
            memory[2 * channel + 1] = c.current;
        }
        memory[2 * 7] = 0x0001;
        WriteAdcReadouts(kGrabber, memory, format);
        for (uint32_t channel = 0; channel < 7; ++channel)
            EXPECT_EQ(Text(("AdcReadout" + std::to_string(channel)).c_str()), c.text) << channel;
        EXPECT_EQ(Text("AdcReadout7"), AdcReadoutText(1, c.current, format)) << "each channel its own";
    }
}

// A camera's open applies the camera's initial parameters and binds its
// sequences to its features.
TEST_F(CxpGrabberDevice, CameraOpenAppliesTheInitialParametersAndBindsTheSequences) {
    constexpr uint64_t kWidthRegister = 0x6000;
    constexpr uint64_t kBoardRegister = 0x200034;
    auto camera = TwoLinkCamera("Initial");
    Plug(0, camera);
    const CAMHANDLE handle = ScanOne();
    Json::Value initial(Json::arrayValue);
    initial.append(Json::Value(Json::objectValue))["Width"] = 640;
    Json::Value sequence(Json::objectValue);
    sequence["Trigger"]["parameter"] = "Width";
    sequence["Trigger"]["value"] = 800;
    Json::Value step(Json::objectValue);
    step["address"] = "0x200034";
    step["value"] = "0x5A";
    sequence["Sequence"].append(step);
    Json::Value sequences(Json::arrayValue);
    sequences.append(sequence);
    Record().cameras[0].initialParameters = std::make_shared<Json::Value>(initial);
    Record().cameras[0].boundSequences = std::make_shared<Json::Value>(sequences);
    uint32_t zero = 0;
    ASSERT_EQ(VNHW_RegisterWrite(Record().hwHandle, kBoardRegister, &zero, 1), HW_OK);

    ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
    EXPECT_EQ(camera->Register(kWidthRegister), 640u) << "the initial parameter";
    ASSERT_EQ(VNFG_SetCameraValueInt(handle, "Width", 800), FGSTATUS_OK);
    uint32_t board = 0;
    ASSERT_EQ(VNHW_RegisterRead(Record().hwHandle, kBoardRegister, &board, 1), HW_OK);
    EXPECT_EQ(board, 0x5Au) << "the bound sequence ran";
}

// A second selector of the grabber waits until the first is gone; with
// recursion detection on, each thread's selectors are counted.
TEST_F(CxpGrabberDevice, ChannelSelectorsOfAGrabberTakeTurns) {
    Record().detectRecursiveChannelSelection = true;
    std::atomic<bool> secondHeld{false};
    std::thread second;
    {
        CxpChannelSelector first(0, 3);
        EXPECT_EQ(first.Status(), FGSTATUS_OK);
        second = std::thread([&] {
            CxpChannelSelector selector(0, 5);
            secondHeld = true;
        });
        while (Record().channelSelectorWaiters.load() == 0) std::this_thread::yield();
        EXPECT_FALSE(secondHeld) << "the second selector waits while the first exists";
    }
    second.join();
    EXPECT_TRUE(secondHeld);
    EXPECT_EQ(Record().channelSelectorBusy.load(), 0);
    std::lock_guard<std::mutex> guard(Record().channelSelectorMutex);
    for (const auto& owner : Record().channelSelectorOwners) EXPECT_EQ(owner.second, 0u) << "thread " << owner.first;
    EXPECT_EQ(Record().channelSelectorOwners.size(), 2u);
}

TEST(CxpChannelSelectorRefusal, AGrabberIndexBeyondTheTableSelectsNothing) {
    CxpChannelSelector selector(8, 0);
    EXPECT_EQ(selector.Status(), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace CxpGrabberDevice_test
