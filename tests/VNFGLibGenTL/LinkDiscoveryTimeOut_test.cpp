// A device-list update with a time-out on the Camera Link HS and 10GigE
// grabbers: the waits of their link discovery end at the consumer's time-out,
// and the update lists the cameras found by then. The board kind is read
// once per process, so each kind runs in a process of its own (OWN_PROCESS in
// CMakeLists.txt).

#include <chrono>
#include <string>

#include "FakeGigECamera.h"
#include "GenTLFixture.h"

namespace LinkDiscoveryTimeOut_test {
namespace {

using namespace GenTLTest;

constexpr uint32_t kLongWaitMs = 30000;
constexpr uint64_t kTimeOutMs = 500;

// A grabber kind with one wait of its discovery made far longer than the
// consumer's time-out, and the cameras found before that wait.
struct LongLinkWait {
    const char* name;
    uint32_t pid;
    const char* key;  // the conf key of the wait, in milliseconds
    uint32_t procedure;  // Discovery.CLHS.VersionUsed
    uint32_t cameras;
};

const LongLinkWait kWaits[] = {
    // The board's own camera on link 0 answers as a master before the wait.
    {"ClhsAfterTheMasters", 0x221, "Discovery.CLHS.PostMasterLinkDetectWait", 2, 1},
    {"ClhsEarlierProcedureAfterTheCameraReset", 0x221, "VNFGLib.PostCameraResetTimeout-Overwrite", 1, 1},
    // No camera answers the board's discovery: the window runs its whole time.
    {"GigEDiscoveryWindow", 0x222, "GigE.LinkSynchronizationTimeoutTotal", 2, 0},
};

// The simulated board of product `pid` open as the interface FG0, with the
// waits of Camera Link HS discovery shortened and the conf key `longKey` set
// to kLongWaitMs.
IF_HANDLE OpenLinkGrabber(uint32_t pid, uint32_t procedure, const char* longKey) {
    PrepareProcess();
    SetConf("DemoDevicePID", pid);
    SkipLinkDiscoveryWaits();
    SetConf("Discovery.CLHS.VersionUsed", procedure);
    SetConf(longKey, kLongWaitMs);
    return OpenFirstInterface();
}

// A device-list update with kTimeOutMs: it returns far sooner than the long
// wait; the devices it lists.
uint32_t ShortUpdate(IF_HANDLE iface) {
    Producer& p = GenTL();
    bool8_t changed = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.IFUpdateDeviceList(iface, &changed, kTimeOutMs), GC_ERR_SUCCESS) << LastError();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Far above the time-out, far below the wait.
    EXPECT_LT(tookMs, kLongWaitMs / 2);
    uint32_t devices = 0;
    EXPECT_EQ(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
    return devices;
}

class LinkGrabberDiscovery : public ::testing::TestWithParam<LongLinkWait> {};

TEST_P(LinkGrabberDiscovery, AShortTimeOutEndsTheLinkWaitsAndListsTheCamerasFoundByThen) {
    VN_TEST_OWN_PROCESS();
    const LongLinkWait& wait = GetParam();
    const IF_HANDLE iface = OpenLinkGrabber(wait.pid, wait.procedure, wait.key);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(ShortUpdate(iface), wait.cameras);
    EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkGrabberDiscovery, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<LongLinkWait>& kind) { return kind.param.name; });

// The fake GigE Vision camera of aravis-tools on 127.0.0.1 (FakeGigECamera.h)
// answers the 10GigE grabber's discovery at once: an update cut short in the
// long discovery window lists it. An answer late for one update (a loaded
// machine) is looked for by the next.
TEST(GigEGrabberDiscovery, AShortTimeOutListsTheCameraThatAnsweredByThen) {
    VN_TEST_OWN_PROCESS();
    const FGLibTest::FakeGigECamera fakeCamera;
    ASSERT_TRUE(fakeCamera.HasTurn()) << "another process kept the fake camera's turn";
    if (fakeCamera.PortHeld()) GTEST_SKIP() << "another program holds 127.0.0.1:" << fakeCamera.kPort;
    ASSERT_TRUE(fakeCamera.Started());
    ASSERT_TRUE(VNTest::WaitUntil(FGLibTest::FakeGigECamera::Answers)) << "the fake camera did not come up";
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    const IF_HANDLE iface = OpenLinkGrabber(0x222, 2, "GigE.LinkSynchronizationTimeoutTotal");
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(VNTest::WaitUntil([&] { return ShortUpdate(iface) == 1; }));
    EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
    SetConf("GigE.GvcpDestinationIP-Overwrite", kUnset);
}

}  // namespace
}  // namespace LinkDiscoveryTimeOut_test
