// The request loop: one request received, served and answered at a time.

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "VNHWControllerAccess.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWService.h"
#include "VNLoggerChannel.h"
#include "VNServiceLogger.h"
#include "VNServiceMessenger.h"
#include "VNServicePimpl.h"
#include "VNServiceProtocol.h"
#include "VNServiceReplies.h"
#include "VNServiceRequestText.h"

VNSERVICE_BIND_UNIT_LOGGER("VNService");

using VNServiceReply::Ack;
using VNServiceReply::AckIf;
using VNServiceReply::Nack;
using VNServiceText::StartsWith;

namespace {

// The pause between the reply to "T:Shutdown:" and the endpoint's shutdown,
// so that the reply leaves before the socket closes.
constexpr std::chrono::milliseconds kShutdownReplyGrace{200};

// The log channels a request may select.
constexpr long kLastLogChannel = VN_LOGGER_CHANNEL_SYSLOG;
// The channel an empty "T:LogChannelSwitch:" selects.
constexpr long kDefaultSwitchChannel = VN_LOGGER_CHANNEL_DBGVIEW;

// Used for log texts only; handlers and replies work on the raw bytes.
std::string Printable(const std::string& text) { return VNServiceText::EscapeControlBytes(text); }

}  // namespace

// Tested in this order; the first prefix that matches serves the request.
const VNServicePimpl::RequestRoute VNServicePimpl::kServedAlways[] = {
    {SERVICE_TXT_REQ_PING, &VNServicePimpl::OnPing},
    {SERVICE_TXT_REQ_REQUEST_STATE, &VNServicePimpl::OnRequestState},
    {SERVICE_TXT_REQ_IS_SUSPENDED, &VNServicePimpl::OnIsSuspended},
    {SERVICE_TXT_REQ_RESUME_SUSPEND, &VNServicePimpl::OnResumeSuspend},
    {SERVICE_TXT_REQ_SHUTDOWN, &VNServicePimpl::OnShutdown},
    {SERVICE_TXT_REQ_LOG_CHANNEL_GET, &VNServicePimpl::OnLogChannelGet},
    {SERVICE_TXT_REQ_LOG_CHANNEL_SWITCH, &VNServicePimpl::OnLogChannelSwitch},
    {nullptr, nullptr},
};

// The first match wins here too, so a prefix that begins another one must stand after the longer
// one, or it would take that one's requests. FindRoute stops at the null row, which must stay
// last.
const VNServicePimpl::RequestRoute VNServicePimpl::kServedUnlessSuspended[] = {
    {SERVICE_TXT_REQ_SUSPEND, &VNServicePimpl::OnSuspend},
    {SERVICE_TXT_REQ_POCXP_CAN_MONITOR, &VNServicePimpl::OnPoCXPCanMonitor},
    {SERVICE_TXT_REQ_POCXP_CMD_GET_ADC_READOUTS, &VNServicePimpl::OnPoCxpGetAdcReadouts},
    {SERVICE_TXT_REQ_POCXP_DOES_MONITOR_AUTOSTART, &VNServicePimpl::OnPoCXPDoesMonitorAutoStart},
    {SERVICE_TXT_REQ_POCXP_SET_MONITOR_AUTOSTART, &VNServicePimpl::OnPoCXPSetMonitorAutoStart},
    {SERVICE_TXT_REQ_POCXP_ACTIVATE, &VNServicePimpl::OnPoCXPActivate},
    {SERVICE_TXT_REQ_POCXP_DEACTIVATE, &VNServicePimpl::OnPoCXPDeactivate},
    {SERVICE_TXT_REQ_POCXP_IS_MONITORED, &VNServicePimpl::OnPoCXPIsMonitored},
    {SERVICE_TXT_REQ_POCXP_CMD, &VNServicePimpl::OnPoCxpCmd},
    {SERVICE_TXT_REQ_INT3_ACTIVATE, &VNServicePimpl::OnINT3Activate},
    {SERVICE_TXT_REQ_INT3_DEACTIVATE, &VNServicePimpl::OnINT3Deactivate},
    {SERVICE_TXT_REQ_FLASH_READ, &VNServicePimpl::OnFlashRead},
    {SERVICE_TXT_REQ_FLASH_WRITE, &VNServicePimpl::OnFlashWrite},
    {SERVICE_TXT_REQ_IS_INTERPROCESS_SUPPORTED, &VNServicePimpl::OnIsInterprocessSupported},
    {SERVICE_TXT_REQ_DDR_PN_READ, &VNServicePimpl::OnDDRPartNumberRead},
    {nullptr, nullptr},
};

// Returns false when the loop ended because of a shutdown request, and true when the receive
// failed without one. A missing messenger counts as a failed receive, so the call then returns
// true at once.
bool VNServicePimpl::Iterate() {
    // Cleared on entry so that a shutdown asked for in an earlier run does not decide this run's
    // result.
    m_shutdownRequested = false;
    std::array<char, VNSERVICE_REQUEST_MAX> buffer{};
    for (;;) {
        buffer.fill(0);
        // The receive keeps at most the buffer and marks a longer request.
        const int received = m_messenger ? m_messenger->Recv(buffer.data(), buffer.size(), 0) : -1;
        // Only a failed receive (a shut-down endpoint among them) ends the
        // loop; an empty request is refused like any other bad request.
        if (received < 0) {
            // Handle 0 stands for every board. This is the loop's only way out, so monitoring is
            // stopped after a requested shutdown as well as after a failure.
            VNHW_StopPoCXPMonitor(VNHWHANDLE(0));
            return !m_shutdownRequested;
        }
        // The messenger exists here: without one, received is -1 and the branch above has
        // returned.
        const bool cut = m_messenger->LastMessageCut();
        // Built from the received length, not up to the first zero byte, so zero bytes inside a
        // request reach the handlers.
        const std::string request(buffer.data(), static_cast<std::size_t>(received));
        const std::string printable = Printable(request);
        // The count is the received length, while the text is escaped and may be longer: a letter
        // and a line feed count as 2 bytes but print as 5 characters, the letter and \x0A.
        VNSERVICE_LOG(Poco::Message::PRIO_DEBUG, "[611]: %s: Received %d bytes: '%.*s'",
                      VNServiceText::MakeTimestamp().c_str(), received, static_cast<int>(printable.size()),
                      printable.data());

        const std::string reply = Serve(request, cut);
        VNSERVICE_LOG(Poco::Message::PRIO_DEBUG, "[1118]: Reply: '%s'", Printable(reply).c_str());
        // A lost reply is only logged. The work is already done, and the next receive shows
        // whether the endpoint still works.
        if (m_messenger->Send(reply, 0) < 0) VNLOG(Poco::Message::PRIO_WARNING, "The reply could not be sent");

        if (m_shutdownRequested) {
            std::this_thread::sleep_for(kShutdownReplyGrace);
            // The loop does not return here. The next receive fails on the closed endpoint, and
            // the branch above then stops the monitor and returns false.
            ShutDownEndpoint();
        }
    }
}

// Turns each outcome, exceptions included, into a reply text, so that Iterate has one answer to
// send for each request it receives. The checks for cut and empty requests come before Dispatch,
// so they hold in the suspended state too and give their own reason.
std::string VNServicePimpl::Serve(const std::string& request, bool cut) {
    if (cut) {
        // Nothing of it is done: a cut flash write would write part of its
        // data.
        VNLOG(Poco::Message::PRIO_ERROR, "Refused a request longer than %d bytes",
              static_cast<int>(VNSERVICE_REQUEST_MAX));
        return Nack("Request longer than " + std::to_string(VNSERVICE_REQUEST_MAX) + " bytes");
    }
    if (request.empty()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Refused an empty request");
        return Nack("Empty request");
    }
    // No input ends the loop: a request that a handler cannot take gets its
    // refusal like any other.
    try {
        // Handlers may throw instead of building a refusal: the exception's text becomes the
        // reason in the Nack. An std::invalid_argument that leaves HexStringToBytes, for example,
        // would reach the client as "Invalid input string".
        return Dispatch(request);
    } catch (const std::exception& error) {
        VNLOG(Poco::Message::PRIO_ERROR, "Request '%s' refused: %s", Printable(request).c_str(), error.what());
        return Nack(error.what());
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "Request '%s' refused: unknown error", Printable(request).c_str());
        return Nack("Request failed");
    }
}

// Returns a pointer into the static table, or null when no prefix matches; the caller does not own
// it.
const VNServicePimpl::RequestRoute* VNServicePimpl::FindRoute(const RequestRoute* routes, const std::string& request) {
    for (const RequestRoute* route = routes; route->prefix != nullptr; ++route)
        if (StartsWith(request, route->prefix)) return route;
    return nullptr;
}

// Looks in the table served in both states first, and in the second one only when the service is
// not suspended. The suspension test stands between the two lookups, so resume, state and shutdown
// requests still work while suspended.
std::string VNServicePimpl::Dispatch(const std::string& request) {
    const RequestRoute* route = FindRoute(kServedAlways, request);
    if (route == nullptr && m_suspended) {
        const std::string printable = Printable(request);
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING,
                      "[716]: Ignoring message while in suspended state - %d bytes: '%.*s'",
                      static_cast<int>(request.size()), static_cast<int>(printable.size()), printable.data());
        // While suspended, known and unknown requests outside the first table get the same bare
        // Nack, without a reason.
        return Nack();
    }
    if (route == nullptr) route = FindRoute(kServedUnlessSuspended, request);
    if (route == nullptr) {
        VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[1112]: %s: Got unrecognized request '%s'",
                      VNServiceText::MakeTimestamp().c_str(), Printable(request).c_str());
        return Nack("Unrecognized request '" + request + "'");
    }
    // The handler gets the whole request and the part after the prefix. "T:LogChannelSwitch:1"
    // gives the body "1"; a request that is just the prefix gives an empty body.
    return (this->*route->handler)(request, request.substr(std::strlen(route->prefix)));
}

// The result is borrowed: m_models keeps the ownership, so the pointer is good only as long as its
// entry stays there. Null means that no model has this handle, and callers must test for it.
const HWDeviceModel* VNServicePimpl::ModelOf(unsigned handle) const {
    for (const auto& model : m_models)
        if (model->Handle().value() == handle) return model.get();
    return nullptr;
}

std::string VNServicePimpl::OnPing(const std::string&, const std::string&) { return Ack(); }

// Nack is the answer "no" here, not a failure.
std::string VNServicePimpl::OnIsSuspended(const std::string&, const std::string&) { return AckIf(m_suspended); }

// Has to stay in the table that is always served; in the other one a suspended service could not
// be resumed by request.
std::string VNServicePimpl::OnResumeSuspend(const std::string&, const std::string&) { return AckIf(ResumeSuspend(0)); }

std::string VNServicePimpl::OnShutdown(const std::string&, const std::string&) {
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[681]: Got SERVICE_TXT_REQ_SHUTDOWN, exiting...");
    // Only sets the flag. Iterate acts on it after sending the Ack, so the client gets its answer
    // before the endpoint goes away.
    m_shutdownRequested = true;
    return Ack();
}

std::string VNServicePimpl::OnLogChannelGet(const std::string&, const std::string&) {
    // The channel goes out as a decimal number, in the same numbering that OnLogChannelSwitch
    // reads.
    return Ack(std::to_string(VNCurrentLoggerChannel()));
}

std::string VNServicePimpl::OnLogChannelSwitch(const std::string&, const std::string& body) {
    // A body that does not begin with a number reads as channel 0.
    const long channel = body.empty() ? kDefaultSwitchChannel : std::strtol(body.c_str(), nullptr, 10);
    // Tested on the long before the cast to the enumeration. strtol returns the largest or
    // smallest long for a number too big for it, so such input is refused here as well.
    if (channel < 0 || channel > kLastLogChannel) {
        VNLOG(Poco::Message::PRIO_ERROR, "Log channel %ld refused; the channel stays %d", channel,
              static_cast<int>(VNCurrentLoggerChannel()));
        return Nack("Log channel " + std::to_string(channel) + " is not one of 0 to " +
                    std::to_string(kLastLogChannel));
    }
    VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(channel), true);
    return Ack();
}

// Reached only while the service runs normally: Dispatch answers a second suspend request with
// Nack before it gets here.
std::string VNServicePimpl::OnSuspend(const std::string&, const std::string&) { return AckIf(Suspend()); }

// A body without the handle field passes handle 0 to the call.
std::string VNServicePimpl::OnINT3Activate(const std::string&, const std::string& body) {
    return AckIf(VNHW_INT3ServiceActivate(VNServiceText::OptionalHandle(body)) == HW_OK);
}

std::string VNServicePimpl::OnINT3Deactivate(const std::string&, const std::string& body) {
    return AckIf(VNHW_INT3ServiceDeactivate(VNServiceText::OptionalHandle(body)) == HW_OK);
}

std::string VNServicePimpl::OnIsInterprocessSupported(const std::string&, const std::string& body) {
    if (!StartsWith(body, SERVICE_TXT_FIELD_PCI)) return Nack("PCIADDRESS must be specified for this request");
    // The whole rest of the body is the key and must match exactly; even a trailing blank makes it
    // "not found".
    const std::string key = body.substr(std::strlen(SERVICE_TXT_FIELD_PCI));
    const auto found = m_pciKeyIndex.find(key);
    if (found == m_pciKeyIndex.end()) return Nack("PCIADDRESS " + key + " not found");
    bool shared = false;
    // The index holds positions in m_models, so a change to the order or number of models must
    // rebuild it. The flag starts as false, so a call that leaves it alone is answered with Nack.
    VNHW_IsInterProcessSharingSupported(m_models[found->second]->Handle(), &shared);
    return AckIf(shared);
}

// Unlike the INT3 requests, this one insists on the handle field, since a part number belongs to
// one board.
std::string VNServicePimpl::OnDDRPartNumberRead(const std::string&, const std::string& body) {
    if (!StartsWith(body, SERVICE_TXT_FIELD_HWHANDLE)) return Nack("VNHWHANDLE must be specified for this request");
    const VNHWHANDLE handle = VNServiceText::ReadHexHandle(body.substr(std::strlen(SERVICE_TXT_FIELD_HWHANDLE)));
    std::string partNumber;
    if (VNHW_GetDDRPartNumber(handle, partNumber) != HW_OK) return Nack("VNHW_GetDDRPartNumber() failed");
    return Ack(partNumber);
}
