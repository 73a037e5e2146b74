// The two kinds of requester: one that waits for the reply (REQ) and one
// that only sends (any other protocol).
#ifndef VNIPC_INTERNAL_REQUESTERPIMPL_H
#define VNIPC_INTERNAL_REQUESTERPIMPL_H

#include <cstddef>
#include <string>

#include "VNIPCMessageSocket.h"

namespace VNIPC {

// Lets a caller send and then ask for a reply in the same way for either kind; the subclass
// decides whether asking reads the socket or returns at once. The virtual destructor lets a
// subclass and the socket it holds be destroyed through a pointer to this base.
class RequesterPimplAbstract {
public:
    virtual ~RequesterPimplAbstract() = default;
    virtual std::string Recv() = 0;
    virtual int Recv(void* buffer, std::size_t length, int flags) = 0;
    virtual int Send(const void* buffer, std::size_t length, int flags) = 0;
};

class RequesterWaitAckPimpl : public RequesterPimplAbstract {
public:
    explicit RequesterWaitAckPimpl(const std::string& name) : m_socket(Engine::NANOMSG, Protocol::REQ, name) {}

    std::string Recv() override { return m_socket.Recv(); }
    int Recv(void* buffer, std::size_t length, int flags) override { return m_socket.Recv(buffer, length, flags); }
    int Send(const void* buffer, std::size_t length, int flags) override {
        return m_socket.Send(buffer, length, flags);
    }

private:
    MessageSocket m_socket;
};

class RequesterNoAckPimpl : public RequesterPimplAbstract {
public:
    RequesterNoAckPimpl(const std::string& name, Protocol protocol) : m_socket(Engine::NANOMSG, protocol, name) {}

    std::string Recv() override { return std::string(); }
    // Returns 0 rather than the -1 of a failed receive, since no reply is expected here. The
    // buffer is left untouched, so its contents mean nothing after the call.
    int Recv(void*, std::size_t, int) override { return 0; }
    int Send(const void* buffer, std::size_t length, int flags) override {
        return m_socket.Send(buffer, length, flags);
    }

private:
    MessageSocket m_socket;
};

}  // namespace VNIPC

#endif
