#include "Internal/MessageSocketPimpl_NANOMSG.h"

#include <nanomsg/bus.h>
#include <nanomsg/nn.h>
#include <nanomsg/pubsub.h>
#include <nanomsg/reqrep.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "Internal/EndpointFile.h"
#include "VNIPCEndpoint.h"
#include "VNSecureIpcAccess.h"
#include "VNSettings.h"

// The records of this engine go through the "MessageSocket" logger; the
// usual meaning comes back at the end of the file.
#pragma push_macro("VNLOG_FILE_LOGGER")
#undef VNLOG_FILE_LOGGER
#define VNLOG_FILE_LOGGER MessageSocketLogger()

namespace VNIPC {

namespace {

constexpr const char* RequestTimeoutKey = "VNIPC.Timeouts.Socket_REQ";
constexpr uint32_t DefaultRequestTimeoutMs = 2000;
// A REQ socket reconnects by itself only after a request has long given up.
constexpr int ReconnectAfterRequestMs = 1000;
// Time a freshly bound or connected endpoint is given to settle.
constexpr std::chrono::milliseconds SettleTime(200);
constexpr const char* ShutdownRequestText = "ShutdownRequest";
constexpr const char* IpcScheme = "ipc://";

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
    return address.compare(0, std::strlen(IpcScheme), IpcScheme) == 0 ? address.substr(std::strlen(IpcScheme))
                                                                      : address;
}

}  // namespace

MessageSocketPimpl_NANOMSG::MessageSocketPimpl_NANOMSG(MessageSocket& owner, Protocol protocol, const std::string& name)
    : m_owner(owner),
      m_protocol(protocol),
      m_address(EndpointAddress(name)),
      m_endpointFile(EndpointFileOf(m_address)),
      m_pathRefusal(EndpointPathRefusal(name)) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[144]", "MessageSocketPimpl_NANOMSG",
                                     Poco::Message::PRIO_DEBUG, "Channel '%s', Protocol '%s'", name.c_str(),
                                     ProtocolName(protocol));
    open();
    std::this_thread::sleep_for(SettleTime);  // resumes after signals
}

MessageSocketPimpl_NANOMSG::~MessageSocketPimpl_NANOMSG() {
    Shutdown(false);
    // Sockets that Shutdown only shuts down (and sockets whose bind or
    // connect failed) are released here, so that none outlives its object.
    if (m_ownedSocket >= 0) ::nn_close(m_ownedSocket);
}

// A path too long for a socket's address is never given to the engine,
// which would end the process on it: the socket stays unconnected.
void MessageSocketPimpl_NANOMSG::open() {
    m_ownedSocket = createSocket();
    m_socket = m_ownedSocket;
    if (!m_pathRefusal.empty()) {
        recordEndpointFailure(ENAMETOOLONG, m_pathRefusal);
        return;
    }
    if (IsConnectingKind(m_protocol))
        connect();
    else
        bind();
}

int MessageSocketPimpl_NANOMSG::createSocket() {
    const int socket = ::nn_socket(AF_SP, SocketTypeOf(m_protocol));
    if (socket >= 0 && m_protocol == Protocol::REQ) setRequestOptions(socket);
    return socket;
}

// The receive time-out, and no resend: the engine would send a request again
// after its resend interval, and to the next peer when the one that had it
// goes away (a restarted service would carry it out twice). The interval is
// made endless, and after its first attempt (at once, when the peer has only
// just gone) the reconnection that brings the next peer waits until the
// request has given up and its socket is replaced.
void MessageSocketPimpl_NANOMSG::setRequestOptions(int socket) {
    const int timeout = RequestTimeoutMs();
    if (::nn_setsockopt(socket, NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout) < 0) {
        const int error = ::nn_errno();
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                                "[203]: Couldn't setsockop (REQ)t NN_RCVTIMEO, 'errno' %d: %s", error,
                                                ::nn_strerror(error));
    }
    const int never = INT_MAX;
    const int reconnect = timeout < 0 || timeout > INT_MAX - ReconnectAfterRequestMs ? INT_MAX
                                                                                      : timeout + ReconnectAfterRequestMs;
    if (::nn_setsockopt(socket, NN_REQ, NN_REQ_RESEND_IVL, &never, sizeof never) < 0 ||
        ::nn_setsockopt(socket, NN_SOL_SOCKET, NN_RECONNECT_IVL, &reconnect, sizeof reconnect) < 0) {
        const int error = ::nn_errno();
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                                "Couldn't set the resend options of a REQ socket, 'errno' %d: %s",
                                                error, ::nn_strerror(error));
    }
}

// Whether the socket has a live connection to its peer.
bool MessageSocketPimpl_NANOMSG::isLinked() const {
    return m_endpoint >= 0 && ::nn_get_statistic(m_socket, NN_STAT_CURRENT_CONNECTIONS) > 0;
}

// A REQ socket keeps a request whose reply did not come and would send it to
// the next peer: a fresh socket, which holds no request, takes its place.
void MessageSocketPimpl_NANOMSG::forgetRequest() {
    std::lock_guard<std::mutex> guard(m_replaceMutex);
    if (m_shutdown || !m_pathRefusal.empty()) return;
    const int fresh = createSocket();
    if (fresh < 0) return;
    const int endpoint = ::nn_connect(fresh, m_address.c_str());
    const int old = m_ownedSocket;
    m_ownedSocket = fresh;
    m_socket = fresh;
    m_endpoint = endpoint;
    if (old >= 0) ::nn_close(old);
}

// A client joins only an endpoint socket of a trusted owner. A missing one
// is joined too, since the engine connects once its owner binds it: every
// exchange checks the endpoint file again before it goes through.
void MessageSocketPimpl_NANOMSG::connect() {
    const EndpointFile::Verdict verdict = m_endpointFile.Adopt();
    if (verdict.state == EndpointFile::State::Refused) {
        recordEndpointFailure(verdict.error, verdict.reason);
        return;
    }
    m_endpoint = ::nn_connect(m_socket, m_address.c_str());
    if (m_endpoint < 0) recordEndpointFailure(::nn_errno());
}

// Binding never follows a symlink nor replaces another user's file: only a
// stale socket of this process's user is removed before the bind.
void MessageSocketPimpl_NANOMSG::bind() {
    std::string reason;
    if (!EndpointFile::PrepareBind(m_endpointFile.Path(), &reason)) {
        recordEndpointFailure(errno, reason);
        return;
    }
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
    const std::string& path = m_endpointFile.Path();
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

void MessageSocketPimpl_NANOMSG::recordEndpointFailure(int error, const std::string& reason) {
    recordFailure(error);
    if (!reason.empty()) m_lastErrorText = reason;
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "MessageSocketPimpl_NANOMSG",
                                            "[230]: Couldn't bind/connect socket, 'errno' %d: %s", error,
                                            m_lastErrorText.c_str());
}

void MessageSocketPimpl_NANOMSG::recordFailure(int error) {
    m_lastError = error;
    m_lastErrorText = ::nn_strerror(error);
}

// A refusal is logged once per cause: a caller that tries again and again
// meets the same one each time, and only a new cause, or the same after an
// exchange went through, is logged again. `consequence` follows the cause
// in the error text and the record.
void MessageSocketPimpl_NANOMSG::refuseExchange(int error, const std::string& cause, const char* consequence) {
    m_lastError = error;
    m_lastErrorText = cause + consequence;
    if (cause == m_loggedRefusal) return;
    m_loggedRefusal = cause;
    VNLOG(Poco::Message::PRIO_ERROR, "'%s': refused: %s", m_address.c_str(), m_lastErrorText.c_str());
}

bool MessageSocketPimpl_NANOMSG::checkBeforeSend() {
    if (!m_pathRefusal.empty()) {
        refuseExchange(ENAMETOOLONG, m_pathRefusal);
        return false;
    }
    const EndpointFile::Verdict verdict = m_endpointFile.Check();
    switch (verdict.state) {
    case EndpointFile::State::Trusted:
        if (m_protocol != Protocol::REQ || isLinked()) return true;
        if (!m_endpointFile.Abandoned()) return reconnect();
        break;
    case EndpointFile::State::Changed:
        if (m_protocol != Protocol::REQ || !m_endpointFile.Abandoned()) return reconnect();
        break;
    case EndpointFile::State::Refused: refuseExchange(verdict.error, verdict.reason); return false;
    case EndpointFile::State::Absent: break;
    }
    // A socket file that nobody listens on was left by a holder that died:
    // a request would wait out the whole receive time-out for nobody. Like
    // a missing file, it is refused at once; whoever binds the path next
    // removes it.
    // Whoever binds the path next would get the request: it is not sent.
    refuseExchange(ECONNREFUSED, "no process serves the endpoint '" + m_endpointFile.Path() + "'");
    return false;
}

bool MessageSocketPimpl_NANOMSG::checkBeforeReceive() {
    if (!m_pathRefusal.empty()) {
        refuseExchange(ENAMETOOLONG, m_pathRefusal);
        return false;
    }
    const EndpointFile::Verdict verdict = m_endpointFile.Check();
    switch (verdict.state) {
    case EndpointFile::State::Trusted:
    case EndpointFile::State::Absent: return true;  // waits for a peer; checked again on arrival
    case EndpointFile::State::Changed: return reconnect();
    case EndpointFile::State::Refused: break;
    }
    refuseExchange(verdict.error, verdict.reason);
    return false;
}

bool MessageSocketPimpl_NANOMSG::checkAfterReceive() {
    const EndpointFile::Verdict verdict = m_endpointFile.Check();
    switch (verdict.state) {
    case EndpointFile::State::Trusted: return true;
    case EndpointFile::State::Absent:
        // A reply answers a request that went only to the checked endpoint;
        // its peer may have answered and gone away since.
        if (m_protocol == Protocol::REQ) return true;
        // A subscriber's message is vouched for by nothing: the engine
        // reconnects by itself, so whoever bound the path after the checked
        // peer left (and removed the file again) may have sent it.
        refuseExchange(ECONNRESET, "a message came while no endpoint file '" + m_endpointFile.Path() +
                                       "' stands behind it; it is discarded");
        return false;
    case EndpointFile::State::Changed:
        // It came over a connection to an earlier holder of the path.
        reconnect();
        refuseExchange(ECONNRESET,
                       "the endpoint '" + m_endpointFile.Path() + "' changed while the message came; it is discarded");
        return false;
    case EndpointFile::State::Refused: break;
    }
    refuseExchange(verdict.error, verdict.reason, "; the message is discarded");
    return false;
}

// A fresh socket connected to the endpoint file as it is now, in place of
// the old one, whose links to earlier holders of the path end with it.
bool MessageSocketPimpl_NANOMSG::reconnect() {
    std::lock_guard<std::mutex> guard(m_replaceMutex);
    if (m_shutdown || !m_pathRefusal.empty()) return false;
    const EndpointFile::Verdict verdict = m_endpointFile.Adopt();
    if (verdict.state != EndpointFile::State::Trusted) {
        if (verdict.state == EndpointFile::State::Refused)
            refuseExchange(verdict.error, verdict.reason);
        else
            refuseExchange(ECONNREFUSED, "no process serves the endpoint '" + m_endpointFile.Path() + "'");
        return false;
    }
    const int fresh = createSocket();
    for (const std::string& prefix : m_subscriptions)
        ::nn_setsockopt(fresh, NN_SUB, NN_SUB_SUBSCRIBE, prefix.data(), prefix.size());
    const int endpoint = fresh >= 0 ? ::nn_connect(fresh, m_address.c_str()) : -1;
    if (endpoint < 0) {
        recordEndpointFailure(::nn_errno());
        if (fresh >= 0) ::nn_close(fresh);
        return false;
    }
    const int old = m_ownedSocket;
    m_ownedSocket = fresh;
    m_socket = fresh;
    m_endpoint = endpoint;
    if (old >= 0) ::nn_close(old);
    VNLOG(Poco::Message::PRIO_INFORMATION, "'%s': connected afresh, the endpoint file changed", m_address.c_str());
    return true;
}

bool MessageSocketPimpl_NANOMSG::IsConnected() const { return m_endpoint >= 0; }

bool MessageSocketPimpl_NANOMSG::Subscribe(const char* prefix) {
    if (prefix == nullptr) return false;
    if (::nn_setsockopt(m_socket, NN_SUB, NN_SUB_SUBSCRIBE, prefix, std::strlen(prefix)) < 0) return false;
    m_subscriptions.emplace_back(prefix);  // kept for a fresh socket
    return true;
}

void MessageSocketPimpl_NANOMSG::recordReceiveFailure(int error, int shutdownLine, int errorLine) {
    if (m_shutdown) {
        m_lastErrorText = ShutdownRequestText;
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Recv", "[%d]: '%s':nn_recv() => %s", shutdownLine,
                                                m_address.c_str(), m_lastErrorText.c_str());
        return;
    }
    recordFailure(error);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Recv", "[%d]: '%s':nn_recv() => nn_errno(): %d (%s)",
                                            errorLine, m_address.c_str(), m_lastError, m_lastErrorText.c_str());
}

// Receives one message through `receive` (which returns the engine's count)
// with the checks of a client around it; a failure is recorded with the
// given lines of its log records.
template <class Receive>
int MessageSocketPimpl_NANOMSG::receiveChecked(Receive receive, int shutdownLine, int errorLine) {
    m_lastError = 0;
    m_lastErrorText.clear();
    const int received = receiveOnce(receive, shutdownLine, errorLine);
    if (received < 0 && m_protocol == Protocol::REQ) forgetRequest();
    return received;
}

template <class Receive>
int MessageSocketPimpl_NANOMSG::receiveOnce(Receive receive, int shutdownLine, int errorLine) {
    const bool client = IsConnectingKind(m_protocol);
    if (client && !m_shutdown && !checkBeforeReceive()) return -1;
    if (m_endpoint < 0) {
        // Never bound or connected (or shut down): nothing can arrive.
        recordReceiveFailure(ENOTCONN, shutdownLine, errorLine);
        return -1;
    }
    const int received = receive(m_socket.load());
    if (received < 0) {
        recordReceiveFailure(::nn_errno(), shutdownLine, errorLine);
        return received;
    }
    if (client && !checkAfterReceive()) return -1;
    m_loggedRefusal.clear();
    return received;
}

int MessageSocketPimpl_NANOMSG::Recv(void* buffer, std::size_t length, int flags) {
    const int received = receiveChecked([&](int socket) { return ::nn_recv(socket, buffer, length, flags); }, 356, 362);
    if (received < 0 || static_cast<std::size_t>(received) <= length) return received;
    // The engine copied what fits and reports the whole size: the caller
    // gets the count it has, and the cut is recorded and kept.
    m_lastError = EMSGSIZE;
    m_lastErrorText =
        "message of " + std::to_string(received) + " bytes cut to the buffer's " + std::to_string(length) + " bytes";
    VNLOG(Poco::Message::PRIO_WARNING, "'%s': %s", m_address.c_str(), m_lastErrorText.c_str());
    return static_cast<int>(length);
}

std::string MessageSocketPimpl_NANOMSG::Recv() {
    void* message = nullptr;
    const int received = receiveChecked([&](int socket) { return ::nn_recv(socket, &message, NN_MSG, 0); }, 378, 384);
    std::string text;
    if (received >= 0) text.assign(static_cast<const char*>(message), static_cast<std::size_t>(received));
    if (message != nullptr) ::nn_freemsg(message);
    return text;
}

int MessageSocketPimpl_NANOMSG::Send(const void* buffer, std::size_t length, int flags) {
    m_lastError = 0;
    m_lastErrorText.clear();
    if (IsConnectingKind(m_protocol) && !m_shutdown && !checkBeforeSend()) return -1;
    if (m_endpoint < 0) {
        // An unbound or unconnected socket would take the message and drop it.
        recordSendFailure(m_shutdown ? EBADF : ENOTCONN);
        return -1;
    }
    const int sent = ::nn_send(m_socket, buffer, length, flags);
    if (sent < 0)
        recordSendFailure(::nn_errno());
    else
        m_loggedRefusal.clear();
    return sent;
}

void MessageSocketPimpl_NANOMSG::recordSendFailure(int error) {
    recordFailure(error);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Send", "[401]: '%s':nn_send() => nn_errno(): %d (%s)",
                                            m_address.c_str(), m_lastError, m_lastErrorText.c_str());
}

void MessageSocketPimpl_NANOMSG::Shutdown() { Shutdown(true); }

bool MessageSocketPimpl_NANOMSG::isReceivingKind() const {
    return m_protocol == Protocol::REP || m_protocol == Protocol::SUB || m_protocol == Protocol::BUS_SUB;
}

void MessageSocketPimpl_NANOMSG::Shutdown(bool close) {
    std::lock_guard<std::mutex> guard(m_replaceMutex);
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

#pragma pop_macro("VNLOG_FILE_LOGGER")
