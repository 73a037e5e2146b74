// Requests about power over CoaXPress: capability, monitoring, automatic
// start and the monitor's configuration commands.

#include <climits>
#include <cstring>
#include <sstream>

#include "VNHWMonitorCalls_PoCXP.h"
#include "VNServiceLogger.h"
#include "VNServicePimpl.h"
#include "VNServiceProtocol.h"
#include "VNServiceReplies.h"
#include "VNServiceRequestText.h"
#include "VNServiceSettings.h"

VNSERVICE_BIND_UNIT_LOGGER("VNService");

using VNServiceReply::Ack;
using VNServiceReply::AckIf;
using VNServiceReply::Nack;
using VNServiceText::OptionalHandle;
using VNServiceText::StartsWith;

std::string VNServicePimpl::OnPoCXPCanMonitor(const std::string&, const std::string& body) {
    bool can = false;
    // The status is not looked at: a query that leaves `can` untouched gives the same reply as a
    // board that cannot be monitored.
    VNHW_CanPoCXPMonitor(OptionalHandle(body), &can);
    return AckIf(can);
}

std::string VNServicePimpl::OnPoCXPIsMonitored(const std::string&, const std::string& body) {
    bool monitored = false;
    VNHW_IsPoCXPMonitored(OptionalHandle(body), &monitored);
    return AckIf(monitored);
}

std::string VNServicePimpl::OnPoCXPDoesMonitorAutoStart(const std::string&, const std::string&) {
    return AckIf(VNServiceSettings::PoCXPStartOnBoot());
}

std::string VNServicePimpl::OnPoCXPSetMonitorAutoStart(const std::string&, const std::string& body) {
    // Without this test an empty body would count as "not '1'" and switch the automatic start off.
    if (body.empty()) {
        VNSERVICE_LOG(Poco::Message::PRIO_ERROR,
                      "[792]: 'SERVICE_TXT_REQ_POCXP_SET_MONITOR_AUTOSTART' must include activation char");
        return Nack();
    }
    // Only the first character counts: "1" and "1x" switch it on, "0" and "true" switch it off.
    // This changes the setting alone; no monitor starts or stops until OpenDevices reads it.
    if (!VNServiceSettings::SetPoCXPStartOnBoot(body[0] == '1')) return Nack("The setting could not be stored");
    return Ack();
}

std::string VNServicePimpl::OnPoCXPActivate(const std::string& request, const std::string& body) {
    return SetPoCXPMonitoring(request, body, true);
}

std::string VNServicePimpl::OnPoCXPDeactivate(const std::string& request, const std::string& body) {
    return SetPoCXPMonitoring(request, body, false);
}

// Serves both activation and deactivation. The current state is asked first, so repeating a
// request is acknowledged without starting or stopping anything.
std::string VNServicePimpl::SetPoCXPMonitoring(const std::string& request, const std::string& body, bool on) {
    const VNHWHANDLE handle = OptionalHandle(body);
    bool monitored = false;
    VNHW_IsPoCXPMonitored(handle, &monitored);
    if (monitored == on) return Ack();
    // The models' own monitoring flags say what the boards' opening started;
    // these requests leave them.
    const VNHWSTATUS status = on ? VNHW_StartPoCXPMonitor(handle) : VNHW_StopPoCXPMonitor(handle);
    // The request is a client's text, so its control bytes are escaped before it goes into a log
    // record.
    const std::string printable = VNServiceText::EscapeControlBytes(request);
    if (status != HW_OK) {
        VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[837]: '%s' result:  0x%X", printable.c_str(),
                      static_cast<unsigned>(status));
        return Nack();
    }
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[837]: '%s' result:  0x%X", printable.c_str(),
                  static_cast<unsigned>(status));
    return Ack();
}

namespace {

// Why the board's power monitor cannot take a command, or null when it can.
const char* PoCXPCommandRefusal(VNHWHANDLE handle) {
    // The tests run from the handle to the capability to the running monitor, since each reason
    // holds only if the earlier tests passed. The reasons are string literals, so the returned
    // pointer stays valid.
    bool can = false;
    if (VNHW_CanPoCXPMonitor(handle, &can) != HW_OK) return "no open board has this handle";
    if (!can) return "the board has no power over CoaXPress to monitor";
    bool monitored = false;
    // A failed query counts as not running, so no command goes out on an unknown state.
    if (VNHW_IsPoCXPMonitored(handle, &monitored) != HW_OK || !monitored)
        return "its PoCXP monitoring is not running (\"T:PoCXPActivate:\" starts it)";
    return nullptr;
}

}  // namespace

// Checks the request's form, then the board, and only then sends the command. Form errors and
// refusals return before the monitor's configuration is touched.
std::string VNServicePimpl::OnPoCxpCmd(const std::string& request, const std::string& body) {
    if (request.size() <= std::strlen(SERVICE_TXT_REQ_POCXP_CMD)) {
        VNSERVICE_LOG(Poco::Message::PRIO_ERROR,
                      "[868]: 'SERVICE_TXT_REQ_POCXP_CMD' must include SERVICE_TXT_FIELD_HWHANDLE field");
        return Nack();
    }
    if (!StartsWith(body, SERVICE_TXT_FIELD_HWHANDLE)) {
        VNSERVICE_LOG(Poco::Message::PRIO_ERROR,
                      "[876]: 'SERVICE_TXT_REQ_POCXP_CMD' must include SERVICE_TXT_FIELD_HWHANDLE field");
        return Nack();
    }
    // The handle in hexadecimal, then one word: the separator after the
    // handle and the command, which holds no white space.
    std::istringstream fields(body.substr(std::strlen(SERVICE_TXT_FIELD_HWHANDLE)));
    unsigned long value = 0;
    std::string word;
    // After the field name, "1A:abc" gives value 0x1A, as hexadecimal reading stops at the colon,
    // and word ":abc", whose first character is dropped to leave "abc". A lone ":" is too short,
    // and a number too large for the type sets the fail state; both are refused.
    fields >> std::hex >> value >> word;
    if (fields.fail() || word.size() < 2) return Nack("SERVICE_TXT_REQ_POCXP_CMD must give a command after the handle");
    // Where unsigned long is wider than unsigned, a plain cast would cut 0x100000001 to 1 and
    // could address another board, so larger values become the invalid handle.
    const VNHWHANDLE handle(value > UINT_MAX ? INVALID_VNHWHANDLE_VALUE : static_cast<unsigned>(value));
    const std::string command = word.substr(1);
    const char* refusal = PoCXPCommandRefusal(handle);
    // The reason goes to the log only; the client gets a plain refusal.
    if (refusal != nullptr) {
        const std::string printable = VNServiceText::EscapeControlBytes(request);
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[884]: '%s' refused: %s (device 0x%X)", printable.c_str(), refusal,
                      handle.value());
        return Nack();
    }

    // The verdict is fixed before the configuration is read back, and the configuration is
    // appended even when the command failed, so the client sees the state after its command either
    // way.
    std::string reply = AckIf(VNHW_PoCXPSetConfiguration(handle, command.c_str()) == HW_OK);
    std::string configuration;
    VNHW_PoCXPGetConfiguration(handle, configuration);
    return reply + configuration;
}
