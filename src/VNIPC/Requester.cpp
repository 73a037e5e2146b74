#include "VNIPCRequester.h"

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "Internal/MessagePimpl.h"
#include "Internal/RequesterPimpl.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace VNIPC {

namespace {

// Requesters for which a failing service has been recorded: each requester
// reports it once in its life. A requester leaves the set when it is
// destroyed, so that a new one made at the same address reports again.
struct FailedRequesters {
    std::mutex mutex;
    std::set<const Requester*> failed;
};

FailedRequesters& Failed() {
    static FailedRequesters* instance = new FailedRequesters;  // never destroyed: requesters may outlive statics
    return *instance;
}

bool IsFirstFailureOf(const Requester* requester) {
    FailedRequesters& record = Failed();
    std::lock_guard<std::mutex> guard(record.mutex);
    return record.failed.insert(requester).second;
}

void Forget(const Requester* requester) {
    FailedRequesters& record = Failed();
    std::lock_guard<std::mutex> guard(record.mutex);
    record.failed.erase(requester);
}

RequesterPimplAbstract* CreateRequesterPimpl(const std::string& name, Protocol protocol) {
    if (protocol == Protocol::REQ) return new RequesterWaitAckPimpl(name);
    return new RequesterNoAckPimpl(name, protocol);
}

}  // namespace

Requester::Requester(const std::string& name, Protocol protocol) : m_pimpl(CreateRequesterPimpl(name, protocol)) {}

Requester::~Requester() { Forget(this); }

int Requester::send(const void* data, std::size_t length, int flags) { return m_pimpl->Send(data, length, flags); }

void Requester::Request(const std::string& request, std::string& reply) {
    const int sent = m_pimpl->Send(request.data(), request.size(), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Request", "[117]: Sent request with %d bytes", sent);
    // A request that was not sent has no reply to wait for.
    reply = sent < 0 ? std::string() : m_pimpl->Recv();
}

void Requester::Request(const Message* request, Message* reply) {
    if (request == nullptr || reply == nullptr) return;
    const int sent = m_pimpl->Send(request->getRawDataPtr(), request->getRawDataSize(), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Request", "[104]: Sent request with %d bytes", sent);
    // Received beside the reply, which takes only a reply whose header
    // states exactly the bytes that came (a longer reply is cut, and then
    // disagrees with its header).
    std::vector<uint8_t> incoming(reply->getRawDataSize());
    const int received = sent < 0 ? -1 : m_pimpl->Recv(incoming.data(), incoming.size(), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Request", "[107]: Received reply with size %d",
                                            received);
    if (received < 0) {
        if (IsFirstFailureOf(this))
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "Request", "[110]: Cannot Recv from service");
        return;
    }
    if (received == 0) return;  // a sending-only requester receives nothing
    const std::size_t count = static_cast<std::size_t>(received);
    if (!MessagePimpl::StatesItsSize(incoming.data(), count)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Refused a reply of %zu bytes: its header states %zu payload bytes", count,
              count < MessagePimpl::HEADER_SIZE ? 0 : MessagePimpl::StatedSize(incoming.data()));
        return;
    }
    std::memcpy(reply->getRawDataPtr(), incoming.data(), count);
}

}  // namespace VNIPC
