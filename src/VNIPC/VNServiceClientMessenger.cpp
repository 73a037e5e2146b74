/*
 * Gives a text client one REQ socket, created with the object and owned by it. Calls pass straight
 * through, and the socket's pattern sets their order: a Send, then a Recv for its reply.
 */
#include "VNServiceClientMessenger.h"

#include <cstring>

#include "VNIPCMessageSocket.h"

VNServiceClientMessenger::VNServiceClientMessenger(const char* name)
    : m_socket(new VNIPC::MessageSocket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REQ, name != nullptr ? name : "")) {}

VNServiceClientMessenger::~VNServiceClientMessenger() { Shutdown(); }

bool VNServiceClientMessenger::IsConnected() const { return m_socket->IsConnected(); }

int VNServiceClientMessenger::Recv(void* buffer, std::size_t length, int flags) {
    return m_socket->Recv(buffer, length, flags);
}

std::string VNServiceClientMessenger::Recv() { return m_socket->Recv(); }

int VNServiceClientMessenger::Send(const void* data, std::size_t length, int flags) {
    // "T:Ping:" with length 0 goes out as 7 bytes; null data must skip strlen, which would
    // dereference it.
    if (length == 0 && data != nullptr) length = std::strlen(static_cast<const char*>(data));
    return m_socket->Send(data, length, flags);
}

void VNServiceClientMessenger::Shutdown() { m_socket->Shutdown(true); }
