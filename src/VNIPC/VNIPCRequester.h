// The client end of a named endpoint: sends a request and waits for the
// reply (protocol REQ), or only sends (any other protocol).
//
//     VNIPC::Requester requester("VNDaemon", VNIPC::Protocol::REQ);
//     std::string reply;
//     requester.Request("T:Ping:", reply);   // empty when no reply came in time
//
// A requester is used by one thread at a time; a REQ requester alternates
// sending and receiving.
#ifndef VNIPC_VNIPCREQUESTER_H
#define VNIPC_VNIPCREQUESTER_H

#include <cstddef>
#include <memory>
#include <string>

#include "VNIPCMessage.h"
#include "VNIPCTypes.h"

namespace VNIPC {

class RequesterPimplAbstract;

class Requester {
public:
    Requester(const std::string& name, Protocol protocol);
    ~Requester();

    Requester(const Requester&) = delete;
    Requester& operator=(const Requester&) = delete;

    // Sends `length` bytes; returns the byte count or a negative value.
    int send(const void* data, std::size_t length, int flags);

    // Sends the text and replaces `reply` with the reply text: empty when
    // the request could not be sent (no trusted endpoint, see
    // VNIPCMessageSocket.h), when the reply failed or did not come within
    // the REQ time-out, and always empty for a sending-only requester.
    void Request(const std::string& request, std::string& reply);

    // Sends the message and receives the reply into `reply`, at most its
    // getRawDataSize() bytes: size the reply beforehand. A reply whose header
    // states another size than arrived (a cut one, too) is refused and
    // logged, leaving `reply` as it was. A failing send or receive is
    // recorded once per requester.
    void Request(const Message* request, Message* reply);

private:
    std::unique_ptr<RequesterPimplAbstract> m_pimpl;
};

}  // namespace VNIPC

#endif
