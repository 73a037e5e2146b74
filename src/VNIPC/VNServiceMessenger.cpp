/*
 * Serves the answering end of a text endpoint through one owned REP socket. Recv takes a request
 * and logs the outcome, Send answers it, and the error state that both leave in the socket feeds
 * LastMessageCut and LastErrorText.
 */
#include "VNServiceMessenger.h"

#include <cerrno>

#include "VNIPCMessageSocket.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNServiceMessenger::VNServiceMessenger(const char* name)
    : m_socket(new VNIPC::MessageSocket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REP, name != nullptr ? name : "")) {}

VNServiceMessenger::~VNServiceMessenger() { Shutdown(); }

bool VNServiceMessenger::IsConnected() const { return m_socket->IsConnected(); }

std::string VNServiceMessenger::LastErrorText() const { return m_socket->LastErrorText(); }

int VNServiceMessenger::Recv(void* buffer, std::size_t length, int flags) {
    const int received = m_socket->Recv(buffer, length, flags);
    // Tested only after a failure, so a request that did arrive is still returned during a
    // shutdown.
    if (received < 0 && m_socket->HasShutdown()) {
        // The service's own end of the endpoint (Shutdown): no failure.
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "Recv",
                                                      "[94]: Receiving ended: the endpoint was shut down");
    } else if (received < 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Recv", "[94]: Failed to recv: %s [%d] ",
                                                m_socket->LastErrorText().c_str(), m_socket->LastErrorNumber());
    } else {
        // The precision limits the print to the received bytes, as the buffer need not end in a
        // zero.
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Recv", "[101]: Received %d bytes: '%.*s'", received,
                                                received, static_cast<const char*>(buffer));
    }
    return received;
}

// Ask before Send: a successful send resets the error number, and the mark is lost.
bool VNServiceMessenger::LastMessageCut() const { return m_socket->LastErrorNumber() == EMSGSIZE; }

int VNServiceMessenger::Send(const std::string& text, int flags) {
    return m_socket->Send(text.data(), text.size(), flags);
}

void VNServiceMessenger::Shutdown() { m_socket->Shutdown(true); }
