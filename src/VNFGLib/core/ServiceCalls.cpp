// The exported calls that forward a request to the hardware service.

#include <cstdlib>
#include <sstream>

#include "VNFGLibService.h"
#include "VNHWMonitorCalls_CXPLinks.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNLoggerChannel.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/ServiceRequest.h"
#include "device/VNFG_Device.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNServiceClientMessenger");

using VNFGService::CallLog;
using VNFGService::LostLog;

namespace {

// Bounds the reply to the channel question, which has to hold just the acknowledgement and a
// decimal number.
constexpr std::size_t kLogChannelReplyCapacity = 255;
// Length of the channel string in a PoCXP command, one character for each channel.
constexpr uint32_t kPoCXPChannels = 8;

// The record of a usable grabber handle, else null with the failure logged.
FG_HANDLE_INFO* UsableGrabber(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return record;
}

// A request whose acknowledgement is the whole answer.
FGSTATUS Command(CallLog& log, LostLog lost, const std::string& request, FGSTATUS refused) {
    std::string reply;
    // A lost service and a refusal stay distinct: a failed exchange gives
    // FGSTATUS_SERVICE_UNREACHABLE, while a reply that is no acknowledgement gives the status the
    // caller chose for its own request.
    if (!VNFGService::Send(log, lost, request, reply)) return FGSTATUS_SERVICE_UNREACHABLE;
    return VNFGService::IsAck(reply) ? FGSTATUS_OK : refused;
}

// A yes-or-no question: *answer is false until the service acknowledges.
FGSTATUS Question(CallLog& log, LostLog lost, const std::string& request, bool* answer) {
    *answer = false;
    std::string reply;
    if (!VNFGService::Send(log, lost, request, reply)) return FGSTATUS_SERVICE_UNREACHABLE;
    *answer = VNFGService::IsAck(reply);
    // A refusal is a valid answer here, so it gives false with FGSTATUS_OK; only a failed exchange
    // is an error.
    return FGSTATUS_OK;
}

// The PoCXP questions about one board: asked of the hardware layer in the
// service process, of the service elsewhere.
FGSTATUS PoCXPQuestion(CallLog& log, FGHANDLE handle, bool* answer, const char* request,
                       VNHWSTATUS (*askHardware)(VNHWHANDLE, bool*)) {
    // The pointer is tested before the handle, and the answer is set to false before anything else
    // can fail, so every later error return leaves a defined value behind.
    if (answer == nullptr) return FGSTATUS_INVALID_VALUE;
    *answer = false;
    FG_HANDLE_INFO* record = UsableGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    if (VNFGService::IsServiceProcess())
        return askHardware(record->hwHandle, answer) == HW_OK ? FGSTATUS_OK : FGSTATUS_SERVICE_POCXP_REQUEST_FAILED;
    // The service is told the board's hardware handle from the record, not the FGHANDLE the caller
    // passed in.
    return Question(log, LostLog::OncePerProcess, request + VNFGService::HandleField(record->hwHandle), answer);
}

// Both texts end in a colon, so a board's handle field can be appended directly; without one the
// request names no board.
const char* PoCXPActivation(bool activate) { return activate ? "T:PoCXPActivate:" : "T:PoCXPDeactivate:"; }

}  // namespace

// Pings the service anew at each call and caches nothing. A service that does not answer is a
// result, false with FGSTATUS_OK, and not an error.
FGSTATUS VNFG_ServiceIsRunning(bool* running) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (running == nullptr) return FGSTATUS_INVALID_VALUE;
    *running = IsServiceResponding();
    return FGSTATUS_OK;
}

FGSTATUS VNFG_ServiceSuspend() {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // Static, so the log state lasts from call to call, and local, so this function does not share
    // it with the other exported calls.
    static CallLog s_log;
    return Command(s_log, LostLog::EveryTime, "T:Suspend:", FGSTATUS_SERVICE_SUSPEND_FAILED);
}

FGSTATUS VNFG_ServiceResumeSuspend() {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    return Command(s_log, LostLog::EveryTime, "T:ResumeSuspend:", FGSTATUS_SERVICE_RESUME_FAILED);
}

// An acknowledgement means suspended. The output starts as true, so a caller that ignores
// FGSTATUS_SERVICE_UNREACHABLE sees a suspended service rather than a working one.
FGSTATUS VNFG_ServiceIsSuspended(bool* suspended) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    if (suspended == nullptr) return FGSTATUS_INVALID_VALUE;
    *suspended = true;
    std::string reply;
    if (!VNFGService::Send(s_log, LostLog::EveryTime, "T:IsSuspended:", reply)) return FGSTATUS_SERVICE_UNREACHABLE;
    *suspended = VNFGService::IsAck(reply);
    return FGSTATUS_OK;
}

// Gives the service's logger channel: read directly inside the service process, asked for by
// request elsewhere. The output holds 0xFFFFFFFF until a channel is known, so it keeps that value
// on each error after the null test.
FGSTATUS VNFG_ServiceGetCurrentLoggerChannel(unsigned* channel) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    if (channel == nullptr) return FGSTATUS_INVALID_VALUE;
    *channel = 0xFFFFFFFF;
    if (VNFGService::IsServiceProcess()) {
        *channel = static_cast<unsigned>(VNCurrentLoggerChannel(nullptr));
        return FGSTATUS_OK;
    }
    std::string reply;
    if (!VNFGService::Send(s_log, LostLog::OncePerProcess, "T:LogChannelGet:", reply, kLogChannelReplyCapacity))
        return FGSTATUS_SERVICE_UNREACHABLE;
    const std::string number = VNFGService::AckData(reply);
    // Empty for a refusal and also for an acknowledgement without data; both count as a service
    // error. "T:ACK:3" leaves "3" and so gives channel 3.
    if (number.empty()) return FGSTATUS_SERVICE_ERROR;
    *channel = static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10));
    return FGSTATUS_OK;
}

FGSTATUS VNFG_ServiceSwitchLoggerChannel(unsigned channel) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    if (VNFGService::IsServiceProcess()) {
        // The service process switches its own channel, since it is the one that other processes
        // address with the request below.
        VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(channel), true);
        return FGSTATUS_OK;
    }
    return Command(s_log, LostLog::EveryTime, "T:LogChannelSwitch:" + std::to_string(channel), FGSTATUS_SERVICE_ERROR);
}

FGSTATUS VNFG_ServiceCanMonitorPoCXP(FGHANDLE handle, bool* can) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    return PoCXPQuestion(s_log, handle, can, "T:PoCXPCanMonitor:", VNHW_CanPoCXPMonitor);
}

FGSTATUS VNFG_ServiceIsPoCXPMonitored(FGHANDLE handle, bool* monitored) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    return PoCXPQuestion(s_log, handle, monitored, "T:PoCXPIsMonitored:", VNHW_IsPoCXPMonitored);
}

// Switches PoCXP monitoring for one board, or for all boards when the handle is 0. The activate
// flag selects both the request text and the status reported on refusal, so the two have to stay
// in step.
FGSTATUS VNFG_ServiceMonitorPoCXP(FGHANDLE handle, bool activate) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    const FGSTATUS refused =
        activate ? FGSTATUS_SERVICE_POCXP_ACTIVATE_FAILED : FGSTATUS_SERVICE_POCXP_DEACTIVATE_FAILED;
    std::string request = PoCXPActivation(activate);
    if (handle == 0) {
        if (VNFGService::IsServiceProcess()) {
            for (uint32_t index = 0; index < VN_MAX_GRABBERS; ++index) {
                // Empty slots give null, and devices that do not override the monitor slot are
                // passed over. The result is FGSTATUS_OK even if no device qualifies.
                VNFG_Device* device = FG_HANDLES[index].device.get();
                if (device != nullptr && device->Overrides(VNFG_Device::Slot_MonitorPoCXP))
                    device->MonitorPoCXP(activate);
            }
            return FGSTATUS_OK;
        }
    } else {
        FG_HANDLE_INFO* record = UsableGrabber(handle);
        if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
        request += VNFGService::HandleField(record->hwHandle);
    }
    // For handle 0 the request still ends at its colon here, with no board field; otherwise it
    // carries the hardware handle of one board.
    return Command(s_log, LostLog::EveryTime, request, refused);
}

FGSTATUS VNFG_ServiceDoesPoCXPMonitorAutoStart(bool* autoStart) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    if (autoStart == nullptr) return FGSTATUS_INVALID_VALUE;
    return Question(s_log, LostLog::OncePerProcess, "T:PoCXPDoesMonitorAutoStart:", autoStart);
}

FGSTATUS VNFG_ServiceSetPoCXPMonitorAutoStart(bool autoStart) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    // The flag travels as a digit after the colon: true sends "T:PoCXPSetMonitorAutoStart:1".
    return Command(s_log, LostLog::EveryTime, std::string("T:PoCXPSetMonitorAutoStart:") + (autoStart ? "1" : "0"),
                   FGSTATUS_SERVICE_POCXP_AUTOSTART_FAILED);
}

// Sends one command character per channel to the service and copies the configuration it returns
// into the caller's buffer. A negative channel addresses all eight channels. The command and
// channel are checked before anything is sent, so FGSTATUS_INVALID_VALUE means the service was not
// asked to change anything.
FGSTATUS VNFG_PoCXPCommand(FGHANDLE handle, PocxCommand command, int channel, char* buffer, unsigned size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    if (VNFGService::IsServiceProcess())
        return DecodeGrabberHandle(handle) != nullptr ? FGSTATUS_SERVICE_POCXP_REQUEST_FAILED : FGSTATUS_UNKNOWN_HANDLE;

    // Tested ahead of the handle, so with the service gone the caller gets
    // FGSTATUS_SERVICE_UNREACHABLE even for an unknown handle.
    if (!VNFGService::CheckConnected(s_log, LostLog::OncePerProcess)) return FGSTATUS_SERVICE_UNREACHABLE;
    FG_HANDLE_INFO* record = UsableGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Indexed by the numeric value of PocxCommand, so the order here must follow that enumeration;
    // a new command needs its character at the matching place.
    static const char kCommandCharacters[] = {'-', 'A', '0', 'R'};
    // The negative test comes first because the cast would turn a negative value into a large
    // unsigned one. Valid values are 0 to 3.
    if (command < 0 || static_cast<uint32_t>(command) >= sizeof kCommandCharacters) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unexpected PocxCommand %d", static_cast<int>(command));
        return FGSTATUS_INVALID_VALUE;
    }
    // A '-' stands at each position the call does not address. Channel 2 with command value 1
    // gives "--A-----"; channel -1 with the same command gives "AAAAAAAA".
    std::string channels(kPoCXPChannels, '-');
    if (channel < 0) {
        channels.assign(kPoCXPChannels, kCommandCharacters[command]);
    } else if (static_cast<uint32_t>(channel) < kPoCXPChannels) {
        channels[channel] = kCommandCharacters[command];
    } else {
        VNLOG(Poco::Message::PRIO_ERROR, "cxp channel index %d is too big", channel);
        return FGSTATUS_INVALID_VALUE;
    }

    std::string reply;
    if (!VNFGService::Send(s_log, LostLog::OncePerProcess,
                           "T:PoCxpCmd:" + VNFGService::HandleField(record->hwHandle) + ":" + channels, reply))
        return FGSTATUS_SERVICE_UNREACHABLE;
    if (!VNFGService::IsAck(reply)) return FGSTATUS_SERVICE_ERROR;
    std::string configuration;
    // Extraction skips leading white space and stops at the next one, so only the first word after
    // the acknowledgement is kept; with no data the configuration stays empty.
    std::istringstream(VNFGService::AckData(reply)) >> configuration;
    VNLOG(Poco::Message::PRIO_DEBUG, "Updated PoCXP configuration: '%s'", configuration.c_str());
    // The buffer is optional: with null or size 0 the command has still been carried out and the
    // call succeeds. A longer configuration is cut to the given size.
    if (buffer != nullptr && size != 0) configuration.copy(buffer, std::min<std::size_t>(configuration.size(), size));
    return FGSTATUS_OK;
}

FGSTATUS VNFG_MonitorConnectedCameras(FGHANDLE handle, bool activate) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    static CallLog s_log;
    VNLOG_SCOPE_MSG(scope, "Activate: %s", activate ? "true" : "false");
    scope.priority = Poco::Message::PRIO_INFORMATION;
    const FGSTATUS refused = activate ? FGSTATUS_CAMERA_MONITOR_CANNOT_START : FGSTATUS_CAMERA_MONITOR_CANNOT_STOP;
    if (!VNFGService::IsServiceProcess()) return Command(s_log, LostLog::EveryTime, PoCXPActivation(activate), refused);

    // Only the service process gets this far, so the board's connections monitor is driven through
    // the hardware layer without a request.
    FG_HANDLE_INFO* record = UsableGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    CXPConnectionsMonitorSettings settings;
    settings.linkMask = 0xFF;
    settings.cxp2SuppressMask = 0;
    const VNHWSTATUS status = activate ? VNHW_StartCXPConnectionsMonitor(record->hwHandle, settings)
                                       : VNHW_StopCXPConnectionsMonitor(record->hwHandle);
    // Whatever the hardware error was, the caller sees only the start or stop failure chosen
    // above, and the exit message rises from information to error with it.
    const FGSTATUS result = status == HW_OK ? FGSTATUS_OK : refused;
    VNLOG_SCOPE_EXIT(scope, result == FGSTATUS_OK ? Poco::Message::PRIO_INFORMATION : Poco::Message::PRIO_ERROR,
                     "Returning status (0x%X)", static_cast<unsigned>(result));
    return result;
}
