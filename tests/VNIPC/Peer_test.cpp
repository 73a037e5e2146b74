/*
 * Tests a pair of peers over two endpoints: each serves its own name on a REP side and asks the
 * other's on a REQ side, so the id in a reply shows which peer answered.
 */
#include <gtest/gtest.h>

#include <string>

#include "IpcTestSupport.h"
#include "VNIPCPeer.h"

namespace Peer_test {

using VNIPC::Message;
using VNIPC::Peer;
using VNIPC::Protocol;

namespace {

// Answers every request with its own mark as id.
class MarkingPeer : public Peer {
public:
    MarkingPeer(const std::string& own, const std::string& remote, uint16_t mark)
        : Peer(own, remote, Protocol::REQ, Protocol::REP), m_mark(mark) {
        // Runs after the initialisers, so the mark is set before a first request can arrive.
        Init();
    }
    // Serving must end before this part of the object is gone, because requests are answered
    // through the overridden handler.
    ~MarkingPeer() override { Release(); }

    void RequestHandler(const Message*, Message* reply) override { *reply = Message(0, m_mark); }

private:
    uint16_t m_mark;
};

TEST(VNIPCPeer, TwoPeersAnswerEachOther) {
    const std::string a = VNIPCTest::uniqueEndpoint("peerA");
    const std::string b = VNIPCTest::uniqueEndpoint("peerB");
    MarkingPeer first(a, b, 1);
    MarkingPeer second(b, a, 2);

    Message request(0, 0), reply(8, 0);
    first.Request(&request, &reply);
    // first asks endpoint b, which second serves, so mark 2 comes back.
    EXPECT_EQ(reply.getId(), 2);
    second.Request(&request, &reply);
    EXPECT_EQ(reply.getId(), 1);

    EXPECT_EQ(first.Send(request), -1);
    first.Terminating();
}

TEST(VNIPCPeer, PeerWithoutHandlerGivesTheDefaultReply) {
    const std::string a = VNIPCTest::uniqueEndpoint("plainA");
    const std::string b = VNIPCTest::uniqueEndpoint("plainB");
    Peer plain(a, b, Protocol::REQ, Protocol::REP);
    plain.Init();
    MarkingPeer asking(b, a, 9);

    Message request(0, 0), reply(8, 0);
    asking.Request(&request, &reply);
    EXPECT_EQ(reply.getId(), 0xFFFF);
    EXPECT_EQ(reply.size(), 8u);
}

}  // namespace
}  // namespace Peer_test
