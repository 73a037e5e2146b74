/*
 * Carries text requests to the hardware service and interprets its replies. A single client object
 * owns the messenger and lets one exchange run at a time, while the free functions decide whether
 * the service may be asked at all and sort the outcome into an Exchange value. On top of them sit
 * the ping, the state query, which logs and keeps the service's JSON document, and the decision to
 * reset a board on open. The kept document has its own lock, apart from the one that guards the
 * socket.
 */
#include "core/ServiceClient.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "VNFGLibService.h"
#include "VNServiceClientMessenger.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibraryInit.h"
#include "core/LibrarySettings.h"
#include "core/ServiceRequest.h"

VNFG_BIND_UNIT_LOGGER("VNServiceClientMessenger");

namespace {

constexpr const char* kAck = "T:ACK:";
// Must equal the length of the prefix above, as it serves both to compare it and to cut it off.
constexpr std::size_t kAckLength = 6;

class ServiceClient {
public:
    // Built on the first call, with the address read from the settings at that moment; a later
    // change of the setting does not reach the existing client.
    static ServiceClient& Instance() {
        static ServiceClient s_client;
        return s_client;
    }

    template <class Receive>
    VNFGService::Exchange Request(const std::string& request, Receive receive) {
        // Held until the receive step has returned, so another thread can neither send in between
        // nor take this request's reply.
        std::lock_guard<std::mutex> exchange(m_exchange);
        if (!m_messenger->IsConnected()) return VNFGService::Exchange::NotConnected;
        if (m_messenger->Send(request.data(), request.size(), 0) < 0) return VNFGService::Exchange::NoReply;
        return receive(*m_messenger) ? VNFGService::Exchange::Replied : VNFGService::Exchange::NoReply;
    }

    bool IsConnected() {
        // Waits for a running exchange to end, so this can block as long as a reply is
        // outstanding.
        std::lock_guard<std::mutex> exchange(m_exchange);
        return m_messenger->IsConnected();
    }

    Json::Value State() {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        return m_state;
    }
    void SetState(const Json::Value& state) {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_state = state;
    }

private:
    ServiceClient() : m_messenger(new VNServiceClientMessenger(Address().c_str())) {}

    static std::string Address() {
        VORN::kcstring address;
        VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNServiceIpcAddress", address, "VNDaemon",
                              true, nullptr);
        return address.str();
    }

    // One request and its reply are one exchange on the request socket.
    std::mutex m_exchange;
    std::unique_ptr<VNServiceClientMessenger> m_messenger;
    // Separate from the exchange lock, so reading the kept state does not wait for a reply from
    // the service.
    std::mutex m_stateMutex;
    Json::Value m_state;
};

}  // namespace

namespace VNFGService {

bool RunsWithoutService() {
    // The internal record's run-without-service byte only lifts the ping
    // requirement of the initialisation: the service-control window sets it
    // so that it starts while the service is down, and still asks the
    // service while one runs.
    if (VNFGLib_InternalParameters().actAsService) return false;
    uint32_t serviceLessRun = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", serviceLessRun,
                              0, true, "Allow VNFGLib initialization when VNService is not running");
    // Only the value 1 counts; other non-zero values leave the service required. The setting is
    // read again at each call.
    return serviceLessRun == 1;
}

Exchange Request(const std::string& request, std::size_t capacity, std::string& reply) {
    // Tested before Instance(), so a service-less process does not create the client by making a
    // request.
    if (RunsWithoutService()) return Exchange::WithoutService;
    return ServiceClient::Instance().Request(request, [&](VNServiceClientMessenger& messenger) {
        std::vector<char> buffer(capacity);
        const int received = messenger.Recv(buffer.data(), buffer.size(), 0);
        if (received < 0) return false;
        // The received count may exceed the buffer, so it is limited to what was stored: 300
        // received with a capacity of 255 keeps 255 bytes. On a failed receive the caller's reply
        // stays untouched.
        reply.assign(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(received), capacity));
        return true;
    });
}

Exchange Request(const std::string& request, std::string& reply) {
    if (RunsWithoutService()) return Exchange::WithoutService;
    return ServiceClient::Instance().Request(request, [&](VNServiceClientMessenger& messenger) {
        reply = messenger.Recv();
        return true;
    });
}

bool IsConnected() { return !RunsWithoutService() && ServiceClient::Instance().IsConnected(); }

// A reply shorter than the prefix compares as unequal, so an empty one is simply no
// acknowledgement.
bool IsAck(const std::string& reply) { return reply.compare(0, kAckLength, kAck) == 0; }

Json::Value ServiceState() { return ServiceClient::Instance().State(); }

// "T:ACK:12" gives "12". A bare acknowledgement and a refusal both give an empty string, so
// callers that must tell them apart use IsAck.
std::string AckData(const std::string& reply) { return IsAck(reply) ? reply.substr(kAckLength) : std::string(); }

}  // namespace VNFGService

bool IsServiceResponding() {
    static VNFGService::CallLog s_log;
    std::string reply;
    if (!VNFGService::Send(s_log, VNFGService::LostLog::EveryTime, "T:Ping:", reply)) return false;
    return VNFGService::IsAck(reply);
}

bool GetServiceState() {
    static VNFGService::CallLog s_log;
    std::string reply;
    const VNFGService::Exchange result = VNFGService::Request("J:RequestState:", reply);
    if (result == VNFGService::Exchange::WithoutService) return false;
    if (result == VNFGService::Exchange::NotConnected) {
        VNLOG(Poco::Message::PRIO_ERROR, "Lost connection to service, try to restart it");
        return false;
    }
    // The overload used here reports Replied whatever Recv returned, so an empty text has to be
    // caught as a failed receive. The flag's exchange lets only the first such failure be logged.
    if (result != VNFGService::Exchange::Replied || reply.empty()) {
        if (!s_log.recvLogged.exchange(true)) VNLOG(Poco::Message::PRIO_ERROR, "Cannot Recv from service");
        return false;
    }
    // The type prefix is not part of the JSON and would make the parser fail; a reply without it
    // is taken as it is.
    if (reply.compare(0, 2, "J:") == 0) reply.erase(0, 2);

    VNLOG(Poco::Message::PRIO_INFORMATION, "%s",
          "======================================== Service state: "
          "===============================================================");
    std::istringstream lines(reply);
    for (std::string line; std::getline(lines, line);) VNLOG(Poco::Message::PRIO_INFORMATION, "%s", line.c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s", std::string(119, '=').c_str());

    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    Json::Value state;
    std::string errors;
    // A parse failure only brings a warning: the text has already been logged line by line, and
    // the function still returns true.
    if (!parser->parse(reply.data(), reply.data() + reply.size(), &state, &errors))
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't parse device Service state: '%s'", errors.c_str());
    ServiceClient::Instance().SetState(state);
    return true;
}

bool ShouldResetOnOpen() {
    bool running = false;
    // The status is not needed: if the call fails, running stays false and the board is reset as
    // if there were no service.
    VNFG_ServiceIsRunning(&running);
    if (running) return ForceGrabberOpenReset() != 0;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Service is not active in the system, returning true");
    return true;
}
