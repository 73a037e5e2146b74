// The service's power-over-CoaXPress monitors: a board with power over
// CoaXPress is monitored from the start, a board without it is reported as
// having nothing to monitor, and a command that no running monitor can take
// is refused with its reason; none of it is an error, at the service's end
// neither.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"

namespace ServicePoCXP_test {
namespace {

using ServiceTest::Nanocat;
using ServiceTest::ServiceProcess;

constexpr uint32_t kCameraLinkHSBoard = 0x221;

// The log lines of `log` that mark an error.
std::vector<std::string> ErrorLines(const std::string& log) {
    std::vector<std::string> errors;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" [E]:") != std::string::npos) errors.push_back(line);
    return errors;
}

struct MonitorCase {
    const char* name;
    uint32_t board;
    std::vector<const char*> requestsBefore;  // each answered "T:ACK:"
    const char* startLine;                    // what the start says of the board's monitor
    const char* refusal;                      // why the command is refused
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

const MonitorCase kMonitorCases[] = {
    {"a monitor stopped by a request", ServiceTest::kDemoBoard, {"T:PoCXPDeactivate:HWHANDLE:100"},
     "[466]: PoCXP monitoring activated successfully", "its PoCXP monitoring is not running"},
    {"a board without power over CoaXPress", kCameraLinkHSBoard, {},
     "[468]: No PoCXP monitoring for", "the board has no power over CoaXPress to monitor"},
};

class ServicePoCXP : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(ServicePoCXP, CommandWithoutARunningMonitorIsRefusedWithItsReason) {
    const MonitorCase& c = GetParam();
    ServiceTest::Configure(c.board);
    ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    for (const char* request : c.requestsBefore) EXPECT_EQ(Nanocat(request), "T:ACK:") << request;

    EXPECT_EQ(Nanocat("T:PoCxpCmd:HWHANDLE:100:-0"), "T:NACK:");
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();

    const std::string log = service.LogText();
    EXPECT_NE(log.find(c.startLine), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to activate PoCXP monitoring"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("'T:PoCxpCmd:HWHANDLE:100:-0' refused: ") + c.refusal), std::string::npos) << log;
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Boards, ServicePoCXP, ::testing::ValuesIn(kMonitorCases));

}  // namespace
}  // namespace ServicePoCXP_test
