#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>

#include "IpcTestSupport.h"
#include "VNIPCEndpoint.h"
#include "VNIPCRequester.h"
#include "VNServiceClientMessenger.h"
#include "VNServiceMessenger.h"

namespace ServiceMessenger_test {

using VNIPC::Protocol;

namespace {

// The service runs in a second process of this program.
TEST(VNIPCServiceMessenger, PingAndAckBetweenTwoProcesses) {
    const std::string name = VNIPCTest::uniqueEndpoint("process");
    VNIPCTest::ChildProcess service({"--serve-ping", name});
    ASSERT_TRUE(service.started());
    ASSERT_EQ(service.readLine(), "ready");

    VNIPC::Requester requester(name, Protocol::REQ);
    std::string reply;
    requester.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "T:ACK:");
    EXPECT_EQ(service.wait(), 0);
}

// The service answers and exits at once, closing its endpoint: the reply is
// taken after its process has ended.
TEST(VNIPCServiceMessenger, ClientMessengerTalksToAnotherProcess) {
    const std::string name = VNIPCTest::uniqueEndpoint("client");
    VNIPCTest::ChildProcess service({"--serve-ping", name});
    ASSERT_TRUE(service.started());
    ASSERT_EQ(service.readLine(), "ready");

    VNServiceClientMessenger client(name.c_str());
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.Send("T:Other:", 0, 0), 8) << "length 0 sends the C text";
    ASSERT_EQ(service.wait(), 0);
    char reply[32] = {};
    ASSERT_EQ(client.Recv(reply, sizeof reply, 0), 7);
    EXPECT_EQ(std::string(reply, 7), "T:NACK:");
}

// A reply that the service sends just before it closes is taken. The client
// checks the endpoint file when the reply comes; the service's removal of the
// file moves the file's change time while the path still finds it, which a
// change of the file's mode by the service shows without racing the removal.
TEST(VNIPCServiceMessenger, ReplyOfAServiceThatClosesRightAfterItIsTaken) {
    const std::string name = VNIPCTest::uniqueEndpoint("closing");
    const std::string path = VNIPC::EndpointPath(name);
    VNServiceMessenger service(name.c_str());
    VNServiceClientMessenger client(name.c_str());
    struct Case {
        const char* what;
        std::function<void()> afterReply;
    };
    const Case cases[] = {
        {"the endpoint file's change time moves",
         [&] { ASSERT_EQ(::chmod(path.c_str(), VNIPCTest::fileMode(path) & 07777), 0); }},
        {"the service closes", [&] { service.Shutdown(); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(client.Send("T:Ping:", 0, 0), 7) << c.what;
        char request[16];
        ASSERT_EQ(service.Recv(request, sizeof request, 0), 7) << c.what;
        ASSERT_EQ(service.Send("T:ACK:", 0), 6) << c.what;
        c.afterReply();
        char reply[16] = {};
        EXPECT_EQ(client.Recv(reply, sizeof reply, 0), 6) << c.what;
        EXPECT_EQ(std::string(reply, 6), "T:ACK:") << c.what;
    }
}

TEST(VNIPCServiceMessenger, ReceivesAndRecordsRequests) {
    VNIPCTest::RecordCapture records({"VNServiceMessenger"});
    const std::string name = VNIPCTest::uniqueEndpoint("record");
    VNIPCTest::PingService service(name);
    VNServiceClientMessenger client(name.c_str());

    EXPECT_EQ(client.Send("abc", 0, 0), 3);
    char reply[16];
    EXPECT_EQ(client.Recv(reply, sizeof reply, 0), 7);
    EXPECT_EQ(service.requests(), std::vector<std::string>{"abc"});
    EXPECT_EQ(records.count("[D]:", "VNServiceMessenger::{Recv}[101]: Received 3 bytes: 'abc'"), 1) << records.all();
}

TEST(VNIPCServiceMessenger, ShutdownEndsABlockedReceive) {
    VNIPCTest::RecordCapture records;
    VNServiceMessenger messenger(VNIPCTest::uniqueEndpoint("stop").c_str());
    int received = 0;
    std::thread loop([&] {
        char buffer[16];
        received = messenger.Recv(buffer, sizeof buffer, 0);
    });
    messenger.Shutdown();
    loop.join();
    EXPECT_LT(received, 0);
    // The messenger's own shutdown is no failure: no error record.
    EXPECT_EQ(records.count("[I]:", "VNServiceMessenger::{Recv}[94]: Receiving ended: the endpoint was shut down"), 1)
        << records.all();
    EXPECT_EQ(records.count("[E]:"), 0) << records.all();
}

TEST(VNIPCServiceMessenger, ClientWithoutServiceFails) {
    VNServiceClientMessenger client(VNIPCTest::uniqueEndpoint("silent").c_str());
    EXPECT_LT(client.Send("T:Ping:", 0, 0), 0);
    char reply[16];
    EXPECT_LT(client.Recv(reply, sizeof reply, 0), 0);
}

// A request longer than the buffer: the count and the record stop at the
// buffer, and the cut is visible, so the service can refuse the request.
TEST(VNIPCServiceMessenger, LongRequestIsCutToTheBuffer) {
    VNIPCTest::RecordCapture records({"VNServiceMessenger"});
    const std::string name = VNIPCTest::uniqueEndpoint("long");
    VNServiceMessenger messenger(name.c_str());
    VNServiceClientMessenger client(name.c_str());
    const std::string request = std::string(255, 'a') + std::string(3745, 'z');
    ASSERT_EQ(client.Send(request.data(), request.size(), 0), 4000);

    std::string buffer(255 + 16, '#');
    EXPECT_EQ(messenger.Recv(&buffer[0], 255, 0), 255);
    EXPECT_TRUE(messenger.LastMessageCut());
    EXPECT_EQ(buffer.substr(255), std::string(16, '#'));
    EXPECT_EQ(records.count("[101]: Received 255 bytes: '" + std::string(255, 'a') + "'"), 1) << records.all();
    EXPECT_EQ(records.count("az"), 0) << "the record read past the buffer";

    messenger.Send("T:NACK:", 0);
    char reply[16];
    ASSERT_EQ(client.Recv(reply, sizeof reply, 0), 7);
    ASSERT_EQ(client.Send("T:Ping:", 0, 0), 7);
    EXPECT_EQ(messenger.Recv(&buffer[0], 255, 0), 7);
    EXPECT_FALSE(messenger.LastMessageCut());
}

}  // namespace
}  // namespace ServiceMessenger_test
