#include <gtest/gtest.h>
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCRequester.h"
#include "VNTestFolder.h"
#include "VNTestWait.h"

namespace Requester_test {

using VNIPC::Message;
using VNIPC::MessageSocket;
using VNIPC::Protocol;
using VNIPC::Requester;

namespace {

TEST(VNIPCRequester, TextRequestReturnsTheServicesReply) {
    const std::string name = VNIPCTest::uniqueEndpoint("text");
    VNIPCTest::PingService service(name);
    Requester requester(name, Protocol::REQ);

    std::string reply = "stale";
    requester.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "T:ACK:");
    requester.Request("J:RequestState:", reply);
    EXPECT_EQ(reply, "T:NACK:");
    EXPECT_EQ(service.requests(), (std::vector<std::string>{"T:Ping:", "J:RequestState:"}));
}

TEST(VNIPCRequester, FirstRequestSocketWritesTheDefaultTimeOut) {
    const std::string home = VNTest::FreshFolder();
    ASSERT_FALSE(home.empty());
    VNIPCTest::ChildProcess child({"--open-requester", VNIPCTest::uniqueEndpoint("fresh")}, home);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(VNIPCTest::internalSetting(home, "_conf.VNIPC.Timeouts.Socket_REQ"), "2000");
    EXPECT_EQ(VNIPCTest::internalSetting(std::getenv("HOME"), "_conf.VNIPC.Timeouts.Socket_REQ"),
              std::to_string(VNIPCTest::RequestTimeoutMs))
        << "the tests run with a lowered time-out";
}

TEST(VNIPCRequester, TextRequestWithoutServiceYieldsAnEmptyReply) {
    Requester requester(VNIPCTest::uniqueEndpoint("absent"), Protocol::REQ);
    std::string reply = "stale";
    requester.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "");
}

TEST(VNIPCRequester, SendingOnlyRequesterSendsAndReturnsAnEmptyReply) {
    const std::string name = VNIPCTest::uniqueEndpoint("publish");
    Requester publisher(name, Protocol::PUB);
    MessageSocket subscriber(VNIPC::Engine::NANOMSG, Protocol::SUB, name);
    subscriber.Subscribe("");

    std::string heard;
    char buffer[64];
    // Publish until the subscription has reached the publisher.
    EXPECT_TRUE(VNTest::WaitUntil([&] {
        std::string reply = "stale";
        publisher.Request("T:Shutdown:", reply);
        EXPECT_EQ(reply, "");
        const int n = subscriber.Recv(buffer, sizeof buffer, NN_DONTWAIT);
        if (n > 0) heard.assign(buffer, static_cast<std::size_t>(n));
        return !heard.empty();
    }));
    EXPECT_EQ(heard, "T:Shutdown:");

    Message request(4, 1), reply(8, 0);
    publisher.Request(&request, &reply);  // returns at once, nothing received
    EXPECT_EQ(reply.getId(), 0);
}

// A reply longer than the reply message is cut, and then disagrees with its
// header: it is refused and the reply message is left as it was.
TEST(VNIPCRequester, CutMessageReplyIsRefused) {
    VNIPCTest::RecordCapture records;
    const std::string name = VNIPCTest::uniqueEndpoint("cut");
    MessageSocket server(VNIPC::Engine::NANOMSG, Protocol::REP, name);
    Requester requester(name, Protocol::REQ);

    std::thread answer([&] {
        Message request(0, 0);
        server.Recv(request.getRawDataPtr(), request.getRawMaxSize(), 0);
        Message big(16, static_cast<uint16_t>(request.getId() + 1));
        big.Set("0123456789abcdef", 16);
        server.Send(big.getRawDataPtr(), big.getRawDataSize(), 0);
    });
    Message request(3, 0x10);
    request.Set("abc", 3);
    Message reply(8, 0);
    requester.Request(&request, &reply);
    answer.join();

    EXPECT_EQ(reply.getId(), 0);
    EXPECT_EQ(reply.size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data()), 8), std::string(8, '\0'));
    EXPECT_EQ(records.count("[E]:", "Refused a reply of 12 bytes: its header states 16 payload bytes"), 1)
        << records.all();
}

TEST(VNIPCRequester, MessageReplyThatFitsIsTaken) {
    const std::string name = VNIPCTest::uniqueEndpoint("fits");
    MessageSocket server(VNIPC::Engine::NANOMSG, Protocol::REP, name);
    Requester requester(name, Protocol::REQ);
    std::thread answer([&] {
        char request[64];
        server.Recv(request, sizeof request, 0);
        Message small(3, 7);
        small.Set("xyz", 3);
        server.Send(small.getRawDataPtr(), small.getRawDataSize(), 0);
    });
    Message request(3, 0x10), reply(8, 0);
    requester.Request(&request, &reply);
    answer.join();
    EXPECT_EQ(reply.getId(), 7);
    EXPECT_EQ(reply.size(), 3u);
    EXPECT_EQ(std::memcmp(reply.data(), "xyz", 3), 0);
}

// A request whose service went away before replying is not sent again to
// the service that takes the endpoint next (it could change state twice):
// once the requester has joined the next service, that service first gets
// the next request.
TEST(VNIPCRequester, UnansweredRequestNeverReachesTheNextService) {
    const std::string name = VNIPCTest::uniqueEndpoint("resend");
    auto first = std::make_unique<MessageSocket>(VNIPC::Engine::NANOMSG, Protocol::REP, name);
    Requester requester(name, Protocol::REQ);

    std::string reply = "stale";
    std::thread client([&] { requester.Request("T:FlashWrite:HWHANDLE:100:800000:a1", reply); });
    EXPECT_EQ(first->Recv(), "T:FlashWrite:HWHANDLE:100:800000:a1");
    first.reset();  // gone without a reply
    client.join();
    EXPECT_EQ(reply, "");

    // The next service, a bare reply socket whose accepted connections show
    // when the requester has joined it (and could have sent the old request).
    const int next = nn_socket(AF_SP, NN_REP);
    ASSERT_GE(next, 0);
    const int limit = static_cast<int>(std::chrono::milliseconds(VNTest::kWaitLimit).count());
    nn_setsockopt(next, NN_SOL_SOCKET, NN_RCVTIMEO, &limit, sizeof limit);
    ASSERT_GE(nn_bind(next, ("ipc://" + VNIPC::EndpointPath(name)).c_str()), 0) << nn_strerror(nn_errno());
    ASSERT_TRUE(VNTest::WaitUntil([&] { return nn_get_statistic(next, NN_STAT_ACCEPTED_CONNECTIONS) > 0; }));
    std::thread ping([&] { requester.Request("T:Ping:", reply); });
    char request[64] = {};
    const int received = nn_recv(next, request, sizeof request, 0);
    EXPECT_EQ(std::string(request, static_cast<std::size_t>(std::max(received, 0))), "T:Ping:");
    nn_send(next, "T:ACK:", 6, 0);
    ping.join();
    EXPECT_EQ(reply, received == 7 ? "T:ACK:" : "");
    nn_close(next);
}

// A service killed before it could remove its endpoint file leaves a socket
// that nobody listens on: a request there is refused at once, not after the
// receive time-out, and the next service binds over it and is reached.
TEST(VNIPCRequester, EndpointLeftByAKilledServiceIsRefusedAtOnce) {
    const std::string name = VNIPCTest::uniqueEndpoint("killed");
    {
        VNIPCTest::ChildProcess killed({"--serve-ping", name});
        ASSERT_TRUE(killed.started());
        ASSERT_EQ(killed.readLine(), "ready");
    }  // SIGKILL: the endpoint file stays
    struct stat left {};
    ASSERT_EQ(::lstat(VNIPC::EndpointPath(name).c_str(), &left), 0);
    ASSERT_TRUE(S_ISSOCK(left.st_mode));

    MessageSocket socket(VNIPC::Engine::NANOMSG, Protocol::REQ, name);
    EXPECT_LT(socket.Send("T:Ping:", 7, 0), 0);
    EXPECT_EQ(socket.LastErrorNumber(), ECONNREFUSED);
    EXPECT_NE(socket.LastErrorText().find("no process serves the endpoint"), std::string::npos)
        << socket.LastErrorText();

    Requester requester(name, Protocol::REQ);
    std::string reply = "stale";
    const auto start = std::chrono::steady_clock::now();
    requester.Request("T:Ping:", reply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(VNIPCTest::RequestTimeoutMs / 4))
        << "the request waited for a reply from nobody";
    EXPECT_EQ(reply, "");

    VNIPCTest::PingService service(name);
    requester.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "T:ACK:");
}

TEST(VNIPCRequester, FailingServiceIsRecordedOncePerRequester) {
    VNIPCTest::RecordCapture records;
    const std::string name = VNIPCTest::uniqueEndpoint("failing");
    Requester first(name, Protocol::REQ);
    Requester second(name, Protocol::REQ);
    Message request(4, 1), reply(8, 0);

    first.Request(&request, &reply);
    first.Request(&request, &reply);
    EXPECT_EQ(records.count("[E]:", "Requester::{Request}[110]: Cannot Recv from service"), 1) << records.all();
    second.Request(&request, &reply);
    EXPECT_EQ(records.count("[110]: Cannot Recv from service"), 2) << records.all();
}

}  // namespace
}  // namespace Requester_test
