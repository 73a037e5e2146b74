// The replier of a VNIPC::Peer: forwards each request to the peer.
#ifndef VNIPC_INTERNAL_PEERREPLIER_H
#define VNIPC_INTERNAL_PEERREPLIER_H

#include <string>

#include "VNIPCPeer.h"
#include "VNIPCReplier.h"

namespace VNIPC {

class PeerReplier : public Replier {
public:
    PeerReplier(Peer& peer, const std::string& name, Protocol protocol) : Replier(name, protocol), m_peer(peer) {}
    ~PeerReplier() override { Release(); }

    void RequestHandler(const Message* request, Message* reply) override { m_peer.RequestHandler(request, reply); }

private:
    Peer& m_peer;
};

}  // namespace VNIPC

#endif
