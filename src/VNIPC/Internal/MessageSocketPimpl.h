// The engine behind a VNIPC::MessageSocket.
#ifndef VNIPC_INTERNAL_MESSAGESOCKETPIMPL_H
#define VNIPC_INTERNAL_MESSAGESOCKETPIMPL_H

#include <cstddef>
#include <memory>
#include <string>

#include "VNIPCTypes.h"
#include "VNLogger.h"

namespace VNIPC {

class MessageSocket;

class MessageSocketPimpl {
public:
    virtual ~MessageSocketPimpl() = default;

    virtual bool IsConnected() const = 0;
    virtual bool Subscribe(const char* prefix) = 0;
    virtual int Recv(void* buffer, std::size_t length, int flags) = 0;
    virtual std::string Recv() = 0;
    virtual int Send(const void* buffer, std::size_t length, int flags) = 0;
    virtual void Shutdown() = 0;
    virtual void Shutdown(bool close) = 0;

    virtual bool HasShutdown() const = 0;
    virtual int LastErrorNumber() const = 0;
    virtual std::string LastErrorText() const = 0;
    virtual std::string Address() const = 0;
};

// The engine object of `engine`, or null (with an error record) when the
// engine is not supported.
std::unique_ptr<MessageSocketPimpl> CreateMessageSocketPimpl(MessageSocket& owner, Engine engine, Protocol protocol,
                                                             const std::string& name);

// The logger of the message sockets ("MessageSocket"), shared by the engines.
VNPocoLogger* MessageSocketLogger();

}  // namespace VNIPC

#endif
