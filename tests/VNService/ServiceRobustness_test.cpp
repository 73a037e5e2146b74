// Malformed input and misbehaving clients: every request gets exactly one
// reply, nothing ends the request loop, and clients that die mid-exchange
// leave the service serving the next one.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "VNTestFuzz.h"
#include "VNTestWait.h"

namespace ServiceRobustness_test {
namespace {

using ServiceTest::Nanocat;

struct Malformed {
    std::string request;
    std::string reply;
};

class ServiceRobustness : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceTest::Configure();
        service = std::make_unique<ServiceTest::ServiceProcess>();
        ASSERT_TRUE(service->WaitUntilServing()) << service->Output();
    }
    void TearDown() override {
        service->Signal(SIGTERM);
        EXPECT_EQ(service->Wait(), 0) << service->Output();
    }

    std::unique_ptr<ServiceTest::ServiceProcess> service;
};

std::string Padded(const std::string& text, size_t length) { return text + std::string(length - text.size(), 'x'); }

std::string Unrecognized(const std::string& request) { return "T:NACK:Unrecognized request '" + request + "'"; }

TEST_F(ServiceRobustness, RefusesEachMalformedRequestWithOneReply) {
    const std::string ping = "T:Ping:";
    const std::vector<Malformed> table = {
        // Length: 256 bytes are a request, more are refused whole.
        {Padded(ping, 256), "T:ACK:"},
        {Padded(ping, 257), "T:NACK:Request longer than 256 bytes"},
        {Padded("T:FlashWrite:HWHANDLE:100:800000:", 1000), "T:NACK:Request longer than 256 bytes"},
        // Bytes without a terminator, control bytes and zero bytes.
        {"T:Ping:\x01\x02\x7f", "T:ACK:"},
        {std::string("T:Pi\0ng:", 8), Unrecognized(std::string("T:Pi\0ng:", 8))},
        {std::string("\0", 1), Unrecognized(std::string("\0", 1))},
        // Flash counts and ranges.
        {"T:FlashRead:HWHANDLE:100:0:-1", "T:NACK:Byte count -1 is not positive"},
        {"T:FlashRead:HWHANDLE:100:0:0", "T:NACK:Byte count 0 is not positive"},
        {"T:FlashRead:HWHANDLE:100:0:2147483647",
         "T:NACK:2147483647 bytes at address 0x0 do not lie inside the flash of 16777216 bytes"},
        {"T:FlashRead:HWHANDLE:100:0:2147483648",
         "T:NACK:Byte count '2147483648' is not a decimal signed 32-bit number"},
        {"T:FlashRead:HWHANDLE:100:0:16x", "T:NACK:Byte count '16x' is not a decimal signed 32-bit number"},
        // A read inside the flash but longer than one request reads (the
        // whole flash among them): clients read in blocks.
        {"T:FlashRead:HWHANDLE:100:0:65537", "T:NACK:65537 bytes are more than one request reads (65536)"},
        {"T:FlashRead:HWHANDLE:100:0:16777216", "T:NACK:16777216 bytes are more than one request reads (65536)"},
        {"T:FlashRead:HWHANDLE:100:fffff8:16",
         "T:NACK:16 bytes at address 0xFFFFF8 do not lie inside the flash of 16777216 bytes"},
        {"T:FlashRead:HWHANDLE:100:1000000:1",
         "T:NACK:1 bytes at address 0x1000000 do not lie inside the flash of 16777216 bytes"},
        {"T:FlashRead:HWHANDLE:100:-1:1",
         "T:NACK:1 bytes at address 0xFFFFFFFF do not lie inside the flash of 16777216 bytes"},
        {"T:FlashRead:HWHANDLE:100:80000000:1",
         "T:NACK:Flash address '80000000' is not a hexadecimal signed 32-bit number"},
        {"T:FlashRead:HWHANDLE:zz:0:1", "T:NACK:VNHWHANDLE 'zz' is not a hexadecimal signed 32-bit number"},
        {"T:FlashRead:HWHANDLE::0:1", "T:NACK:VNHWHANDLE '' is not a hexadecimal signed 32-bit number"},
        // Write data: two hexadecimal digits per byte.
        {"T:FlashWrite:HWHANDLE:100:800000:0xA1b", "T:NACK:Invalid input string"},
        {"T:FlashWrite:HWHANDLE:100:800000:zz", "T:NACK:Invalid input string"},
        {"T:FlashWrite:HWHANDLE:100:800000:0X12", "T:NACK:Invalid input string"},
        {"T:FlashWrite:HWHANDLE:100:fffffe:010203",
         "T:NACK:3 bytes at address 0xFFFFFE do not lie inside the flash of 16777216 bytes"},
        {"T:FlashWrite:HWHANDLE:100:800000", "T:NACK:Message body must contain at least 3 fields separated by ':'"},
        // Power commands without a command, log channels out of range.
        {"T:PoCxpCmd:HWHANDLE:100", "T:NACK:SERVICE_TXT_REQ_POCXP_CMD must give a command after the handle"},
        {"T:PoCxpCmd:HWHANDLE:100:", "T:NACK:SERVICE_TXT_REQ_POCXP_CMD must give a command after the handle"},
        {"T:PoCxpCmd:HWHANDLE:zz:-0", "T:NACK:SERVICE_TXT_REQ_POCXP_CMD must give a command after the handle"},
        {"T:LogChannelSwitch:9", "T:NACK:Log channel 9 is not one of 0 to 5"},
        {"T:LogChannelSwitch:99999999999999999999", "T:NACK:Log channel 9223372036854775807 is not one of 0 to 5"},
    };
    ServiceTest::RawClient client;
    for (const Malformed& row : table) {
        SCOPED_TRACE(row.request.substr(0, 64));
        EXPECT_EQ(client.Exchange(row.request), row.reply);
    }
    EXPECT_EQ(Nanocat("T:LogChannelGet:"), "T:ACK:1");
    EXPECT_EQ(Nanocat("T:FlashRead:HWHANDLE:100:800000:1"), "T:ACK:ff");  // no refused write reached the flash
}

// An empty request is a request like any other: refused with one reply, and
// power-over-CoaXPress monitoring, which only a failed receive stops, goes on.
TEST_F(ServiceRobustness, AnEmptyRequestIsRefusedAndMonitoringGoesOn) {
    ASSERT_EQ(Nanocat("T:PoCXPIsMonitored:"), "T:ACK:");
    ServiceTest::RawClient client(2000);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(client.Exchange(std::string()), "T:NACK:Empty request") << i;
    EXPECT_EQ(Nanocat("T:PoCXPIsMonitored:"), "T:ACK:");
    EXPECT_NE(service->LogText().find("Refused an empty request"), std::string::npos);
}

// Random requests built from the protocol's own pieces, under a fixed seed
// and bounded in count and time; each is answered, and the service still
// answers a ping afterwards. Suspend and resume, which close and reopen the
// board, are left to the protocol tests.
TEST_F(ServiceRobustness, SurvivesBoundedFuzzOfMalformedRequests) {
    const std::vector<std::string> prefixes = {"T:Ping:",
                                               "J:RequestState:",
                                               "T:IsSuspended:",
                                               "T:LogChannelGet:",
                                               "T:LogChannelSwitch:",
                                               "T:PoCXPCanMonitor:",
                                               "T:PoCxpCmdGetAdcReadouts:",
                                               "T:PoCXPDoesMonitorAutoStart:",
                                               "T:PoCXPSetMonitorAutoStart:",
                                               "T:PoCXPActivate:",
                                               "T:PoCXPDeactivate:",
                                               "T:PoCXPIsMonitored:",
                                               "T:PoCxpCmd:",
                                               "T:INT3Activate:",
                                               "T:INT3Deactivate:",
                                               "T:FlashRead:",
                                               "T:FlashWrite:",
                                               "T:IsInterprocessSupported:",
                                               "T:DDR_PN_READ:",
                                               "T:",
                                               "J:",
                                               ""};
    const std::vector<std::string> pieces = {
        "HWHANDLE:",  "PCI:", "100", "0x100", "107",    ":",       "::",
        "0",          "1",    "-1",  "16",    "800000", "fffffff", "2147483647",
        "4294967296", "0x",   "zz",  "A1b2",  " ",      "\t",      "Bus10000_Slot10000_Func10000"};
    const std::uint32_t seed = VNTest::FuzzSeed(20240611);
    const int cases = VNTest::FuzzCases(400);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    ServiceTest::RawClient client;
    // Thirty seconds for the default count, and as much more as a longer run asks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30) * std::max(1, cases / 400);
    int answered = 0;
    for (int i = 0; i < cases && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string request = prefixes[random() % prefixes.size()];
        const size_t parts = random() % 8;
        for (size_t p = 0; p < parts; ++p) {
            if (random() % 4 == 0)
                for (size_t n = random() % 40; n > 0; --n) request.push_back(static_cast<char>(random() % 256));
            else
                request += pieces[random() % pieces.size()];
        }
        if (random() % 20 == 0) request += std::string(200 + random() % 200, 'f');
        const std::optional<std::string> reply = client.Exchange(request);
        ASSERT_TRUE(reply.has_value()) << "no reply to request " << i;
        ASSERT_TRUE(reply->compare(0, 2, "T:") == 0 || reply->compare(0, 2, "J:") == 0) << *reply;
        ++answered;
    }
    EXPECT_GT(answered, std::min(50, cases - 1));
    std::printf("%d fuzzed requests answered (seed %u)\n", answered, static_cast<unsigned>(seed));
    EXPECT_EQ(Nanocat("T:Ping:"), "T:ACK:");
}

// A client that speaks the messaging library's local transport by hand, so
// that a forked child needs no messaging library: an 8-byte protocol header
// each way, then messages framed by a type byte and a 64-bit big-endian
// length, a request carrying its 32-bit id (top bit set) before its text.
class HandMadeClient {
public:
    HandMadeClient() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~HandMadeClient() { ::close(m_fd); }

    bool Connect() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ServiceTest::EndpointPath().copy(address.sun_path, sizeof address.sun_path - 1);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Part of the header only: the connection stays half-open.
    bool SendPartialHeader() { return Write(std::string("\0SP", 3)); }
    bool Handshake() {
        static const char kRequestHeader[8] = {0, 'S', 'P', 0, 0, 48, 0, 0};  // protocol 48: request
        char peer[8];
        return Write(std::string(kRequestHeader, 8)) && ::recv(m_fd, peer, 8, MSG_WAITALL) == 8;
    }
    bool SendRequest(const std::string& text) {
        std::string frame(1, '\x01');
        const uint64_t length = 4 + text.size();
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
        frame += std::string("\x80\0\0\x01", 4) + text;
        return Write(frame);
    }

private:
    bool Write(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    int m_fd;
};

// A child that connects and, with a request, sends it whole; without, stops
// half-way through the header. It tells the parent and waits to be killed.
pid_t ClientThatWaitsToBeKilled(const std::string& request = std::string()) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        HandMadeClient client;
        const bool ok = client.Connect() && (request.empty() ? client.SendPartialHeader()
                                                             : client.Handshake() && client.SendRequest(request));
        const char mark = ok ? 'y' : 'n';
        (void)!::write(ready[1], &mark, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char mark = 0;
    const bool ok = pid > 0 && ::read(ready[0], &mark, 1) == 1 && mark == 'y';
    ::close(ready[0]);
    if (!ok && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(ServiceRobustness, KilledClientsLeaveTheServiceAnswering) {
    // Killed after sending, before reading the reply. The service takes the
    // requests of its clients in no set order: it has served this one once
    // its effect shows, and then the client dies with the reply unread.
    const pid_t sender = ClientThatWaitsToBeKilled("T:PoCXPSetMonitorAutoStart:0");
    ASSERT_GT(sender, 0);
    EXPECT_TRUE(VNTest::WaitUntil([] { return Nanocat("T:PoCXPDoesMonitorAutoStart:") == "T:NACK:"; }));
    Kill(sender);
    EXPECT_EQ(Nanocat("T:PoCXPDoesMonitorAutoStart:"), "T:NACK:");
    EXPECT_EQ(Nanocat("T:Ping:"), "T:ACK:");

    // Killed while connected, before a whole header.
    const pid_t connected = ClientThatWaitsToBeKilled();
    ASSERT_GT(connected, 0);
    Kill(connected);
    EXPECT_EQ(Nanocat("T:Ping:"), "T:ACK:");

    // A client still connected does not hold up another.
    const pid_t waiting = ClientThatWaitsToBeKilled();
    ASSERT_GT(waiting, 0);
    EXPECT_EQ(Nanocat("T:Ping:"), "T:ACK:");
    Kill(waiting);
}

}  // namespace
}  // namespace ServiceRobustness_test
