#include "VNIPCRequester.h"

#include <mutex>
#include <set>

#include "Internal/RequesterPimpl.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace VNIPC {

namespace {

// Requesters for which a failing service has been recorded: each requester
// reports it once per process. Entries are never removed.
bool IsFirstFailureOf(const Requester* requester) {
    static std::mutex mutex;
    static std::set<const Requester*> failed;
    std::lock_guard<std::mutex> guard(mutex);
    return failed.insert(requester).second;
}

RequesterPimplAbstract* CreateRequesterPimpl(const std::string& name, Protocol protocol) {
    if (protocol == Protocol::REQ) return new RequesterWaitAckPimpl(name);
    return new RequesterNoAckPimpl(name, protocol);
}

}  // namespace

Requester::Requester(const std::string& name, Protocol protocol) : m_pimpl(CreateRequesterPimpl(name, protocol)) {}

Requester::~Requester() = default;

int Requester::send(const void* data, std::size_t length, int flags) { return m_pimpl->Send(data, length, flags); }

void Requester::Request(const std::string& request, std::string& reply) {
    const int sent = m_pimpl->Send(request.data(), request.size(), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Request", "[117]: Sent request with %d bytes", sent);
    reply = m_pimpl->Recv();
}

void Requester::Request(const Message* request, Message* reply) {
    if (request == nullptr || reply == nullptr) return;
    const int sent = m_pimpl->Send(request->getRawDataPtr(), request->getRawDataSize(), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Request", "[104]: Sent request with %d bytes", sent);
    const int received = m_pimpl->Recv(reply->getRawDataPtr(), reply->getRawDataSize(), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Request", "[107]: Received reply with size %d",
                                            received);
    if (received < 0 && IsFirstFailureOf(this))
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Request", "[110]: Cannot Recv from service");
}

}  // namespace VNIPC
