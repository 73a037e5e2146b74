/*
 * Tests the replier from both ends of an endpoint: a request from a Requester or a bare
 * MessageSocket reaches the replier's own thread, which hands a well-formed message to
 * RequestHandler and sends back what the handler left in the reply. Two handlers serve as probes,
 * one reversing the payload and one echoing it, and count their calls for the test to read. The
 * later tests cover the thread's life between Init and Release, partly through the records it
 * logs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "../VNLogger/VNLogCapture.h"
#include "IpcTestSupport.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCReplier.h"
#include "VNIPCRequester.h"

namespace Replier_test {

using VNIPC::Message;
using VNIPC::MessageSocket;
using VNIPC::Protocol;
using VNIPC::Replier;
using VNIPC::Requester;

namespace {

// A whole reply as it travels: payload size 8 and id 0xFFFF, two bytes each with the low byte
// first, then eight zero payload bytes.
const uint8_t DefaultReply[12] = {8, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

// Answers with the request's id + 1 and its first four payload bytes reversed.
class ReversingReplier : public Replier {
public:
    explicit ReversingReplier(const std::string& name, Protocol protocol = Protocol::REP) : Replier(name, protocol) {}
    // Stops the thread while the override and the counter still exist; in the base destructor both
    // would already be gone.
    ~ReversingReplier() override { Release(); }

    // Expects at least four payload bytes. Id 41 with "abcd" gives id 42 with "dcba".
    void RequestHandler(const Message* request, Message* reply) override {
        ++handled;
        *reply = Message(4, static_cast<uint16_t>(request->getId() + 1));
        const uint8_t* in = request->data();
        const uint8_t out[4] = {in[3], in[2], in[1], in[0]};
        reply->Set(out, sizeof out);
    }

    // Atomic because the replier's thread counts while the test's thread reads.
    std::atomic<int> handled{0};
};

// Sends the bytes as they are, without the header a Message puts before its payload, and returns
// the reply with its header, so a test can compare whole messages.
std::string rawRequest(const std::string& name, const std::string& request) {
    MessageSocket client(VNIPC::Engine::NANOMSG, Protocol::REQ, name);
    client.Send(request.data(), request.size(), 0);
    return client.Recv();
}

TEST(VNIPCReplier, ReplierWithoutHandlerAnswersTheDefaultTwelveBytes) {
    const std::string name = VNIPCTest::uniqueEndpoint("default");
    Replier replier(name, Protocol::REP);
    replier.Init();
    // Neither text is a well-formed message: read as a header, "T:" would state 14932 payload
    // bytes where only three follow the four header bytes, and "x" is shorter than a header.
    for (const char* request : {"T:Ping:", "x"}) {
        SCOPED_TRACE(request);
        // The length 12 is given because the reply contains zero bytes, at which a C string would
        // end.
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
    // The handler counts before its reply is sent, so the count is settled once Request has
    // returned.
    EXPECT_EQ(replier.handled, 1);
}

// Answers with the request's own payload and keeps what the handler saw:
// the stated size and whether any byte behind the payload was not zero.
class EchoReplier : public Replier {
public:
    explicit EchoReplier(const std::string& name) : Replier(name, Protocol::REP) {}
    ~EchoReplier() override { Release(); }

    void RequestHandler(const Message* request, Message* reply) override {
        const uint8_t* data = request->data();
        bool residue = false;
        // Walks from the end of the stated payload to the end of the message's capacity; for a
        // 10-byte request it starts at byte 10.
        for (std::size_t i = request->size(); i < request->getRawMaxSize() - request->getHeaderSize(); ++i)
            residue = residue || data[i] != 0;
        // Once true it stays true, so one check at the end covers the earlier requests too.
        sawResidue = sawResidue || residue;
        ++handled;
        *reply = Message(request->size(), request->getId());
        reply->Set(data, request->size());
    }

    std::atomic<int> handled{0};
    std::atomic<bool> sawResidue{false};
};

// Each request reaches the handler with exactly its own bytes: nothing of a
// longer request before it, from another client.
TEST(VNIPCReplier, ShortRequestAfterALongOneIsHandledWithItsOwnBytes) {
    const std::string name = VNIPCTest::uniqueEndpoint("stale");
    EchoReplier replier(name);
    replier.Init();

    Requester clientA(name, Protocol::REQ);
    // 60000 still fits the two-byte size field, and it would leave 59990 foreign bytes behind a
    // following 10-byte payload if they were not cleared.
    Message secret(60000, 1);
    std::string secretText(60000, 'S');
    // The mark is 18 characters long and replaces as many, so the text keeps its 60000 bytes.
    secretText.replace(0, 18, "SECRET-of-client-A");
    secret.Set(secretText.data(), secretText.size());
    Message echoed(60000, 0);
    clientA.Request(&secret, &echoed);
    // Without the long request having gone through, the short one below would prove nothing.
    ASSERT_EQ(echoed.size(), 60000u);

    Requester clientB(name, Protocol::REQ);
    Message shortRequest(10, 2);
    shortRequest.Set("0123456789", 10);
    // Has room for 64 bytes, so the size 10 checked below can only come from the reply itself.
    Message reply(64, 0);
    clientB.Request(&shortRequest, &reply);
    EXPECT_EQ(reply.getId(), 2);
    EXPECT_EQ(reply.size(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data()), 10), "0123456789");
    EXPECT_EQ(replier.handled, 2);
    EXPECT_FALSE(replier.sawResidue) << "the handler saw bytes of an earlier request";
}

// A message whose header states another size than arrived is refused: not
// handled, answered with the default reply; the replier serves on.
TEST(VNIPCReplier, HeaderThatDisagreesWithTheBytesIsRefused) {
    VNIPCTest::RecordCapture records;
    const std::string name = VNIPCTest::uniqueEndpoint("header");
    EchoReplier replier(name);
    replier.Init();

    // Size and id take two bytes each, low byte first: this one states 100 payload bytes and
    // carries 2, the next states 1 and carries 3.
    const uint8_t statesMore[] = {100, 0, 1, 0, 'a', 'b'};
    const uint8_t statesLess[] = {1, 0, 1, 0, 'a', 'b', 'c'};
    const std::string malformed[] = {std::string("x"), std::string(reinterpret_cast<const char*>(statesMore), 6),
                                     std::string(reinterpret_cast<const char*>(statesLess), 7)};
    for (const std::string& bytes : malformed) {
        MessageSocket client(VNIPC::Engine::NANOMSG, Protocol::REQ, name);
        // A bare socket sends the false header unchanged.
        ASSERT_EQ(client.Send(bytes.data(), bytes.size(), 0), static_cast<int>(bytes.size()));
        EXPECT_EQ(client.Recv(), std::string(reinterpret_cast<const char*>(DefaultReply), 12));
        // A well-formed request after each malformed one shows that the replier still serves;
        // these three make up the handled count checked at the end.
        Requester follower(name, Protocol::REQ);
        Message request(2, 9), reply(8, 0);
        request.Set("ok", 2);
        follower.Request(&request, &reply);
        EXPECT_EQ(reply.getId(), 9);
        EXPECT_EQ(reply.size(), 2u);
    }
    EXPECT_EQ(replier.handled, 3) << "only the well-formed requests were handled";
    // One byte is too short to hold a header, and the record then gives the stated size as 0.
    EXPECT_EQ(records.count("[E]:", "Refused a message of 1 bytes: its header states 0 payload bytes"), 1)
        << records.all();
    EXPECT_EQ(records.count("[E]:", "Refused a message of 6 bytes: its header states 100 payload bytes"), 1)
        << records.all();
    EXPECT_EQ(records.count("[E]:", "Refused a message of 7 bytes: its header states 1 payload bytes"), 1)
        << records.all();
}

TEST(VNIPCReplier, ReleaseIsHarmlessWhenIdleAndAReleasedReplierServesAgain) {
    const std::string name = VNIPCTest::uniqueEndpoint("restart");
    ReversingReplier replier(name);
    replier.Release();  // never started
    replier.Init();
    replier.Init();  // already running: ignored
    replier.Release();
    replier.Release();  // twice

    // Only an answered request proves that the replier runs again after the repeated releases.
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
        // Ends the blocked receive, which yields the closing rc = -1 record, and must come before
        // the counts are checked.
        replier.Release();
    }
    // The bracketed numbers are part of the text searched for, so these checks must change
    // together with the replier's records.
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
    Poco::Logger& logger = Poco::Logger::get("Replier");
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    // Holding the pointer keeps the old channel alive while the logger uses the capture.
    const Poco::Channel::Ptr previous = logger.getChannel();
    const int level = logger.getLevel();
    logger.setChannel(capture);
    // The lowest priority lets the records of every level through to the capture.
    logger.setLevel(Poco::Message::PRIO_TRACE);
    ReversingReplier publisher(VNIPCTest::uniqueEndpoint("cannot"), Protocol::PUB);
    // Its receiving thread starts, fails to receive and stops on each release;
    // the replier starts again after a release.
    for (int run = 0; run < 2; ++run) {
        publisher.Init();
        publisher.Release();
    }
    // Loggers are shared by name across the process, so channel and level are put back before the
    // checks. Both runs have been released by then, so their records are already captured.
    logger.setChannel(previous);
    logger.setLevel(level);
    int stops = 0;
    std::string records;
    for (const std::string& text : capture->texts()) {
        // The comparison adds 1 for a matching record and 0 otherwise; two runs that each stop
        // once give 2.
        stops += text.find("[157]: rc = ") != std::string::npos;
        records += text + "\n";
    }
    EXPECT_EQ(stops, 2) << "the replier's records:\n" << records;
    EXPECT_EQ(publisher.handled, 0);
}

}  // namespace
}  // namespace Replier_test
