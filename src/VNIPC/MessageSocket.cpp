/*
 * Forwards each socket operation to an engine object chosen once, when the socket is built. With
 * an unsupported engine that object stays null, so the pointer is tested before each call and a
 * fixed answer is given instead. The caller therefore learns of the bad engine from failing
 * operations and the error functions, not from an exception thrown here.
 */
#include "VNIPCMessageSocket.h"

#include <cerrno>
#include <cstring>

#include "Internal/MessageSocketPimpl.h"
#include "Internal/MessageSocketPimpl_NANOMSG.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace VNIPC {

namespace {
// What the operations of a socket without engine report.
constexpr int NoEngineError = EPROTONOSUPPORT;
}  // namespace

VNPocoLogger* MessageSocketLogger() { return VNLOG_FILE_LOGGER; }

// Runs while the owner is still being constructed, so an engine may keep the reference but must
// not call the owner's operations from its constructor.
std::unique_ptr<MessageSocketPimpl> CreateMessageSocketPimpl(MessageSocket& owner, Engine engine, Protocol protocol,
                                                             const std::string& name) {
    if (engine == Engine::NANOMSG)
        return std::unique_ptr<MessageSocketPimpl>(new MessageSocketPimpl_NANOMSG(owner, protocol, name));
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "CreateMessageSocketPimpl",
                                            "[419]: Unsupported engine %d", static_cast<int>(engine));
    return nullptr;
}

MessageSocket::MessageSocket(Engine engine, Protocol protocol, const std::string& name)
    : m_pimpl(CreateMessageSocketPimpl(*this, engine, protocol, name)) {}

MessageSocket::~MessageSocket() = default;

// A socket built with an unsupported engine has no engine object: it is
// never connected and every receive and send fails.

bool MessageSocket::IsConnected() const { return m_pimpl && m_pimpl->IsConnected(); }

bool MessageSocket::Subscribe(const char* prefix) { return m_pimpl && m_pimpl->Subscribe(prefix); }

int MessageSocket::Recv(void* buffer, std::size_t length, int flags) {
    return m_pimpl ? m_pimpl->Recv(buffer, length, flags) : -1;
}

// Without an engine the result is an empty string, which by itself does not tell a failure from an
// empty message; LastErrorNumber does.
std::string MessageSocket::Recv() { return m_pimpl ? m_pimpl->Recv() : std::string(); }

int MessageSocket::Send(const void* buffer, std::size_t length, int flags) {
    return m_pimpl ? m_pimpl->Send(buffer, length, flags) : -1;
}

// Goes through the overload below with close set, so the engine's own Shutdown without arguments
// is not called from here.
void MessageSocket::Shutdown() { Shutdown(true); }

void MessageSocket::Shutdown(bool close) {
    if (m_pimpl) m_pimpl->Shutdown(close);
}

// False without an engine, even after Shutdown was called, because no state is kept for such a
// socket.
bool MessageSocket::HasShutdown() const { return m_pimpl && m_pimpl->HasShutdown(); }

int MessageSocket::LastErrorNumber() const { return m_pimpl ? m_pimpl->LastErrorNumber() : NoEngineError; }

std::string MessageSocket::LastErrorText() const {
    return m_pimpl ? m_pimpl->LastErrorText() : std::string(std::strerror(NoEngineError));
}

std::string MessageSocket::Address() const { return m_pimpl ? m_pimpl->Address() : std::string(); }

}  // namespace VNIPC
