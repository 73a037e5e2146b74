// The register address behind a grabber feature, asked of the grabber's port
// (the debug setting "XML_Parameters.GetParameterAddressFromTransport", read
// when the library loads): the port echoes the address a feature's read
// reaches, into a value of the feature's own size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ChildTest.h"
#include "Description.h"
#include "FGLibTestSupport.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "parameters/FeatureAddresses.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/FG_HANDLE_INFO.h"

namespace ParameterAddress_test {
namespace {

using namespace FGLibTest;

// A grabber port that answers reads with zeros, or with the address when the
// echo is on, as the grabber's own port does.
class EchoingPort : public VN_GenApi_Transport_Abstract {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        if (!m_addressEcho) return;
        std::memcpy(buffer, &address, std::min<std::size_t>(sizeof address, static_cast<std::size_t>(length)));
        m_addressEcho = false;
    }
    void Write(const void*, int64_t, int64_t) override {}
    void SyncHardwareAndLogicalAddresses() override {}
};

class PortDevice : public VNFG_Device {
public:
    explicit PortDevice(FG_HANDLE_INFO& record) {
        m_grabberIndex = 0;
        m_grabberRecord = &record;
    }
};

// Runs in a child whose settings ask the port for addresses.
TEST(ParameterAddress, DISABLED_EchoedByThePort) {
    ASSERT_EQ(VNFGLib_LoadSettings().getParameterAddressFromTransport, 1u);
    ScopedGrabberRecord grabber{0, 4};
    FG_HANDLE_INFO& record = grabber.record();
    auto port = std::make_shared<EchoingPort>();
    record.nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    record.nodes.primary->_LoadXMLFromString(vn_test::Description(
        "<Category Name=\"Root\"><pFeature>Gain</pFeature><pFeature>Key</pFeature></Category>" +
        vn_test::IntReg("Gain", 0x10) +
        "<Register Name=\"Key\"><Address>0x40</Address><Length>32</Length><AccessMode>RO</AccessMode>"
        "<pPort>Device</pPort><Cachable>NoCache</Cachable></Register>\n"));
    ASSERT_TRUE(record.nodes.primary->_Connect(port.get(), "Device"));
    record.nodeMapReady = 1;
    record.device.reset(new PortDevice(record));
    record.device->SetRegistersTransport(port);
    long address = 0;
    EXPECT_EQ(GetParameterAddress(0, 255, "Gain", &address), FGSTATUS_OK);
    EXPECT_EQ(address, 0x10);
    address = 0;
    EXPECT_EQ(GetParameterAddress(0, 255, "Key", &address), FGSTATUS_OK) << "a register longer than the address";
    EXPECT_EQ(address, 0x40);
    EXPECT_FALSE(port->AddressEcho());
    record.device.reset();
    record.nodes.primary.reset();
}

TEST(ParameterAddress, TheAddressOfALongRegisterIsEchoedIntoItsOwnSize) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.GetParameterAddressFromTransport", 1);
    const int status = RunDisabledTestInChild("ParameterAddress.DISABLED_EchoedByThePort");
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.GetParameterAddressFromTransport", 0);
    EXPECT_EQ(status, 0) << "the child's output is above";
}

}  // namespace
}  // namespace ParameterAddress_test
