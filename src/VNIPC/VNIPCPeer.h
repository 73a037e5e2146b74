// A replier on its own endpoint joined to a requester on another: each side
// of a pair of peers answers the other's requests and sends its own.
#ifndef VNIPC_VNIPCPEER_H
#define VNIPC_VNIPCPEER_H

#include <memory>
#include <string>

#include "VNIPCMessage.h"
#include "VNIPCTypes.h"

namespace VNIPC {

class PeerPimpl;

class Peer {
public:
    Peer(const std::string& ownName, const std::string& remoteName, Protocol requestProtocol, Protocol replyProtocol);
    // Calls Release. A derived class whose handler uses its own members
    // calls Release in its own destructor.
    virtual ~Peer();

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Start and stop the receiving thread of the own endpoint.
    void Init();
    void Release();

    // Sends a request to the remote endpoint and receives its reply (see
    // Requester::Request).
    void Request(const Message* request, Message* reply);
    // Sends nothing and returns -1.
    int Send(Message& message);
    // Does nothing.
    void Terminating();

    // Called on the receiving thread for each request of the remote side;
    // the base class leaves the default reply.
    virtual void RequestHandler(const Message* request, Message* reply);

private:
    std::unique_ptr<PeerPimpl> m_pimpl;
};

}  // namespace VNIPC

#endif
