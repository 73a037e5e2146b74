#include "VNIPCReplier.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "Internal/MessagePimpl.h"
#include "Internal/ReplierPimpl.h"
#include "VNLogger.h"
#include "VNThreadScheduling.h"

VNLOGGER_BIND_FILE();

namespace VNIPC {

struct ReplierPimpl::ThreadKind {
    const char* name;
    bool answers;  // only a reply socket sends the reply back
    int schedulingLine;
    const char* scopeText;
    int stoppedLine;   // of the "rc = %d" record when the thread stops
    int receivedLine;  // of the record of each received message
};

namespace {

// A socket that fails to receive is retried after this pause instead of at
// once, so that a socket that can never receive does not spin a core.
constexpr std::chrono::milliseconds ReceiveRetryPause(100);

const ReplierPimpl::ThreadKind RunReqRep{"RunReqRep", true, 70, "[72]", 111, 101};
const ReplierPimpl::ThreadKind RunSubPub{"RunSubPub", false, 116, "[118]", 157, 146};

const ReplierPimpl::ThreadKind* ThreadKindOf(Protocol protocol) {
    return protocol == Protocol::REP ? &RunReqRep : &RunSubPub;
}

}  // namespace

ReplierPimpl::ReplierPimpl(Replier& owner, const std::string& name, Protocol protocol)
    : m_owner(owner),
      m_protocol(protocol),
      m_name(name),
      m_socket(new MessageSocket(Engine::NANOMSG, protocol, name)) {}

ReplierPimpl::~ReplierPimpl() { Release(); }

void ReplierPimpl::Init() {
    if (m_running) {
        // A second thread would take over the running one's std::thread
        // object, which ends the process; the running thread goes on serving.
        VNLOG(Poco::Message::PRIO_WARNING, "Init ignored: the receiving thread is already running");
        return;
    }
    // Release closes the socket to end the thread; a replier started again
    // gets a fresh one on the same endpoint, and so does one whose endpoint
    // could not be bound or joined when it was built.
    if (m_socket->HasShutdown() || !m_socket->IsConnected()) {
        // The old socket lets go of the endpoint before the new one binds it.
        m_socket.reset();
        m_socket.reset(new MessageSocket(Engine::NANOMSG, m_protocol, m_name));
    }
    if (!m_socket->IsConnected()) {
        // Nothing could ever arrive: no thread is started.
        VNLOG(Poco::Message::PRIO_ERROR, "Init failed: endpoint '%s' not available: %s", m_name.c_str(),
              m_socket->LastErrorText().c_str());
        return;
    }
    m_running = true;
    const ThreadKind* kind = ThreadKindOf(m_protocol);
    m_thread = std::thread([this, kind] { run(*kind); });
}

void ReplierPimpl::Release() {
    if (!m_running) return;
    m_running = false;
    if (!m_thread.joinable()) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Release", "[63]: thread already exited");
        return;
    }
    m_socket->Shutdown(true);  // makes the blocked receive return
    m_thread.join();
}

void ReplierPimpl::run(const ThreadKind& kind) {
    VNSetThreadSchedulingFromSettings(kind.name, VNLOG_FILE_LOGGER, kind.schedulingLine);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, kind.scopeText, kind.name, Poco::Message::PRIO_INFORMATION,
                                     "threadID: %lX", static_cast<unsigned long>(::syscall(SYS_gettid)));
    serve(kind);
}

// The request message of exactly the bytes received: false when they are
// not a header and the payload it states.
bool ReplierPimpl::takeRequest(const std::string& bytes, Message* request) {
    if (!MessagePimpl::StatesItsSize(bytes.data(), bytes.size())) {
        VNLOG(Poco::Message::PRIO_ERROR, "Refused a message of %zu bytes: its header states %zu payload bytes",
              bytes.size(), bytes.size() < MessagePimpl::HEADER_SIZE ? 0 : MessagePimpl::StatedSize(bytes.data()));
        return false;
    }
    const std::size_t payload = MessagePimpl::StatedSize(bytes.data());
    uint16_t id = 0;
    std::memcpy(&id, bytes.data() + 2, sizeof id);
    *request = Message(payload, id);
    request->Set(bytes.data() + MessagePimpl::HEADER_SIZE, payload);
    return true;
}

void ReplierPimpl::serve(const ThreadKind& kind) {
    for (;;) {
        // Each request is received whole into a buffer of its own, so that
        // the handler sees exactly its bytes and nothing of an earlier one.
        const std::string bytes = m_socket->Recv();
        const int received = bytes.empty() ? -1 : static_cast<int>(bytes.size());
        if (!m_running) {
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, kind.name, "[%d]: rc = %d", kind.stoppedLine,
                                                    received);
            return;
        }
        if (received < 1) {
            std::this_thread::sleep_for(ReceiveRetryPause);
            continue;
        }
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, kind.name, "[%d]: Received message with size %d",
                                                kind.receivedLine, received);
        // A message whose header disagrees with its bytes reaches no handler;
        // it is answered like a request that nobody handles.
        Message request;
        Message reply;
        if (takeRequest(bytes, &request)) m_owner.RequestHandler(&request, &reply);
        if (kind.answers) {
            const int sent = m_socket->Send(reply.getRawDataPtr(), reply.getRawDataSize(), 0);
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, kind.name, "[108]: Sent reply with size %d",
                                                    sent);
        }
    }
}

Replier::Replier(const std::string& name, Protocol protocol) : m_pimpl(new ReplierPimpl(*this, name, protocol)) {}

Replier::~Replier() { Release(); }

void Replier::Init() { m_pimpl->Init(); }

void Replier::Release() { m_pimpl->Release(); }

void Replier::RequestHandler(const Message*, Message*) {}

}  // namespace VNIPC
