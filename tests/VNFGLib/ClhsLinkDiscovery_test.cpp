// Camera Link HS link discovery against the simulated board's GenCP cameras:
// masters found by port id, links grouped and cut to a power of two, the
// camera switched to a fitting connection configuration by a hot-plug event,
// and the earlier procedure's device ids.

#include <gtest/gtest.h>

#include <memory>

#include "../VNHWLib/ControllerTestSupport.h"
#include "LinkDeviceTestSupport.h"
#include "cameras/CameraDetection.h"
#include "clhs/SimClhsBoard.h"
#include "clhs/SimGenCPCamera.h"
#include "device/CLHS_Device.h"
#include "records/FG_HANDLE_INFO.h"

namespace ClhsLinkDiscovery_test {
namespace {

using namespace FGLibTest;

constexpr uint32_t kClhsProduct = 0xFACE0221;
constexpr FGHANDLE kGrabber = 0x10000;
// 'C', 'A', 'M' and a link number.
constexpr uint32_t kCam = 0x43414D00;

class ClhsLinkDiscovery : public LinkBoardFixture {
protected:
    void SetUp() override {
        for (const char* key : {"Discovery.CLHS.PostMasterLinkDetectWait", "Discovery.CLHS.PostHotPlugEventWait",
                                "Discovery.CLHS.PostPhyDisableAfterHotPlugEventWait"})
            SetSetting<uint32_t>(VNSettings::FT_CONF, key, 0);
        OpenBoard(kClhsProduct);
        block = SimClhsBoardOf(Sim());
        ASSERT_TRUE(block);
        block->Disconnect(0);
        record().hwHandle = handle;
        record().PostCameraResetTimeout = 0;
        record().device.reset(new CLHS_Device);
        ASSERT_EQ(0u, record().device->Init(0, handle, 0));
    }
    void TearDown() override {
        // The board goes before the device: its hardware-message callback stays registered.
        std::unique_ptr<VNFG_Device> device(record().device.release());
        if (device) device->Close();
        CloseBoard();
    }
    FG_HANDLE_INFO& record() { return grabber->record(); }
    // A camera with `ports` ports plugged into the links from `first` on,
    // port k into link first + k.
    std::shared_ptr<SimGenCPCamera> Plug(uint32_t first, uint32_t ports) {
        auto camera = std::make_shared<SimGenCPCamera>(ports);
        for (uint32_t k = 0; k < ports; ++k) block->Connect(first + k, camera, k);
        return camera;
    }
    const LINK_INFO& Link(uint32_t link) { return record().links[link]; }

    std::shared_ptr<SimClhsBoard> block;
};

TEST_F(ClhsLinkDiscovery, LinksOfOneCameraAreGroupedUnderItsMaster) {
    auto camera = Plug(0, 2);
    camera->SetRegister(SimGenCPCamera::kConfigSelectRegister, 7);
    ASSERT_EQ(new_resetLinkConnection_CLHS(kGrabber, 0xFF), FGSTATUS_OK);
    EXPECT_EQ(Link(0).state, LINK_STATE_MASTER);
    EXPECT_EQ(Link(0).linkMask, 0x3u);
    EXPECT_EQ(Link(0).linkConfig, 0x20000u);
    EXPECT_EQ(Link(0).connections[0], 0x1u);
    EXPECT_EQ(Link(0).connections[1], 0x2u);
    EXPECT_EQ(Link(1).state, LINK_STATE_SLAVE);
    EXPECT_EQ(Link(2).state, LINK_STATE_DISCONNECTED);
    EXPECT_EQ(camera->Register(SimGenCPCamera::kDeviceIdRegister), kCam | 0);
    EXPECT_EQ(camera->Register(SimGenCPCamera::kConfigSelectRegister), 7u)
        << "the configuration in use fits: no hot-plug event";
    EXPECT_EQ(printLinkStatus_CLHS(record().links, 0, "is"),
              "Link #0 is: MASTER, port id: 0, slave port assign: Automatic, LinkConfig: 0x20000, link mask: 0x3, "
              "[camera_link]=>[host_link] connection(s): [0]=>[0] [1]=>[1] ");
}

TEST_F(ClhsLinkDiscovery, ThreeLinksAreCutToTwoAndTheCameraSwitchedByAHotPlugEvent) {
    ControllerTest::LogRecords log("VNFGLib");
    auto camera = Plug(4, 3);
    ASSERT_EQ(new_resetLinkConnection_CLHS(kGrabber, 0xFF), FGSTATUS_OK);
    EXPECT_EQ(Link(4).state, LINK_STATE_MASTER);
    EXPECT_EQ(Link(4).linkMask, 0x30u);
    EXPECT_EQ(Link(4).linkConfig, 0x20000u);
    EXPECT_EQ(Link(4).connections[2], 0u);
    EXPECT_EQ(camera->Register(SimGenCPCamera::kConfigInUseRegister), 1u) << "the two-cable configuration";
    EXPECT_EQ(Link(6).state, LINK_STATE_DISCONNECTED) << "its port is no longer driven";
    EXPECT_GE(log.Count("Remove Slave link 6 assosiated with Master on link 4", Poco::Message::PRIO_DEBUG), 1);
    EXPECT_EQ(log.Count("Hot-plug event was issued for link mask 0x30", Poco::Message::PRIO_INFORMATION), 1);
}

// A four-port camera on links 4-7, link 0 without a master: the links are
// visited in descending order and each port lands in its connection.
TEST_F(ClhsLinkDiscovery, FourLinksAboveLinkZeroAreGroupedByPortId) {
    auto camera = Plug(4, 4);
    ASSERT_EQ(new_resetLinkConnection_CLHS(kGrabber, 0xFF), FGSTATUS_OK);
    EXPECT_EQ(Link(4).state, LINK_STATE_MASTER);
    EXPECT_EQ(Link(4).linkMask, 0xF0u);
    EXPECT_EQ(Link(4).linkConfig, 0x40000u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Link(4).connections[k], 0x10u << k) << k;
    for (uint32_t link = 5; link < 8; ++link) EXPECT_EQ(Link(link).state, LINK_STATE_SLAVE) << link;
    EXPECT_EQ(camera->Register(SimGenCPCamera::kDeviceIdRegister), kCam | 4);
}

TEST_F(ClhsLinkDiscovery, EarlierProcedureNumbersDeviceIdsFromOne) {
    auto camera = Plug(2, 2);
    ASSERT_EQ(resetLinkConnection_CLHS(kGrabber, 0xFF), FGSTATUS_OK);
    EXPECT_EQ(Link(2).state, LINK_STATE_MASTER);
    EXPECT_EQ(Link(2).linkMask, 0xCu);
    EXPECT_EQ(Link(3).state, LINK_STATE_SLAVE);
    EXPECT_EQ(camera->Register(SimGenCPCamera::kDeviceIdRegister), kCam | 3);
}

TEST_F(ClhsLinkDiscovery, ManualLinkCheck) {
    Plug(0, 1);
    EXPECT_EQ(synchronizeLinkSpeed_CLHS(kGrabber, 0, 0x48), FGSTATUS_OK);
    EXPECT_EQ(synchronizeLinkSpeed_CLHS(kGrabber, 1, 0x48), FGSTATUS_UNKNOWN_ERROR);
    EXPECT_EQ(new_resetLinkConnection_CLHS(0x70000, 0xFF), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace ClhsLinkDiscovery_test
