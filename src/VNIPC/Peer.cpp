/*
 * Joins a replier, which passes incoming requests to the peer's RequestHandler, with a requester
 * that sends the peer's own requests. Init and Release act on the replier alone.
 */
#include "VNIPCPeer.h"

#include "Internal/PeerReplier.h"
#include "VNIPCRequester.h"

namespace VNIPC {

class PeerPimpl {
public:
    // The protocols cross over: ownName goes with replyProtocol, remoteName with requestProtocol.
    PeerPimpl(Peer& owner, const std::string& ownName, const std::string& remoteName, Protocol requestProtocol,
              Protocol replyProtocol)
        : m_owner(owner), m_replier(owner, ownName, replyProtocol), m_requester(remoteName, requestProtocol) {}

    Peer& m_owner;
    PeerReplier m_replier;
    Requester m_requester;
};

Peer::Peer(const std::string& ownName, const std::string& remoteName, Protocol requestProtocol, Protocol replyProtocol)
    : m_pimpl(new PeerPimpl(*this, ownName, remoteName, requestProtocol, replyProtocol)) {}

Peer::~Peer() { Release(); }

void Peer::Init() { m_pimpl->m_replier.Init(); }

void Peer::Release() { m_pimpl->m_replier.Release(); }

void Peer::Request(const Message* request, Message* reply) { m_pimpl->m_requester.Request(request, reply); }

// Sends nothing and reports failure; outgoing messages go through Request.
int Peer::Send(Message&) { return -1; }

void Peer::Terminating() {}

// Leaves the reply as it was passed in.
void Peer::RequestHandler(const Message*, Message*) {}

}  // namespace VNIPC
