// The receiving side of a text endpoint (a reply socket): the service on
// "VNDaemon" and the tray listener on "VNTray" receive each request with
// Recv and answer it with Send.
//
//     VNServiceMessenger messenger("VNDaemon");
//     char request[256];
//     int n = messenger.Recv(request, sizeof request, 0);   // blocks
//     if (n > 0) messenger.Send(messenger.LastMessageCut() ? "T:NACK:too long" : "T:ACK:", 0);
//
// Shutdown, from another thread, ends a blocked Recv.
#ifndef VNIPC_VNSERVICEMESSENGER_H
#define VNIPC_VNSERVICEMESSENGER_H

#include <cstddef>
#include <memory>
#include <string>

namespace VNIPC {
class MessageSocket;
}

class VNServiceMessenger {
public:
    explicit VNServiceMessenger(const char* name);
    // Shuts the socket down.
    ~VNServiceMessenger();

    VNServiceMessenger(const VNServiceMessenger&) = delete;
    VNServiceMessenger& operator=(const VNServiceMessenger&) = delete;

    // True while the endpoint is bound.
    bool IsConnected() const;
    // Why the last bind, receive or send failed (the socket's error text).
    std::string LastErrorText() const;
    // Receives one request; returns the byte count (never more than
    // `length`: a longer request is cut, logged and marked, see
    // LastMessageCut) or a negative value.
    int Recv(void* buffer, std::size_t length, int flags);
    // Whether the request of the last Recv was longer than its buffer.
    bool LastMessageCut() const;
    // Sends the text's bytes without a terminating zero; returns the count
    // or a negative value.
    int Send(const std::string& text, int flags);
    void Shutdown();

private:
    std::unique_ptr<VNIPC::MessageSocket> m_socket;
};

#endif
