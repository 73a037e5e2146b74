// Host-IP controllers: the plain one refuses every camera operation; the
// CoaXPress one takes its link windows, speeds and versions from the
// descriptor and programs the command time-out of every window.

#include <gtest/gtest.h>

#include <memory>

#include "ControllerTestSupport.h"
#include "HostIPControllerCXP.h"
#include "SystemController.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"

namespace {

using ControllerTest::Parse;

class HostIPControllerTest : public ::testing::Test {
protected:
    uint32_t Read(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterReadEx(board.Handle(), address, &value, 1));
        return value;
    }
    void WriteWord(uint64_t address, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWriteEx(board.Handle(), address, &value, 1));
    }
    VNHWTestBoard board{2};
};

TEST_F(HostIPControllerTest, PlainControllerRefusesCameraOperations) {
    HostIPController plain(board.Record(), Json::Value());
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, plain.Init());
    EXPECT_EQ(HW_OPERATION_BLOCKED, plain.ChannelControlRead(0, 0, &value));
    EXPECT_EQ(HW_OPERATION_BLOCKED, plain.ChannelControlWrite(0, 0, 1));
    EXPECT_EQ(HW_OPERATION_BLOCKED,
              plain.RemotePortTransfer(0, 0, &value, 4, 0xFFFFFFFF, 0xFFFFFFFF, DeviceToHost, true));
    EXPECT_FALSE(plain.IsSpeedSupported(0x28));
}

TEST_F(HostIPControllerTest, OnlyAGrabberGetsTheCoaXPressController) {
    board.Record().systemController = std::make_shared<SystemController>(board.Record());
    auto grabber = HostIPControllerCXP::CreateInstance(board.Record(), false, Json::Value());
    EXPECT_NE(nullptr, dynamic_cast<HostIPControllerCXP*>(grabber.get()));
    ASSERT_EQ(HW_OK, board.Record().systemController->LoadDeviceJSON(Parse(R"({ "classification": "Slave" })")));
    auto simulator = HostIPControllerCXP::CreateInstance(board.Record(), false, Json::Value());
    EXPECT_EQ(nullptr, dynamic_cast<HostIPControllerCXP*>(simulator.get()));
}

TEST_F(HostIPControllerTest, SharedWindowWithoutCapabilityRegister) {
    HostIPControllerCXP cxp(board.Record(), false, Parse(R"({ "host_ip_bases": [ "0x410000" ] })"));
    EXPECT_FALSE(cxp.ControlPerLink());
    EXPECT_EQ(8u, cxp.LinkCount());
    EXPECT_EQ(0x400000u, cxp.LinkBase(5));
    EXPECT_EQ(HostIPControllerCXP::kDefaultCommandTimeout, Read(0x400000 + HostIPControllerCXP::kCommandTimeout));
    EXPECT_TRUE(cxp.IsSpeedSupported(0x58)) << "no speed list";
    EXPECT_EQ(2u, cxp.CxpVersionsSupported());

    EXPECT_EQ(HW_OK, cxp.ChannelControlWrite(3, 0x30, 0xABCD));
    EXPECT_EQ(3u, Read(0x400000 + HostIPControllerCXP::kLinkSelect)) << "the link is selected first";
    EXPECT_EQ(0xABCDu, Read(0x400030));
    EXPECT_EQ(HW_WRONG_CHANNEL, cxp.ChannelControlWrite(8, 0x30, 1));
}

TEST_F(HostIPControllerTest, WindowPerLinkFromTheDescriptor) {
    WriteWord(0x400000 + HostIPControllerCXP::kCapabilities, HostIPControllerCXP::kControlPerLink);
    HostIPControllerCXP cxp(board.Record(), true, Parse(R"({
        "bases": [ "0x420000", "0x421000" ],
        "supported_speeds": [ "0x28", "0x30" ],
        "COAXPRESS_VERSIONS_SUPPORTED": "0x6" })"));
    EXPECT_TRUE(cxp.ControlPerLink());
    EXPECT_EQ(2u, cxp.LinkCount());
    EXPECT_EQ(0x420000u, cxp.BaseAddress());
    EXPECT_EQ(HostIPControllerCXP::kDefaultCommandTimeout, Read(0x421000 + HostIPControllerCXP::kCommandTimeout));
    EXPECT_TRUE(cxp.IsSpeedSupported(0x30));
    EXPECT_FALSE(cxp.IsSpeedSupported(0x50));
    EXPECT_EQ(6u, cxp.CxpVersionsSupported());

    EXPECT_EQ(HW_OK, cxp.ChannelControlWrite(1, 0x8, 0x77));
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, cxp.ChannelControlRead(1, 0x8, &value));
    EXPECT_EQ(0x77u, value);
}

}  // namespace
