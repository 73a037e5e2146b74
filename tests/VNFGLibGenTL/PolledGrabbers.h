#pragma once

// The kinds of simulated grabber as a consumer that updates its device list
// with a short time-out finds them: the settings that pick each one, its
// cameras, and how long its whole discovery and a later update take here.
// The board kind is read once per process: each test on them runs in a
// process of its own (OWN_PROCESS in CMakeLists.txt).

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "CxpGrabberTestSupport.h"
#include "FakeGigECamera.h"
#include "GenTLFixture.h"
#include "ServiceTestSupport.h"

namespace GenTLTest {

using Clock = std::chrono::steady_clock;

// The consumers' short time-out.
constexpr uint64_t kShortMs = 100;
// The cameras' power-up wait on the CoaXPress grabber: short enough to keep
// the tests cheap, long enough that a 100 ms update cannot wait it out.
constexpr uint32_t kPowerUpWaitMs = 2000;
// An update once the grabber's first discovery has completed returns about
// its time-out. This loose bound (sanitizers slow the library) only shows
// that it does not wait for the CoaXPress grabber's power-up wait, or for a
// whole discovery.
constexpr auto kQuickUpdate = std::chrono::milliseconds(1500);
// An open of a listed camera that neither detects it again nor waits for a
// discovery returns within this loose bound.
constexpr auto kQuickOpen = std::chrono::milliseconds(1000);

inline int64_t Ms(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The cameras on CoaXPress links: found through the connection monitor after
// their power-up wait, the monitor's own waits short.
inline void PrepareCoaXPressLinks(uint32_t board) {
    SetConf("DemoDevicePID", board);
    SetConf("VNFGLib.CXP.CameraDiscoveryTimeoutDefault", kPowerUpWaitMs);
    CxpGrabberTest::SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", 1);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
    SetConf("VNHWMonitorThread.LoopPeriod", 1);
    CxpGrabberTest::UseShortCommandTimeout();
    FGLibTest::SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath",
                              std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml");
}

// The simulated board plays the CoaXPress grabber with its one camera on link 0.
inline void PrepareCoaXPress() { PrepareCoaXPressLinks(CxpGrabberTest::kCxpGrabberPid); }

// The demo grabber's board shared with the service: its one camera is the
// simulated CoaXPress camera on link 0, found by link discovery like the
// CoaXPress grabber's.
inline void PrepareSharedDemo() { PrepareCoaXPressLinks(ServiceTest::kSharedDemoBoard); }

// The same board in the normal set-up: the service runs (ServiceBeside) and
// the consumer asks it.
inline void PrepareSharedDemoBesideTheService() {
    PrepareSharedDemo();
    ServiceTest::Configure(ServiceTest::kSharedDemoBoard);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
}

// The Camera Link HS grabber with its camera on link 0, its discovery's waits
// at their defaults.
inline void PrepareClhs() { SetConf("DemoDevicePID", 0x221); }

// The demo grabber with its two built-in cameras.
inline void PrepareDemo() { SetConf("DemoDevicePID", 0x200); }

// The 10GigE grabber, its discovery sent to the fake camera on 127.0.0.1.
inline void PrepareGigE() {
    SetConf("DemoDevicePID", 0x222);
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
}

struct PolledGrabber {
    const char* name;
    void (*prepare)();
    uint32_t cameras;
    bool fakeGigECamera;  // the camera is the fake GigE Vision camera
    bool service;         // the service runs beside the consumer
    // The longest the grabber's first update takes here, loosely: on the
    // CoaXPress grabber its whole discovery (the power-up wait and the
    // connection monitor); the others list the cameras that answered by the
    // update's time-out.
    std::chrono::milliseconds firstUpdate;
};

inline void PrintTo(const PolledGrabber& grabber, std::ostream* out) { *out << grabber.name; }

inline const PolledGrabber kPolledGrabbers[] = {
    {"CoaXPress", PrepareCoaXPress, 1, false, false, std::chrono::milliseconds(kPowerUpWaitMs + 8000)},
    {"CameraLinkHS", PrepareClhs, 1, false, false, std::chrono::milliseconds(5000)},
    {"Demo", PrepareDemo, 2, false, false, std::chrono::milliseconds(5000)},
    {"TenGigE", PrepareGigE, 1, true, false, std::chrono::milliseconds(5000)},
    {"SharedDemo", PrepareSharedDemo, 1, false, false, std::chrono::milliseconds(kPowerUpWaitMs + 8000)},
    {"SharedDemoBesideTheService", PrepareSharedDemoBesideTheService, 1, false, true,
     std::chrono::milliseconds(kPowerUpWaitMs + 8000)},
};

inline std::string PolledGrabberName(const ::testing::TestParamInfo<PolledGrabber>& grabber) {
    return grabber.param.name;
}

inline uint32_t Devices(IF_HANDLE iface) {
    uint32_t devices = 0;
    EXPECT_EQ(GenTL().IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
    return devices;
}

// The service, running beside the consumer of a grabber that asks for it,
// from the grabber's settings on; ended with the holder.
class ServiceBeside {
public:
    explicit ServiceBeside(const PolledGrabber& grabber) {
        if (grabber.service) m_service = std::make_unique<ServiceTest::ServiceProcess>();
    }
    // Empty when no service was asked for or it serves; otherwise its output.
    std::string Failure() {
        if (!m_service || m_service->WaitUntilServing()) return std::string();
        return "the service does not serve: " + m_service->Output();
    }

private:
    std::unique_ptr<ServiceTest::ServiceProcess> m_service;
};

// The grabber's camera, as the fake GigE Vision camera, for the 10GigE grabber.
class GrabberCamera {
public:
    explicit GrabberCamera(bool fake) {
        if (fake) m_fake = std::make_unique<FGLibTest::FakeGigECamera>();
    }
    // Empty when the camera is there; otherwise why not.
    std::string Missing() const {
        if (!m_fake) return std::string();
        if (!m_fake->HasTurn()) return "another process kept the fake camera's turn";
        if (m_fake->PortHeld()) return "another program holds the fake camera's port";
        if (!m_fake->Started() || !VNTest::WaitUntil(FGLibTest::FakeGigECamera::Answers))
            return "the fake camera did not come up";
        return std::string();
    }
    bool Skippable() const { return m_fake && m_fake->PortHeld(); }

private:
    std::unique_ptr<FGLibTest::FakeGigECamera> m_fake;
};

}  // namespace GenTLTest
