// The sending side of a text endpoint (a request socket).
//
//     VNServiceClientMessenger client("VNDaemon");
//     client.Send("T:Ping:", 0, 0);          // length 0: the whole C text
//     char reply[256];
//     int n = client.Recv(reply, sizeof reply, 0);
#ifndef VNIPC_VNSERVICECLIENTMESSENGER_H
#define VNIPC_VNSERVICECLIENTMESSENGER_H

#include <cstddef>
#include <memory>
#include <string>

namespace VNIPC {
class MessageSocket;
}

class VNServiceClientMessenger {
public:
    explicit VNServiceClientMessenger(const char* name);
    // Shuts the socket down.
    ~VNServiceClientMessenger();

    VNServiceClientMessenger(const VNServiceClientMessenger&) = delete;
    VNServiceClientMessenger& operator=(const VNServiceClientMessenger&) = delete;

    bool IsConnected() const;
    // Receives the reply (a longer one is cut); returns the byte count or a
    // negative value, also after the REQ time-out.
    int Recv(void* buffer, std::size_t length, int flags);
    // Receives the reply as text, whatever its length; empty after the REQ
    // time-out or an error.
    std::string Recv();
    // Sends `length` bytes of `data`; a length of 0 sends the zero-terminated
    // text `data` without its zero. Returns the count or a negative value.
    int Send(const void* data, std::size_t length, int flags);
    void Shutdown();

private:
    std::unique_ptr<VNIPC::MessageSocket> m_socket;
};

#endif
