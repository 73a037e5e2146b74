// Power over CoaXPress on a CoaXPress grabber: the power features of the
// grabber's node map while the service monitors power and without it, and
// the PoCXP command and monitoring features answered through the service.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <deque>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "FakeServiceTestSupport.h"
#include "NodeCallback.h"
#include "VNHWRegisters.h"
#include "cameras/PoCXPRules.h"
#include "cameras/PowerOverCoaXPress.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

namespace CxpPower_test {
namespace {

using namespace CxpGrabberTest;
using ServiceTest::FakeService;

class CxpPower : public CxpGrabber {
protected:
    // The grabber opens in a process that runs without the service; the
    // tests then ask a stand-in service, where they start one.
    void SetUp() override {
        CxpGrabber::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetDebug("VNFGLib.ServiceLessRun", 0);
    }
    uint32_t PowerRegister() {
        uint32_t value = 0;
        EXPECT_EQ(VNHW_RegisterRead(Record().hwHandle, kPoCXPPowerMaskRegister, &value, 1), HW_OK);
        return value;
    }
    void SetPowerRegister(uint32_t value) {
        ASSERT_EQ(VNHW_RegisterWrite(Record().hwHandle, kPoCXPPowerMaskRegister, &value, 1), HW_OK);
    }
    // Writes a 32-bit value to a logical address of the grabber's port.
    void PortWrite(long address, uint32_t value) { Record().device->RegistersTransport()->Write(&value, address, 4); }
    uint32_t PortRead(long address) {
        uint32_t value = 0xDEADBEEF;
        Record().device->RegistersTransport()->Read(&value, address, 4);
        return value;
    }
    int64_t Status(int64_t link) {
        EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CxpPoCxpHostConnectionSelector", link), FGSTATUS_OK);
        return VNFG_GetGrabberValueInt(kGrabber, "CxpPoCxpConfigurationStatus");
    }
};

// Every request of these tests is a question the fake service acknowledges.
std::deque<std::string> Acknowledges(std::size_t count = 16) { return std::deque<std::string>(count, "T:ACK:"); }

TEST_F(CxpPower, NodeMapWritesOfThePowerRegisterFailWhileTheServiceMonitors) {
    SetPowerRegister(0x5);
    {
        FakeService service(Acknowledges());
        EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "PoCXP1", 1), FGSTATUS_GENICAM_EXCEPTION);
        EXPECT_EQ(PowerRegister(), 0x5u) << "nothing written";
        int64_t value = -1;
        EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, "PoCXP2", &value), FGSTATUS_OK) << "reads pass";
        EXPECT_EQ(value, 1);
        const std::vector<std::string> requests = service.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].rfind("T:PoCXPIsMonitored:", 0), 0u) << "asked again at the write";
    }
    // Without a service nobody monitors: the write reaches the register.
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "PoCXP1", 1), FGSTATUS_OK);
    EXPECT_EQ(PowerRegister(), 0x7u);
}

// The simulated grabber reads its power register as a real board does, and
// switching one link changes only that link's feature.
TEST_F(CxpPower, SwitchingOneLinkOnInvalidatesThatLinksFeatureOnly) {
    SetPowerRegister(0xABCD0000);
    std::vector<std::string> invalidated;
    std::vector<std::pair<GenApi::INode*, GenApi::CallbackHandleType>> callbacks;
    for (int link = 0; link < 8; ++link) {
        GenApi::INode* node = Record().nodes._GetNode(("PoCXP" + std::to_string(link)).c_str());
        ASSERT_NE(node, nullptr);
        callbacks.emplace_back(node, GenApi::Register(node, [&invalidated](GenApi::INode* changed) {
                                   invalidated.push_back(changed->GetName().c_str());
                               }));
    }

    uint8_t mask = 0x2;
    EXPECT_EQ(pocxp_change_value(0, mask, true), FGSTATUS_OK);
    EXPECT_EQ(mask, 0x2) << "the bits that changed";
    EXPECT_EQ(PowerRegister(), 0xABCD0002u) << "bits 8 to 31 kept";
    // One invalidation, of PoCXP1; the engine passes it on once to the other
    // features of the same register.
    ASSERT_FALSE(invalidated.empty());
    EXPECT_EQ(invalidated.front(), "PoCXP1");
    for (int link = 0; link < 8; ++link) {
        const std::string name = "PoCXP" + std::to_string(link);
        EXPECT_LE(std::count(invalidated.begin(), invalidated.end(), name), 1) << name;
    }

    invalidated.clear();
    mask = 0x2;
    EXPECT_EQ(pocxp_change_value(0, mask, true), FGSTATUS_OK);
    EXPECT_TRUE(invalidated.empty()) << "the same mask changes nothing";
    EXPECT_EQ(PowerRegister(), 0xABCD0002u);

    for (const auto& callback : callbacks) GenApi::Deregister(callback.first, callback.second);
}

// Writing any value to the off command sends '0' for every link when the
// selector is -1, and the service's answer becomes each link's status and
// the overall one.
TEST_F(CxpPower, CommandFeaturesSendTheirCommandAndKeepTheAnswer) {
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CxpPoCxpHostConnectionSelector", -1), FGSTATUS_OK);
    const int64_t linkCount = VNFG_GetGrabberValueInt(kGrabber, "MaxLinks");
    ASSERT_GT(linkCount, 0);
    std::vector<std::string> requests;
    {
        FakeService service({"T:ACK:" + std::string(static_cast<std::size_t>(linkCount), '0')});
        PortWrite(kPoCXPOffCommandAddress, 0x1234);
        requests = service.Requests();
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("T:PoCxpCmd:", 0), 0u) << requests[0];
    EXPECT_EQ(requests[0].substr(requests[0].size() - 8), "00000000") << requests[0];
    for (int64_t link = 0; link < linkCount; ++link) EXPECT_EQ(Status(link), 1) << "link " << link;
    EXPECT_EQ(Status(-1), 1) << "all linkCount alike";

    // A mixed answer leaves the overall status at -1.
    {
        FakeService service({"T:ACK:A0" + std::string(static_cast<std::size_t>(linkCount) - 2, 'A')});
        PortWrite(kPoCXPAutoCommandAddress, 0);
    }
    EXPECT_EQ(Status(0), 0);
    EXPECT_EQ(Status(1), 1);
    EXPECT_EQ(Status(-1), int64_t{0xFFFFFFFF}) << "-1 in the unsigned status register";
    EXPECT_EQ(PortRead(kPoCXPAutoCommandAddress), 0xDEADBEEFu) << "reads leave the buffer alone";
}

// The monitoring register holds whether the service can monitor PoCXP of
// the grabber (bit 0, asked once when the register is made) and whether it
// monitors (bit 2, asked again after each write); a write acts on bit 2 only
// and is OK whatever the service answers.
TEST_F(CxpPower, MonitoringRegisterHoldsTheCanAndMonitorsBits) {
    constexpr uint32_t kCan = 1u << 0;
    constexpr uint32_t kMonitors = 1u << 2;
    EXPECT_EQ(PortRead(kPoCXPAutoActivateAddress), 0u) << "no service at open: neither can nor monitors";
    FakeService service({"T:ACK:", "T:ACK:", "T:ACK:", "T:NACK:", "T:NACK:", "T:NACK:", "T:ACK:", "T:ACK:"});
    PoCXPAddressReflector_PoCXPAutoActivate reflector(kGrabber);
    const auto read = [&] {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(reflector.ReflectRead(&value, kPoCXPAutoActivateAddress, 4), FGSTATUS_OK);
        return value;
    };
    const auto write = [&](uint32_t value) { return reflector.ReflectWrite(&value, kPoCXPAutoActivateAddress, 4); };
    EXPECT_EQ(read(), kCan | kMonitors);
    EXPECT_EQ(write(kCan), FGSTATUS_OK) << "bit 2 clear: stop monitoring";
    EXPECT_EQ(read(), kCan);
    EXPECT_EQ(write(kMonitors), FGSTATUS_OK) << "a refused start is still OK";
    EXPECT_EQ(read(), kCan) << "the service said it does not monitor";
    EXPECT_EQ(write(kMonitors), FGSTATUS_OK);
    EXPECT_EQ(read(), kCan | kMonitors);
    const std::vector<std::string> requests = service.Requests();
    const char* const expected[] = {"T:PoCXPCanMonitor:", "T:PoCXPIsMonitored:", "T:PoCXPDeactivate:",
                                    "T:PoCXPIsMonitored:", "T:PoCXPActivate:",   "T:PoCXPIsMonitored:",
                                    "T:PoCXPActivate:",    "T:PoCXPIsMonitored:"};
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].rfind(expected[i], 0), 0u) << requests[i];
}

// The grabber's open asks the service for the links' PoCXP configuration
// also while the service does not monitor them, and shows each link's
// answer and the overall one.
TEST_F(CxpPower, OpenShowsTheLinksConfigurationWithoutMonitoring) {
    const int64_t linkCount = VNFG_GetGrabberValueInt(kGrabber, "MaxLinks");
    ASSERT_GE(linkCount, 3);
    std::vector<std::string> requests;
    {
        FakeService service({"T:NACK:", "T:ACK:A0T" + std::string(static_cast<std::size_t>(linkCount) - 3, 'A')});
        EXPECT_EQ(Record().device->set_xml_hardware_info(), FGSTATUS_OK);
        requests = service.Requests();
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("T:PoCXPIsMonitored:", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("T:PoCxpCmd:", 0), 0u) << requests[1];
    EXPECT_EQ(requests[1].substr(requests[1].size() - 8), "--------") << "a query changes nothing";
    EXPECT_EQ(Status(0), 0);
    EXPECT_EQ(Status(1), 1);
    EXPECT_EQ(Status(2), 2);
    EXPECT_EQ(Status(-1), int64_t{0xFFFFFFFF}) << "mixed answers";
    EXPECT_FALSE(VNFG_GetGrabberValueBool(kGrabber, "PoCXPAutoActive"));
}

// The description's feature and the register behind it agree: the feature
// reads what the service says, switching it on asks the service to start
// monitoring, off to stop.
TEST_F(CxpPower, MonitoringFeatureReadsAndSwitchesTheServicesMonitoring) {
    for (const bool on : {true, false}) {
        std::vector<std::string> requests;
        bool read = !on;
        {
            FakeService service({"T:ACK:", on ? "T:ACK:" : "T:NACK:"});
            ASSERT_EQ(VNFG_SetGrabberValueBool(kGrabber, "PoCXPAutoActive", on), FGSTATUS_OK);
            requests = service.Requests();
            read = VNFG_GetGrabberValueBool(kGrabber, "PoCXPAutoActive");
        }
        EXPECT_EQ(read, on);
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(requests[0].rfind(on ? "T:PoCXPActivate:" : "T:PoCXPDeactivate:", 0), 0u) << requests[0];
    }
}

}  // namespace
}  // namespace CxpPower_test
