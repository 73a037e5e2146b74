// The device kinds the library builds for a board, which boards are demo
// grabbers, and the demo grabber's camera memories.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/DemoGrabberProduct.h"
#include "device/DeviceFactory.h"
#include "device/VNFG_DemoGrabberCxp.h"
#include "device/VNFG_PelmarQRT_Device.h"

namespace DeviceKinds_test {
namespace {

// The cases go from accepted to refused. A customer board gets its device even with link type 7
// and product 0x1234, while a grabber board with link type 3 gets none although its product id is
// the one accepted two cases earlier. dynamic_cast yields null for a null pointer too, so a
// factory that built nothing would also fail the first two checks.
TEST(DeviceFactory, KindByBoardClassLinkTypeAndProduct) {
    auto demo = CreateDevice(BOARD_CLASS_GRABBER, LINK_TYPE_COAXPRESS, 0xFACE0200);
    EXPECT_NE(dynamic_cast<VNFG_DemoGrabberCxp*>(demo.get()), nullptr);
    auto customer = CreateDevice(BOARD_CLASS_CUSTOMER, 7, 0x1234);
    EXPECT_NE(dynamic_cast<VNFG_PelmarQRT_Device*>(customer.get()), nullptr);
    EXPECT_EQ(CreateDevice(BOARD_CLASS_GRABBER, 3, 0xFACE0200), nullptr) << "unknown link type";
    EXPECT_EQ(CreateDevice(0x55, 0, 0xFACE0200), nullptr) << "unknown board class";
}

// The software boards are demo grabbers, except the simulated link grabbers,
// which stand for real boards.
TEST(DemoGrabber, SoftwareBoardsButTheSimulatedLinkGrabbers) {
    // 0x0400 and 0x0221 are refused under both upper halves, and 0xFACE0200 is accepted where
    // 0xFACE0400 is not, so neither half of the id decides alone.
    const struct {
        uint32_t productId;
        bool demo;
    } table[] = {
        {0x00000400, false}, {0x00000221, false}, {0xFACDFFFF, false}, {0xFACE0200, true},  {0xFACE0201, true},
        {0xFACE0240, true},  {0xFACE0400, false}, {0xFACE0221, false}, {0xFACE0222, false},
    };
    for (const auto& row : table) EXPECT_EQ(IsDemoGrabberProduct(row.productId), row.demo) << std::hex << row.productId;
}

TEST(DemoGrabber, CameraMemoriesOnLinksEightToEleven) {
    VNFG_DemoGrabberCxp demo;
    uint8_t data[4] = {1, 2, 3, 4};
    uint8_t back[4] = {};
    // Each link's memory ends at 0x100000: four bytes at 0xFFFFC just fit, at 0xFFFFD they would
    // run one byte over. In the last row address plus length wraps round to 2, so a bounds check
    // on the plain sum would wrongly accept it.
    const struct {
        unsigned link;
        unsigned long address;
        uint32_t result;
    } writes[] = {{8, 0xFFFFC, 0},          {8, 0xFFFFD, 0x80000000}, {11, 0, 0},
                  {7, 0, 0x80000000},       {12, 0, 0x80000000},      {9, 0x100000, 0x80000000},
                  {9, ~0ul - 1, 0x80000000}};
    for (const auto& w : writes)
        EXPECT_EQ(demo._RemotePortWrite(w.link, w.address, data, 4, true, 0, 0), w.result)
            << w.link << " 0x" << std::hex << w.address;
    // Reading the first row's bytes back also shows that the refused write at 0xFFFFD, which
    // overlaps them, changed nothing.
    ASSERT_EQ(demo._RemotePortRead(8, 0xFFFFC, back, 4, true, 0, 0), 0u);
    EXPECT_EQ(std::memcmp(back, data, 4), 0);
    ASSERT_EQ(demo._RemotePortRead(10, 0x1000, back, 4, true, 0, 0), 0u);
    // The buffer still holds 1 to 4 from the read before, so a read that reported success without
    // filling it would fail here.
    EXPECT_EQ(back[0] | back[1] | back[2] | back[3], 0) << "a fresh memory reads zeros";
}

TEST(DemoGrabber, EveryLinkIsSynchronizedAndTheFilesAreItsOwn) {
    VNFG_DemoGrabberCxp demo;
    // 77 is a marker: the mask query must succeed and leave this argument untouched.
    unsigned long failed = 77;
    EXPECT_TRUE(demo.IsLinkSynchronized(5));
    EXPECT_TRUE(demo.IsLinkSynchronizedMask(0, failed));
    EXPECT_EQ(failed, 77u);
    EXPECT_EQ(demo.DeviceXMLFileName(), "VNFGLib.xml");
    EXPECT_EQ(demo.CameraXMLFileName(), "GrabberDemoCxpCamera.xml");
    EXPECT_TRUE(demo.Overrides(VNFG_Device::Slot__RemotePortRead));
    EXPECT_FALSE(demo.Overrides(VNFG_Device::Slot_InitCommandController));
    EXPECT_EQ(VNFG_DemoGrabber::CameraCount(), 2u);
    EXPECT_EQ(VNFG_DemoGrabber::GetCamera(1).width, 640u);
    EXPECT_EQ(VNFG_PelmarQRT_Device().CameraXMLFileName(), "PelmarQRT_Virtual_Camera.xml");
}

}  // namespace
}  // namespace DeviceKinds_test
