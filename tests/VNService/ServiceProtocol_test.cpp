// The request protocol as other processes see it: every request of the table
// through nanocat against one running service, the state document, and the
// requests a suspended service still serves.

#include <gtest/gtest.h>

#include <thread>

#include <chrono>

#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "blocks/SimMemoryModule.h"

namespace ServiceProtocol_test {
namespace {

using ServiceTest::Nanocat;

// A request and what the reply must be: the whole reply, or its beginning
// when `prefixOnly`.
struct Exchange {
    const char* request;
    std::string reply;
    bool prefixOnly = false;
};

void ExpectReplies(const std::vector<Exchange>& table) {
    for (const Exchange& row : table) {
        SCOPED_TRACE(row.request);
        const std::string reply = Nanocat(row.request);
        if (row.prefixOnly)
            EXPECT_EQ(reply.substr(0, row.reply.size()), row.reply) << reply;
        else
            EXPECT_EQ(reply, row.reply);
    }
}

// The state document through python3's json module: one line with the
// number of devices, the array's length, the sharing flag and the log
// channel, then per device its description, monitoring flag and the start
// of its readouts ("-" without).
std::vector<std::string> StateSummary() {
    const std::string reply = Nanocat("J:RequestState:", 10, true);
    if (reply.compare(0, 2, "J:") != 0) return {"no JSON reply: " + reply};
    const char* script =
        "import json, sys\n"
        "state = json.loads(sys.stdin.read())\n"
        "devices = state['03. Devices']\n"
        "print(state['02. number of devices'], len(devices), state['00. Initialization']['InterruptSharing'],\n"
        "      state['01. current log channel'])\n"
        "for device in devices:\n"
        "    print(device['01. Description'], device['02. AutoPoCXP monitoring'],\n"
        "          device.get('03. AdcReadouts', '-')[:9])\n";
    const ServiceTest::CommandResult parsed = ServiceTest::Run({"/usr/bin/python3", "-c", script}, reply.substr(2));
    if (parsed.exitCode != 0) return {"python3 could not parse: " + reply};
    std::vector<std::string> lines;
    std::istringstream in(parsed.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string kDemoDescription =
    std::string("{PCI ") + ServiceTest::kDemoPciKey + "} VORN software CoaXPress grabber emulator (virtual)";

class ServiceProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceTest::Configure();
        service = std::make_unique<ServiceTest::ServiceProcess>();
        ASSERT_TRUE(service->WaitUntilServing()) << service->Output();
    }
    void TearDown() override {
        if (!service->HasEnded()) {
            EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
        }
        EXPECT_EQ(service->Wait(), 0) << service->Output();
    }

    std::unique_ptr<ServiceTest::ServiceProcess> service;
};

// The state summary once the board's power monitor has published its first
// readouts, which it does a pass after the service starts serving.
std::vector<std::string> StateWithReadouts() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> state = StateSummary();
    auto withoutReadouts = [&] {
        return state.size() == 2 && state[1].size() >= 2 && state[1].compare(state[1].size() - 2, 2, " -") == 0;
    };
    while (withoutReadouts() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state = StateSummary();
    }
    return state;
}

TEST_F(ServiceProtocol, AnswersEveryRequestAsTheTableSays) {
    const std::vector<std::string> state = StateWithReadouts();
    ASSERT_EQ(state.size(), 2u) << ::testing::PrintToString(state);
    EXPECT_EQ(state[0], "1 1 True 1");  // devices, array length, sharing, log channel
    EXPECT_EQ(state[1], kDemoDescription + " True  Ch0: {V:");

    ExpectReplies({
        {"T:Ping:", "T:ACK:"},
        {"T:Ping:anything", "T:ACK:"},
        {"T:ping:", "T:NACK:Unrecognized request 'T:ping:'"},
        {"X:Foo:", "T:NACK:Unrecognized request 'X:Foo:'"},
        {"T:IsSuspended:", "T:NACK:"},
        {"T:ResumeSuspend:", "T:ACK:"},  // not suspended: nothing to do
        {"T:LogChannelGet:", "T:ACK:1"},
        // Power over CoaXPress: the board's monitor started with the service.
        {"T:PoCXPCanMonitor:", "T:ACK:"},
        {"T:PoCXPCanMonitor:HWHANDLE:100", "T:ACK:"},
        {"T:PoCXPCanMonitor:HWHANDLE:107", "T:NACK:"},
        {"T:PoCXPIsMonitored:", "T:ACK:"},
        {"T:PoCXPActivate:", "T:ACK:"},  // already monitored
        {"T:PoCXPDeactivate:HWHANDLE:100", "T:ACK:"},
        {"T:PoCXPIsMonitored:HWHANDLE:100", "T:NACK:"},
        {"T:PoCXPDeactivate:", "T:ACK:"},  // already stopped
        {"T:PoCXPActivate:HWHANDLE:100", "T:ACK:"},
        {"T:PoCXPIsMonitored:", "T:ACK:"},
        {"T:PoCXPActivate:HWHANDLE:107", "T:NACK:"},
        {"T:PoCxpCmdGetAdcReadouts:", "T:ACK: Ch0: {V:", true},
        {"T:PoCxpCmd:HWHANDLE:100:-0", "T:ACK:A0AAAAAA"},
        {"T:PoCxpCmd:HWHANDLE:100:--A", "T:ACK:A0AAAAAA"},
        {"T:PoCxpCmd:HWHANDLE:107:-0", "T:NACK:"},
        {"T:PoCxpCmd:", "T:NACK:"},
        {"T:PoCxpCmd:100:-0", "T:NACK:"},
        // The automatic start: '1' on, any other character off.
        {"T:PoCXPDoesMonitorAutoStart:", "T:ACK:"},
        {"T:PoCXPSetMonitorAutoStart:", "T:NACK:"},
        {"T:PoCXPDoesMonitorAutoStart:", "T:ACK:"},
        {"T:PoCXPSetMonitorAutoStart:0", "T:ACK:"},
        {"T:PoCXPDoesMonitorAutoStart:", "T:NACK:"},
        {"T:PoCXPSetMonitorAutoStart:1", "T:ACK:"},
        {"T:PoCXPDoesMonitorAutoStart:", "T:ACK:"},
        {"T:PoCXPSetMonitorAutoStart:y", "T:ACK:"},
        {"T:PoCXPDoesMonitorAutoStart:", "T:NACK:"},
        // Interrupt 3: handle 0 names no board.
        {"T:INT3Activate:", "T:NACK:"},
        {"T:INT3Deactivate:", "T:NACK:"},
        // The memory module's part number.
        {"T:DDR_PN_READ:HWHANDLE:100", std::string("T:ACK:") + SimMemoryModule::kPartNumber},
        {"T:DDR_PN_READ:HWHANDLE:0x100", std::string("T:ACK:") + SimMemoryModule::kPartNumber},
        {"T:DDR_PN_READ:", "T:NACK:VNHWHANDLE must be specified for this request"},
        {"T:DDR_PN_READ:100", "T:NACK:VNHWHANDLE must be specified for this request"},
        {"T:DDR_PN_READ:HWHANDLE:107", "T:NACK:VNHW_GetDDRPartNumber() failed"},
        // Sharing: the demo board is open but its command block is not shared.
        {"T:IsInterprocessSupported:", "T:NACK:PCIADDRESS must be specified for this request"},
        {"T:IsInterprocessSupported:PCI:Bus3_Slot0_Func0", "T:NACK:PCIADDRESS Bus3_Slot0_Func0 not found"},
        {"T:IsInterprocessSupported:PCI:Bus10000_Slot10000_Func10000", "T:NACK:"},
        // Flash: writes go to address 0 or the upper half.
        {"T:FlashRead:HWHANDLE:100:0", "T:NACK:Message body must contain at least 3 fields separated by ':'"},
        {"T:FlashRead:100:0:16", "T:NACK:VNHWHANDLE must be specified for this request"},
        {"T:FlashWrite:HWHANDLE:100:800040:0xA1b2", "T:ACK:"},
        {"T:FlashRead:HWHANDLE:100:800040:2", "T:ACK:a1b2"},
        {"T:FlashWrite:HWHANDLE:100:800042:C3d4e5", "T:ACK:"},
        {"T:FlashRead:HWHANDLE:100:0x800040:5", "T:ACK:a1b2c3d4e5"},
        {"T:FlashRead:HWHANDLE:100:800040:5:ignored", "T:ACK:a1b2c3d4e5"},
        {"T:FlashWrite:HWHANDLE:100:40:0xA1b2", "T:NACK:"},  // refused by the flash: lower half
        {"T:FlashRead:HWHANDLE:107:0:16", "T:NACK:VNHWHANDLE 0x107 names no open board"},
    });
    const std::string read = Nanocat("T:FlashRead:HWHANDLE:100:0:16");
    EXPECT_EQ(read.size(), 6u + 32u) << read;
    EXPECT_EQ(read.find_first_not_of("0123456789abcdef", 6), std::string::npos) << read;

    // Log channels 0 to 5; a body that is not a number selects 0, none 2.
    ExpectReplies({
        {"T:LogChannelSwitch:4", "T:ACK:"},
        {"T:LogChannelGet:", "T:ACK:4"},
        {"T:LogChannelSwitch:x", "T:ACK:"},
        {"T:LogChannelGet:", "T:ACK:0"},
        {"T:LogChannelSwitch:9", "T:NACK:Log channel 9 is not one of 0 to 5"},
        {"T:LogChannelSwitch:-1", "T:NACK:Log channel -1 is not one of 0 to 5"},
        {"T:LogChannelGet:", "T:ACK:0"},
        {"T:LogChannelSwitch:", "T:ACK:"},
        {"T:LogChannelGet:", "T:ACK:2"},
        {"T:LogChannelSwitch:1", "T:ACK:"},
        {"T:LogChannelGet:", "T:ACK:1"},
    });
}

TEST_F(ServiceProtocol, SuspendedServiceServesOnlyItsStateRequests) {
    ExpectReplies({
        {"T:Suspend:", "T:ACK:"},
        {"T:IsSuspended:", "T:ACK:"},
        {"T:Ping:", "T:ACK:"},
        {"T:LogChannelGet:", "T:ACK:1"},
        {"T:LogChannelSwitch:1", "T:ACK:"},
        // Everything else is refused and reaches no board.
        {"T:Suspend:", "T:NACK:"},
        {"T:FlashRead:HWHANDLE:100:0:16", "T:NACK:"},
        {"T:DDR_PN_READ:HWHANDLE:100", "T:NACK:"},
        {"T:IsInterprocessSupported:PCI:Bus10000_Slot10000_Func10000", "T:NACK:"},
        {"T:ping:", "T:NACK:"},
    });
    EXPECT_EQ(StateSummary(), std::vector<std::string>{"0 0 True 1"});

    ExpectReplies({
        {"T:ResumeSuspend:", "T:ACK:"},
        {"T:IsSuspended:", "T:NACK:"},
        {"T:ResumeSuspend:", "T:ACK:"},
        {"T:DDR_PN_READ:HWHANDLE:100", std::string("T:ACK:") + SimMemoryModule::kPartNumber},
        {"T:IsInterprocessSupported:PCI:Bus10000_Slot10000_Func10000", "T:NACK:"},
    });
    const std::vector<std::string> state = StateSummary();
    ASSERT_EQ(state.size(), 2u) << ::testing::PrintToString(state);
    EXPECT_EQ(state[0], "1 1 True 1");
}

}  // namespace
}  // namespace ServiceProtocol_test
