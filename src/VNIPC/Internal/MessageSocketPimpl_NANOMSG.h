// The nanomsg engine of the message sockets.
//
// A connecting socket (REQ, SUB, BUS_SUB) checks its endpoint file when it is
// built and around every exchange (see Internal/EndpointFile.h): a send to an
// endpoint that is missing or refused fails at once, a message that arrived
// from an endpoint that is refused or changed meanwhile is discarded, and a
// changed endpoint of a trusted owner is connected afresh. A binding socket
// (REP, PUB, BUS_PUB) replaces only a stale socket of its own user. A receive
// returns at most the buffer's length; a longer message is cut, logged and
// kept as the error EMSGSIZE beside the count.
//
// A REQ socket does not send a request twice: the engine's resend after a
// time is switched off, a request whose reply did not come is forgotten with
// its socket, and while a request waits, a lost connection is tried again
// once at once and then only after the request has given up (the engine
// resends a waiting request to whoever serves the endpoint next; a restarted
// service takes longer than that first try). A request goes out only over a
// live connection, made afresh when there is none.
#ifndef VNIPC_INTERNAL_MESSAGESOCKETPIMPL_NANOMSG_H
#define VNIPC_INTERNAL_MESSAGESOCKETPIMPL_NANOMSG_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Internal/EndpointFile.h"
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
    int createSocket();
    void setRequestOptions(int socket);
    bool isLinked() const;
    void forgetRequest();
    void connect();
    void bind();
    void secureEndpointFile();
    void recordEndpointFailure(int error, const std::string& reason = std::string());
    void recordFailure(int error);
    void recordReceiveFailure(int error, int shutdownLine, int errorLine);
    void recordSendFailure(int error);
    void refuseExchange(int error, const std::string& cause, const char* consequence = "");
    bool checkBeforeSend();
    bool checkBeforeReceive();
    bool checkAfterReceive();
    bool reconnect();
    template <class Receive>
    int receiveChecked(Receive receive, int shutdownLine, int errorLine);
    template <class Receive>
    int receiveOnce(Receive receive, int shutdownLine, int errorLine);
    bool isReceivingKind() const;

    [[maybe_unused]] MessageSocket& m_owner;
    Protocol m_protocol;
    std::string m_address;
    EndpointFile m_endpointFile;
    // Why the endpoint's path cannot be used (too long); empty when it can.
    const std::string m_pathRefusal;
    std::atomic<bool> m_shutdown{false};
    std::atomic<int> m_socket{-1};
    std::atomic<int> m_endpoint{-1};
    int m_lastError = 0;
    std::string m_lastErrorText;
    // The last refusal logged, until an exchange goes through.
    std::string m_loggedRefusal;
    // The nanomsg socket until it is released; Shutdown clears m_socket
    // without releasing a socket it does not close.
    int m_ownedSocket = -1;
    // Subscriptions, applied again to a fresh socket.
    std::vector<std::string> m_subscriptions;
    // Serialises the replacement of the socket with Shutdown, which another
    // thread may call while this one receives.
    std::mutex m_replaceMutex;
};

}  // namespace VNIPC

#endif
