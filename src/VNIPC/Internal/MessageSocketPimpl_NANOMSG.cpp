#include "Internal/MessageSocketPimpl_NANOMSG.h"

#include <nanomsg/bus.h>
#include <nanomsg/nn.h>
#include <nanomsg/pubsub.h>
#include <nanomsg/reqrep.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "VNIPCEndpoint.h"
#include "VNSecureIpcAccess.h"
#include "VNSettings.h"

// The records of this engine go through the "MessageSocket" logger.
#undef VNLOG_FILE_LOGGER
#define VNLOG_FILE_LOGGER MessageSocketLogger()

namespace VNIPC {

namespace {

constexpr const char* RequestTimeoutKey = "VNIPC.Timeouts.Socket_REQ";
constexpr uint32_t DefaultRequestTimeoutMs = 2000;
// Time a freshly bound or connected endpoint is given to settle.
constexpr std::chrono::milliseconds SettleTime(200);
constexpr const char* ShutdownRequestText = "ShutdownRequest";
constexpr const char* EndpointScheme = "ipc://";

// The receive time-out of every REQ socket, read once per process.
int RequestTimeoutMs() {
    static std::once_flag once;
    static uint32_t timeout = DefaultRequestTimeoutMs;
    std::call_once(once, [] {
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, RequestTimeoutKey, timeout,
                                  DefaultRequestTimeoutMs, true, nullptr);
    });
    return static_cast<int>(timeout);
}

int SocketTypeOf(Protocol protocol) {
    switch (protocol) {
    case Protocol::REQ: return NN_REQ;
    case Protocol::REP: return NN_REP;
    case Protocol::PUB: return NN_PUB;
    case Protocol::SUB: return NN_SUB;
    case Protocol::BUS_PUB:
    case Protocol::BUS_SUB: return NN_BUS;
    }
    return -1;  // no such socket type: creation fails
}

bool IsConnectingKind(Protocol protocol) {
    return protocol == Protocol::REQ || protocol == Protocol::SUB || protocol == Protocol::BUS_SUB;
}

// The endpoint file of an address: the address without "ipc://".
std::string EndpointFileOf(const std::string& address) {
    return address.compare(0, std::strlen(EndpointScheme), EndpointScheme) == 0
               ? address.substr(std::strlen(EndpointScheme))
               : address;
}

// Clients only join an endpoint file that is a socket: an existing file of
// any other kind (a symlink planted in /tmp, say) is refused. A missing file
// is joined, since the engine connects once its owner binds it.
bool IsJoinableEndpointFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISSOCK(info.st_mode);
}

}  // namespace

MessageSocketPimpl_NANOMSG::MessageSocketPimpl_NANOMSG(MessageSocket& owner, Protocol protocol, const std::string& name)
    : m_owner(owner), m_protocol(protocol) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[144]", "MessageSocketPimpl_NANOMSG",
                                     Poco::Message::PRIO_DEBUG, "Channel '%s', Protocol '%s'", name.c_str(),
                                     ProtocolName(protocol));
    m_address = EndpointAddress(name);
    open();
    std::this_thread::sleep_for(SettleTime);  // resumes after signals
}

MessageSocketPimpl_NANOMSG::~MessageSocketPimpl_NANOMSG() {
    Shutdown(false);
    // Sockets that Shutdown only shuts down (and sockets whose bind or
    // connect failed) are released here, so that none outlives its object.
    if (m_ownedSocket >= 0) ::nn_close(m_ownedSocket);
}

void MessageSocketPimpl_NANOMSG::open() {
    m_ownedSocket = ::nn_socket(AF_SP, SocketTypeOf(m_protocol));
    m_socket = m_ownedSocket;
    if (m_protocol == Protocol::REQ) setRequestTimeout();
    if (IsConnectingKind(m_protocol))
        connect();
    else
        bind();
}

void MessageSocketPimpl_NANOMSG::setRequestTimeout() {
    const int timeout = RequestTimeoutMs();
    if (::nn_setsockopt(m_socket, NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout) < 0) {
        const int error = ::nn_errno();
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                                "[203]: Couldn't setsockop (REQ)t NN_RCVTIMEO, 'errno' %d: %s", error,
                                                ::nn_strerror(error));
    }
}

void MessageSocketPimpl_NANOMSG::connect() {
    const std::string path = EndpointFileOf(m_address);
    if (!IsJoinableEndpointFile(path)) {
        recordFailure(ENOTSOCK);
        VNLOG(Poco::Message::PRIO_ERROR, "Refused to connect to '%s': the endpoint file is not a socket", path.c_str());
        return;
    }
    m_endpoint = ::nn_connect(m_socket, m_address.c_str());
    if (m_endpoint < 0) recordEndpointFailure(::nn_errno());
}

void MessageSocketPimpl_NANOMSG::bind() {
    // Binding never follows a symlink: the engine refuses an endpoint file
    // that is in use and replaces a stale one with a fresh socket file.
    m_endpoint = ::nn_bind(m_socket, m_address.c_str());
    if (m_endpoint < 0) {
        recordEndpointFailure(::nn_errno());
        return;
    }
    secureEndpointFile();
}

// The endpoint file gets mode 0660 and the access group of this system, so
// that processes of the group's other users can connect and nobody else can.
void MessageSocketPimpl_NANOMSG::secureEndpointFile() {
    const std::string path = EndpointFileOf(m_address);
    if (!VORN::SecureIpcAccess::Apply(path)) {
        const int error = errno;
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                                "[186]: Couldn't chmod(\"%s\"), 'errno' %d: %s", path.c_str(), error,
                                                std::strerror(error));
        return;
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                                  "[190]: Chmod(\"%s\") succeeded", path.c_str());
}

void MessageSocketPimpl_NANOMSG::recordEndpointFailure(int error) {
    recordFailure(error);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                            "[230]: Couldn't bind/connect socket, 'errno' %d: %s", error,
                                            m_lastErrorText.c_str());
}

void MessageSocketPimpl_NANOMSG::recordFailure(int error) {
    m_lastError = error;
    m_lastErrorText = ::nn_strerror(error);
}

bool MessageSocketPimpl_NANOMSG::IsConnected() const { return m_endpoint >= 0; }

bool MessageSocketPimpl_NANOMSG::Subscribe(const char* prefix) {
    if (prefix == nullptr) return false;
    return ::nn_setsockopt(m_socket, NN_SUB, NN_SUB_SUBSCRIBE, prefix, std::strlen(prefix)) >= 0;
}

void MessageSocketPimpl_NANOMSG::recordReceiveFailure(const char* shutdownFormat, const char* errorFormat) {
    if (m_shutdown) {
        m_lastErrorText = ShutdownRequestText;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Recv", shutdownFormat, m_address.c_str(),
                                                m_lastErrorText.c_str());
        return;
    }
    recordFailure(::nn_errno());
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Recv", errorFormat, m_address.c_str(), m_lastError,
                                            m_lastErrorText.c_str());
}

int MessageSocketPimpl_NANOMSG::Recv(void* buffer, std::size_t length, int flags) {
    m_lastError = 0;
    m_lastErrorText.clear();
    const int received = ::nn_recv(m_socket, buffer, length, flags);
    if (received < 0)
        recordReceiveFailure("[356]: '%s':nn_recv() => %s", "[362]: '%s':nn_recv() => nn_errno(): %d (%s)");
    return received;
}

std::string MessageSocketPimpl_NANOMSG::Recv() {
    m_lastError = 0;
    m_lastErrorText.clear();
    void* message = nullptr;
    const int received = ::nn_recv(m_socket, &message, NN_MSG, 0);
    if (received < 0) {
        recordReceiveFailure("[378]: '%s':nn_recv() => %s", "[384]: '%s':nn_recv() => nn_errno(): %d (%s)");
        return std::string();
    }
    std::string text(static_cast<const char*>(message), static_cast<std::size_t>(received));
    ::nn_freemsg(message);
    return text;
}

int MessageSocketPimpl_NANOMSG::Send(const void* buffer, std::size_t length, int flags) {
    m_lastError = 0;
    m_lastErrorText.clear();
    const int sent = ::nn_send(m_socket, buffer, length, flags);
    if (sent < 0) {
        recordFailure(::nn_errno());
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Send",
                                                "[401]: '%s':nn_send() => nn_errno(): %d (%s)", m_address.c_str(),
                                                m_lastError, m_lastErrorText.c_str());
    }
    return sent;
}

void MessageSocketPimpl_NANOMSG::Shutdown() { Shutdown(true); }

bool MessageSocketPimpl_NANOMSG::isReceivingKind() const {
    return m_protocol == Protocol::REP || m_protocol == Protocol::SUB || m_protocol == Protocol::BUS_SUB;
}

void MessageSocketPimpl_NANOMSG::Shutdown(bool close) {
    const int socket = m_socket;
    const int endpoint = m_endpoint;
    if (socket < 0 || endpoint < 0) return;
    m_shutdown = true;
    ::nn_shutdown(socket, endpoint);
    if (close && isReceivingKind()) {
        // Closing makes a receive blocked in another thread return.
        ::nn_close(socket);
        m_ownedSocket = -1;
    }
    m_socket = -1;
    m_endpoint = -1;
}

bool MessageSocketPimpl_NANOMSG::HasShutdown() const { return m_shutdown; }

int MessageSocketPimpl_NANOMSG::LastErrorNumber() const { return m_lastError; }

std::string MessageSocketPimpl_NANOMSG::LastErrorText() const { return m_lastErrorText; }

std::string MessageSocketPimpl_NANOMSG::Address() const { return m_address; }

}  // namespace VNIPC
