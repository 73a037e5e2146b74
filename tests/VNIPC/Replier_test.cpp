#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "IpcTestSupport.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCReplier.h"
#include "VNIPCRequester.h"

using VNIPC::Message;
using VNIPC::MessageSocket;
using VNIPC::Protocol;
using VNIPC::Replier;
using VNIPC::Requester;

namespace {

const uint8_t DefaultReply[12] = {8, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

// Answers with the request's id + 1 and its first four payload bytes reversed.
class ReversingReplier : public Replier {
public:
    explicit ReversingReplier(const std::string& name, Protocol protocol = Protocol::REP) : Replier(name, protocol) {}
    ~ReversingReplier() override { Release(); }

    void RequestHandler(const Message* request, Message* reply) override {
        ++handled;
        *reply = Message(4, static_cast<uint16_t>(request->getId() + 1));
        const uint8_t* in = request->data();
        const uint8_t out[4] = {in[3], in[2], in[1], in[0]};
        reply->Set(out, sizeof out);
    }

    std::atomic<int> handled{0};
};

std::string rawRequest(const std::string& name, const std::string& request) {
    MessageSocket client(VNIPC::Engine::NANOMSG, Protocol::REQ, name);
    client.Send(request.data(), request.size(), 0);
    return client.Recv();
}

TEST(VNIPCReplier, ReplierWithoutHandlerAnswersTheDefaultTwelveBytes) {
    const std::string name = VNIPCTest::uniqueEndpoint("default");
    Replier replier(name, Protocol::REP);
    replier.Init();
    for (const char* request : {"T:Ping:", "x"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(rawRequest(name, request), std::string(reinterpret_cast<const char*>(DefaultReply), 12));
    }
    replier.Release();
}

TEST(VNIPCReplier, HandlerBuildsTheReply) {
    const std::string name = VNIPCTest::uniqueEndpoint("handler");
    ReversingReplier replier(name);
    replier.Init();
    Requester requester(name, Protocol::REQ);

    Message request(4, 41), reply(4, 0);
    request.Set("abcd", 4);
    requester.Request(&request, &reply);
    EXPECT_EQ(reply.getId(), 42);
    EXPECT_EQ(std::memcmp(reply.data(), "dcba", 4), 0);
    EXPECT_EQ(replier.handled, 1);
}

TEST(VNIPCReplier, ReleaseIsHarmlessWhenIdleAndAReleasedReplierServesAgain) {
    const std::string name = VNIPCTest::uniqueEndpoint("restart");
    ReversingReplier replier(name);
    replier.Release();  // never started
    replier.Init();
    replier.Init();  // already running: ignored
    replier.Release();
    replier.Release();  // twice

    replier.Init();
    Requester requester(name, Protocol::REQ);
    Message request(4, 1), reply(4, 0);
    request.Set("wxyz", 4);
    requester.Request(&request, &reply);
    EXPECT_EQ(std::memcmp(reply.data(), "zyxw", 4), 0);
}

TEST(VNIPCReplier, ThreadRecordsItsSchedulingStartAndEnd) {
    VNIPCTest::RecordCapture records({"Replier"});
    const std::string name = VNIPCTest::uniqueEndpoint("records");
    {
        Replier replier(name, Protocol::REP);
        replier.Init();
        rawRequest(name, "T:Ping:");
        replier.Release();
    }
    EXPECT_EQ(records.count("Replier::{RunReqRep}[70]: policy 0, Thread priority won't be changed"), 1)
        << records.all();
    EXPECT_EQ(records.count("[I]:", "Replier::{RunReqRep}[72] Scope Entry, threadID: "), 1) << records.all();
    EXPECT_EQ(records.count("{RunReqRep}[101]: Received message with size 7"), 1) << records.all();
    EXPECT_EQ(records.count("{RunReqRep}[108]: Sent reply with size 12"), 1) << records.all();
    EXPECT_EQ(records.count("{RunReqRep}[111]: rc = -1"), 1) << records.all();
}

TEST(VNIPCReplier, SubscribingReplierHandlesWithoutAnswering) {
    const std::string name = VNIPCTest::uniqueEndpoint("listener");
    MessageSocket publisher(VNIPC::Engine::NANOMSG, Protocol::PUB, name);
    ReversingReplier listener(name, Protocol::SUB);
    // A SUB replier subscribes to nothing by itself, so nothing reaches its
    // handler; its blocked receive must still end on Release.
    listener.Init();
    for (int i = 0; i < 5; ++i) publisher.Send("abcd", 4, 0);
    listener.Release();
    EXPECT_EQ(listener.handled, 0);
}

TEST(VNIPCReplier, ReplierThatCannotReceiveStopsOnRelease) {
    Replier publisher(VNIPCTest::uniqueEndpoint("cannot"), Protocol::PUB);
    publisher.Init();
    publisher.Release();
    SUCCEED();
}

}  // namespace
