// The nanomsg engine of the message sockets.
#ifndef VNIPC_INTERNAL_MESSAGESOCKETPIMPL_NANOMSG_H
#define VNIPC_INTERNAL_MESSAGESOCKETPIMPL_NANOMSG_H

#include <atomic>
#include <string>

#include "Internal/MessageSocketPimpl.h"

namespace VNIPC {

class MessageSocketPimpl_NANOMSG : public MessageSocketPimpl {
public:
    MessageSocketPimpl_NANOMSG(MessageSocket& owner, Protocol protocol, const std::string& name);
    // Shuts the socket down (without the close of Shutdown(true)) and then
    // releases it, whatever its protocol.
    ~MessageSocketPimpl_NANOMSG() override;

    bool IsConnected() const override;
    bool Subscribe(const char* prefix) override;
    int Recv(void* buffer, std::size_t length, int flags) override;
    std::string Recv() override;
    int Send(const void* buffer, std::size_t length, int flags) override;
    void Shutdown() override;
    void Shutdown(bool close) override;

    bool HasShutdown() const override;
    int LastErrorNumber() const override;
    std::string LastErrorText() const override;
    std::string Address() const override;

    // Nothing to do on this platform: the endpoint file gets its rights
    // when it is bound.
    bool SetSocketSecurityAttributes() { return true; }

private:
    void open();
    void setRequestTimeout();
    void connect();
    void bind();
    void secureEndpointFile();
    void recordEndpointFailure(int error);
    void recordFailure(int error);
    void recordReceiveFailure(const char* shutdownFormat, const char* errorFormat);
    bool isReceivingKind() const;

    MessageSocket& m_owner;
    Protocol m_protocol;
    std::string m_address;
    std::atomic<bool> m_shutdown{false};
    std::atomic<int> m_socket{-1};
    std::atomic<int> m_endpoint{-1};
    int m_lastError = 0;
    std::string m_lastErrorText;
    // The nanomsg socket until it is released; Shutdown clears m_socket
    // without releasing a socket it does not close.
    int m_ownedSocket = -1;
};

}  // namespace VNIPC

#endif
