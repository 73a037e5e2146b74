// A socket of one protocol on one named local endpoint.
//
//     VNIPC::MessageSocket socket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REQ, "VNDaemon");
//     socket.Send("T:Ping:", 7, 0);
//     std::string reply = socket.Recv();   // empty on failure or time-out
//
// The endpoint of name N is "ipc:///tmp/N.TXT" (see VNIPCEndpoint.h).
// Binding kinds create the endpoint file with mode 0660 and the access group
// of this system; a path taken by anything but a stale socket of their own
// user is left alone and the bind fails. Connecting kinds talk only to an
// endpoint socket owned by root, their own user or the service user (public
// setting "IPC.ServiceUser"): the file is checked when the socket is built
// and around every exchange, so a send to a missing or refused endpoint, or
// to a socket file that nobody listens on any more (left by a holder that
// died), fails at once and a message from one is discarded. Failures are recorded
// in the log and kept in the socket (LastErrorNumber, LastErrorText);
// nothing is thrown.
#ifndef VNIPC_VNIPCMESSAGESOCKET_H
#define VNIPC_VNIPCMESSAGESOCKET_H

#include <cstddef>
#include <memory>
#include <string>

#include "VNIPCTypes.h"

namespace VNIPC {

class MessageSocketPimpl;

class MessageSocket {
public:
    // Creates the socket and binds or connects it; returns after the
    // endpoint has had 200 ms to settle. A REQ socket's receives time out
    // after the conf setting "VNIPC.Timeouts.Socket_REQ" (ms, default 2000).
    MessageSocket(Engine engine, Protocol protocol, const std::string& name);
    // Shuts the endpoint down and releases the socket.
    ~MessageSocket();

    MessageSocket(const MessageSocket&) = delete;
    MessageSocket& operator=(const MessageSocket&) = delete;

    // True while bound or connected.
    bool IsConnected() const;
    // Subscribes a SUB socket to messages that begin with `prefix`.
    bool Subscribe(const char* prefix);

    // Receives one message into `buffer`; returns the byte count, never more
    // than `length`, or a negative value. A longer message is cut: it is
    // logged and LastErrorNumber() is then EMSGSIZE beside the count.
    // `flags` are the engine's flags.
    int Recv(void* buffer, std::size_t length, int flags);
    // Receives the whole next message as text, blocking; empty on failure.
    std::string Recv();
    // Sends `length` bytes; returns the byte count or a negative value.
    int Send(const void* buffer, std::size_t length, int flags);

    // Shutdown(true).
    void Shutdown();
    // Shuts the endpoint down; REP, SUB and BUS_SUB sockets are also closed
    // when `close` is true, which makes a receive blocked in another thread
    // return (its failure then reads "ShutdownRequest").
    void Shutdown(bool close);
    bool HasShutdown() const;

    // The error number and text of the last failed operation (0 and empty
    // when the last operation succeeded).
    int LastErrorNumber() const;
    std::string LastErrorText() const;
    // "ipc:///tmp/<name>.TXT"; empty when the engine is not supported.
    std::string Address() const;

private:
    std::unique_ptr<MessageSocketPimpl> m_pimpl;
};

}  // namespace VNIPC

#endif
