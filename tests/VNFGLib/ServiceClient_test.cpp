// The service calls against a scripted service (a reply socket of this test
// process that answers each request with the next reply of its list) and
// against no service at all.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "FGLibTestSupport.h"
#include "FakeServiceTestSupport.h"
#include "VNTestProcess.h"
#include "VNFGLibService.h"
#include "core/LibraryInit.h"
#include "core/ServiceClient.h"
#include "ErrorRecords.h"

namespace ServiceClient_test {
namespace {

using FGLibTest::ScopedGrabberRecord;
using ServiceTest::FakeService;

// Grabber 0 of these tests stands on device handle 0x100.
constexpr FGHANDLE kGrabber = 0x10000;

class ServiceCalls : public testing::Test {
protected:
    void SetUp() override {
        FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
        FGLibTest::UseServiceEndpoint(FakeService::Endpoint());
        // Builds the client now, with this test's request time-out.
        VNFGService::IsConnected();
    }

    // Runs `call` against a service that answers `replies` and returns the
    // requests it received.
    template <class Call>
    std::vector<std::string> Exchange(std::deque<std::string> replies, Call call) {
        FakeService service(std::move(replies));
        call();
        return service.Requests();
    }

    ScopedGrabberRecord grabber;
};

TEST_F(ServiceCalls, AcknowledgedCommandsSucceedAndRefusedOnesReportTheirStatus) {
    const struct {
        FGSTATUS (*call)();
        const char* request;
        FGSTATUS refused;
    } table[] = {
        {&VNFG_ServiceSuspend, "T:Suspend:", FGSTATUS_SERVICE_SUSPEND_FAILED},
        {&VNFG_ServiceResumeSuspend, "T:ResumeSuspend:", FGSTATUS_SERVICE_RESUME_FAILED},
    };
    for (const auto& row : table) {
        FGSTATUS acked = FGSTATUS_UNKNOWN_ERROR, refused = FGSTATUS_UNKNOWN_ERROR;
        const auto requests = Exchange({"T:ACK:", "T:NACK:"}, [&] {
            acked = row.call();
            refused = row.call();
        });
        EXPECT_EQ(acked, FGSTATUS_OK) << row.request;
        EXPECT_EQ(refused, row.refused) << row.request;
        EXPECT_EQ(requests, (std::vector<std::string>{row.request, row.request}));
    }
}

TEST_F(ServiceCalls, QuestionsAnswerTrueOnlyForAnAcknowledgement) {
    bool suspended = false, autoStart = false;
    FGSTATUS nack = FGSTATUS_UNKNOWN_ERROR, ack = FGSTATUS_UNKNOWN_ERROR;
    const auto requests = Exchange({"T:NACK:", "T:ACK:"}, [&] {
        nack = VNFG_ServiceIsSuspended(&suspended);
        ack = VNFG_ServiceDoesPoCXPMonitorAutoStart(&autoStart);
    });
    EXPECT_EQ(nack, FGSTATUS_OK);
    EXPECT_FALSE(suspended);
    EXPECT_EQ(ack, FGSTATUS_OK);
    EXPECT_TRUE(autoStart);
    EXPECT_EQ(requests, (std::vector<std::string>{"T:IsSuspended:", "T:PoCXPDoesMonitorAutoStart:"}));
}

TEST_F(ServiceCalls, MonitorAutoStartAndLogChannelRequestsCarryTheirValue) {
    const auto requests = Exchange({"T:ACK:", "T:NACK:", "T:ACK:"}, [&] {
        EXPECT_EQ(VNFG_ServiceSetPoCXPMonitorAutoStart(true), FGSTATUS_OK);
        EXPECT_EQ(VNFG_ServiceSetPoCXPMonitorAutoStart(false), FGSTATUS_SERVICE_POCXP_AUTOSTART_FAILED);
        EXPECT_EQ(VNFG_ServiceSwitchLoggerChannel(4), FGSTATUS_OK);
    });
    EXPECT_EQ(requests, (std::vector<std::string>{"T:PoCXPSetMonitorAutoStart:1", "T:PoCXPSetMonitorAutoStart:0",
                                                  "T:LogChannelSwitch:4"}));
}

TEST_F(ServiceCalls, LoggerChannelIsTheNumberAfterTheAcknowledgement) {
    unsigned five = 0, bare = 0, refused = 0;
    const auto requests = Exchange({"T:ACK:5", "T:ACK:", "T:NACK:"}, [&] {
        EXPECT_EQ(VNFG_ServiceGetCurrentLoggerChannel(&five), FGSTATUS_OK);
        EXPECT_EQ(VNFG_ServiceGetCurrentLoggerChannel(&bare), FGSTATUS_SERVICE_ERROR);
        EXPECT_EQ(VNFG_ServiceGetCurrentLoggerChannel(&refused), FGSTATUS_SERVICE_ERROR);
    });
    EXPECT_EQ(five, 5u);
    EXPECT_EQ(bare, 0xFFFFFFFFu);
    EXPECT_EQ(refused, 0xFFFFFFFFu);
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ServiceCalls, PoCXPCommandTextsNameTheDeviceAndEachChannel) {
    const struct {
        PocxCommand command;
        int channel;
        const char* channels;
    } table[] = {
        {PocxCommand_Auto, 1, "-A------"},
        {PocxCommand_Off, -1, "00000000"},
        {PocxCommand_Reset, 7, "-------R"},
        {PocxCommand_Query, 0, "--------"},
    };
    for (const auto& row : table) {
        const auto requests = Exchange({"T:ACK:AA--0---"}, [&] {
            EXPECT_EQ(VNFG_PoCXPCommand(kGrabber, row.command, row.channel, nullptr, 0), FGSTATUS_OK);
        });
        EXPECT_EQ(requests, std::vector<std::string>{std::string("T:PoCxpCmd:HWHANDLE:100:") + row.channels});
    }
}

TEST_F(ServiceCalls, PoCXPCommandRefusesABadChannelOrCommandWithoutSending) {
    const auto requests = Exchange({}, [&] {
        EXPECT_EQ(VNFG_PoCXPCommand(kGrabber, PocxCommand_Auto, 8, nullptr, 0), FGSTATUS_INVALID_VALUE);
        EXPECT_EQ(VNFG_PoCXPCommand(kGrabber, static_cast<PocxCommand>(4), 0, nullptr, 0), FGSTATUS_INVALID_VALUE);
        EXPECT_EQ(VNFG_PoCXPCommand(0x90000, PocxCommand_Auto, 0, nullptr, 0), FGSTATUS_UNKNOWN_HANDLE);
    });
    EXPECT_TRUE(requests.empty());
}

TEST_F(ServiceCalls, PoCXPCommandCopiesNoMoreThanTheCallerAsksFor) {
    char buffer[8];
    std::memset(buffer, '.', sizeof buffer);
    Exchange({"T:ACK:AA--0---", "T:NACK:AA--0---"}, [&] {
        EXPECT_EQ(VNFG_PoCXPCommand(kGrabber, PocxCommand_Query, -1, buffer, 3), FGSTATUS_OK);
        EXPECT_EQ(VNFG_PoCXPCommand(kGrabber, PocxCommand_Query, -1, buffer + 3, 5), FGSTATUS_SERVICE_ERROR);
    });
    EXPECT_EQ(std::string(buffer, sizeof buffer), "AA-.....");
}

TEST_F(ServiceCalls, BoardQuestionsNameTheDeviceAndRefuseUnknownHandlesUnsent) {
    bool can = true, monitored = false;
    const auto requests = Exchange({"T:ACK:"}, [&] {
        EXPECT_EQ(VNFG_ServiceCanMonitorPoCXP(0, &can), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(VNFG_ServiceIsPoCXPMonitored(kGrabber, &monitored), FGSTATUS_OK);
    });
    EXPECT_FALSE(can);
    EXPECT_TRUE(monitored);
    EXPECT_EQ(requests, std::vector<std::string>{"T:PoCXPIsMonitored:HWHANDLE:100"});
}

TEST_F(ServiceCalls, PoCXPMonitoringOfAllBoardsSendsTheBareRequest) {
    const auto requests = Exchange({"T:ACK:", "T:NACK:", "T:ACK:"}, [&] {
        EXPECT_EQ(VNFG_ServiceMonitorPoCXP(0, true), FGSTATUS_OK);
        EXPECT_EQ(VNFG_ServiceMonitorPoCXP(kGrabber, false), FGSTATUS_SERVICE_POCXP_DEACTIVATE_FAILED);
        EXPECT_EQ(VNFG_MonitorConnectedCameras(kGrabber, true), FGSTATUS_OK);
        EXPECT_EQ(VNFG_ServiceMonitorPoCXP(0xFFFFFFFF, true), FGSTATUS_UNKNOWN_HANDLE);
    });
    EXPECT_EQ(requests,
              (std::vector<std::string>{"T:PoCXPActivate:", "T:PoCXPDeactivate:HWHANDLE:100", "T:PoCXPActivate:"}));
}

TEST_F(ServiceCalls, ServiceStateKeepsTheDocumentAndAcceptsAnyReply) {
    Exchange({"J:{\"00. Initialization\": {\"InterruptSharing\": true}}", "J:not json"}, [&] {
        EXPECT_TRUE(GetServiceState());
        EXPECT_TRUE(VNFGService::ServiceState()["00. Initialization"]["InterruptSharing"].asBool());
        EXPECT_TRUE(GetServiceState());
    });
}

TEST_F(ServiceCalls, PingAndResetDecisionFollowTheService) {
    bool running = false;
    Exchange({"T:ACK:", "T:ACK:"}, [&] {
        EXPECT_EQ(VNFG_ServiceIsRunning(&running), FGSTATUS_OK);
        // A running service: reset only when the debug setting asks for it.
        EXPECT_FALSE(ShouldResetOnOpen());
    });
    EXPECT_TRUE(running);
}

// A process told to run without the service asks it nothing, even while one
// answers, and says nothing about its absence: the calls report the
// unreachable service, the questions answer false.
TEST_F(ServiceCalls, AProcessThatRunsWithoutTheServiceAsksItNothing) {
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    FGLibTest::ErrorRecords errors;
    bool running = true, suspended = false, monitored = true;
    char configuration[8] = {};
    const auto requests = Exchange({"T:ACK:", "T:ACK:", "T:ACK:", "T:ACK:", "T:ACK:AAAAAAAA"}, [&] {
        EXPECT_EQ(VNFG_ServiceIsRunning(&running), FGSTATUS_OK);
        EXPECT_EQ(VNFG_ServiceIsSuspended(&suspended), FGSTATUS_SERVICE_UNREACHABLE);
        EXPECT_EQ(VNFG_ServiceIsPoCXPMonitored(kGrabber, &monitored), FGSTATUS_SERVICE_UNREACHABLE);
        EXPECT_EQ(VNFG_PoCXPCommand(kGrabber, PocxCommand_Query, -1, configuration, sizeof configuration),
                  FGSTATUS_SERVICE_UNREACHABLE);
        EXPECT_FALSE(GetServiceState());
        EXPECT_FALSE(VNFGService::IsConnected());
    });
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
    EXPECT_TRUE(requests.empty()) << requests.size() << " requests, the first " << requests.front();
    EXPECT_FALSE(running);
    EXPECT_TRUE(suspended);
    EXPECT_FALSE(monitored);
    EXPECT_EQ(errors.Text(), "");
}

// The run-without-service byte of the internal record (the service-control
// window sets it to start while the service is down) lifts the ping
// requirement only: while a service runs, the process asks it as any other.
TEST_F(ServiceCalls, AProcessInitialisedNotToNeedTheServiceStillAsksIt) {
    VNFGLib_InitInternalParameters& internal = VNFGLib_InternalParameters();
    const uint8_t before = internal.runWithoutService;
    internal.runWithoutService = 1;
    bool running = false, suspended = true;
    const auto requests = Exchange({"T:ACK:", "T:NACK:"}, [&] {
        EXPECT_FALSE(VNFGService::RunsWithoutService());
        EXPECT_EQ(VNFG_ServiceIsRunning(&running), FGSTATUS_OK);
        EXPECT_EQ(VNFG_ServiceIsSuspended(&suspended), FGSTATUS_OK);
    });
    internal.runWithoutService = before;
    EXPECT_TRUE(running);
    EXPECT_FALSE(suspended);
    EXPECT_EQ(requests, (std::vector<std::string>{"T:Ping:", "T:IsSuspended:"}));
}

// No service answers: every call reports the unreachable service after
// presetting its output; a question answers false. The library makes its
// service client once per process, at the endpoint named then: in a process
// of its own, so that the scripted service's tests keep theirs.
TEST(ServiceCallsWithoutService, ReportTheUnreachableServiceAndKeepTheirPresets) {
    VN_TEST_OWN_PROCESS();
    FGLibTest::UseServiceEndpoint(FGLibTest::UniqueName("VNFGNoService"), 300);
    bool suspended = false, running = true;
    EXPECT_EQ(VNFG_ServiceIsSuspended(&suspended), FGSTATUS_SERVICE_UNREACHABLE);
    EXPECT_TRUE(suspended);
    EXPECT_EQ(VNFG_ServiceIsRunning(&running), FGSTATUS_OK);
    EXPECT_FALSE(running);
    EXPECT_TRUE(ShouldResetOnOpen());
}

}  // namespace
}  // namespace ServiceClient_test
