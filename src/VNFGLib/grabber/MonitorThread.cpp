/*
 * Runs a background thread for a grabber that calls the device's MonitoringStep at an adjustable
 * period. create_monitor_function raises the keep-running flag and starts the thread;
 * end_monitor_function lowers the flag, wakes the thread and joins it. The routine builds its
 * context from settings, then loops: it reads the period feature, waits, checks the switches and
 * the debug brake, and runs the step. Flag, lock and condition variable live in the grabber's
 * record, so the record and its device must outlive the thread.
 */
#include "grabber/MonitorThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <mutex>

#include "VNSettings.h"
#include "VNThreadScheduling.h"
#include "core/FGLibLogger.h"
#include "core/LibraryInit.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

std::atomic<uint32_t> g_MonitorThreadId{0};

namespace {

constexpr int64_t kDefaultPeriodMs = 500;
constexpr auto kFinalPause = std::chrono::milliseconds(10);
constexpr const char* kThreadName = "monitor_system_state_routine";

uint32_t ReadSwitch(const char* key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true, nullptr);
    return value;
}

// Any nonzero setting counts as on. The text in format is printed through %s as a prefix, so it is
// not itself used as a format string.
bool LoggedSwitch(const char* key, uint32_t defaultValue, const char* format) {
    const bool on = ReadSwitch(key, defaultValue) != 0;
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s%s", format, on ? "true" : "false");
    return on;
}

// Waits up to `ms` milliseconds or until close clears the keep-running flag;
// false when the thread must end.
bool Pause(FG_HANDLE_INFO& record, int64_t ms) {
    std::unique_lock<std::mutex> lock(record.monitorWakeLock);
    // The predicate covers both spurious wake-ups and a flag cleared before the wait began. With 0
    // ms there is no wait, just the check of the flag.
    if (ms > 0)
        record.monitorWakeup.wait_for(lock, std::chrono::milliseconds(ms),
                                      [&] { return record.monitorKeepRunning == 0; });
    return record.monitorKeepRunning != 0;
}

// The milliseconds of a period read from the feature: INT64_MAX (unreadable)
// means the default, otherwise its low 32 bits.
int64_t PauseOfPeriod(int64_t period) {
    if (period == INT64_MAX) return kDefaultPeriodMs;
    // Going through uint32_t keeps the result from being negative: 0x1000001F4 gives 500, and -1
    // gives 4294967295 ms, a wait that close can still cut short.
    return static_cast<int64_t>(static_cast<uint32_t>(period));
}

// The debug brake: with "BlockMonitorSystemState" true only as many steps run
// as "BlockedMonitorDebugSteps" holds.
bool BrakeAllowsStep(FGHANDLE handle) {
    if (!GetGrabberValueBool(handle, "BlockMonitorSystemState")) return true;
    const int64_t steps = GetGrabberValueInt(handle, "BlockedMonitorDebugSteps");
    // INT64_MAX is treated as unreadable and blocks, as 0 does. A value of 3 lets three steps
    // through, being written back as 2, 1 and 0, and then blocks until it is raised again.
    if (steps == INT64_MAX || steps == 0) return false;
    SetGrabberValueInt(handle, "BlockedMonitorDebugSteps", steps - 1, true);
    return true;
}

}  // namespace

MonitorSystemStateRoutineContext::MonitorSystemStateRoutineContext(unsigned int handle, unsigned int linkCount)
    : lamps(linkCount), grabberHandle(handle) {
    // This setting turns the defaults around: without the service, temperature events default to
    // on and the switches using serviceDefault to off; with it, the reverse. A configured value
    // overrides either default.
    const bool withoutService = VNFGLib_InternalParameters().runWithoutService != 0;
    allowed = LoggedSwitch("MonitorSystemState.(Default)", 1, "MonitorSystemState.Allow(Default): ") ? 1 : 0;
    perform = LoggedSwitch("MonitorSystemState.Perform", 1, "MonitorSystemState.Perform: ") ? 1 : 0;
    temperatureEvents = LoggedSwitch("MonitorSystemState.DeviceTemperature.(Default)", withoutService ? 1 : 0,
                                     "MonitorSystemState.DeviceTemperature: ");
    temperatureHysteresis = ReadSwitch("MonitorSystemState.DeviceTemperature.logTemperatureDiff", 1);
    VNLOG(Poco::Message::PRIO_INFORMATION, "MonitorSystemState.logTemperatureDiff: %u", temperatureHysteresis);
    const uint32_t serviceDefault = withoutService ? 0 : 1;
    invalidateParameters = LoggedSwitch("MonitorSystemState.InvalidateParameters", serviceDefault,
                                        "MonitorSystemState.InvalidateParameters: ");
    crcErrorCounter =
        LoggedSwitch("MonitorSystemState.CRCErrorCounter", serviceDefault, "MonitorSystemState.CRCErrorCounter: ");
    checkCameraConnectivity = LoggedSwitch("MonitorSystemState.CheckCameraConnectivity", serviceDefault,
                                           "MonitorSystemState.CheckCameraConnectivity: ");
    linkStateAndLedUpdate = LoggedSwitch("MonitorSystemState.LinkStateAndLedUpdate", serviceDefault,
                                         "MonitorSystemState.LinkStateAndLedUpdate: ");
    bigStep = LoggedSwitch("MonitorSystemState.BigStep", serviceDefault, "MonitorSystemState.BigStep: ");
    issueUpdateCallback = LoggedSwitch("MonitorSystemState.IssueUpdateCallback", 1,
                                       "MonitorSystemState.IssueUpdateCallback: ");
}

FGSTATUS create_monitor_function(FGHANDLE handle, std::thread& thread) {
    VNLOG_SCOPE_MSG(scope, "Handle: 0x%x", handle);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // Has to be set before the thread starts, or the new thread could find 0 in its loop condition
    // and end at once.
    record->monitorKeepRunning = 1;
    thread = std::thread(monitor_system_state_routine, record->device.get());
    return FGSTATUS_OK;
}

FGSTATUS end_monitor_function(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // Not joinable means never started or already joined, so a repeated call does nothing and
    // returns FGSTATUS_OK. It must not be called from the monitor thread, which cannot join
    // itself.
    if (record->monitorThread.joinable()) {
        {
            // Changing the flag under the lock closes the gap between the waiter's check and its
            // sleep. Without it the notification could be missed and close would wait out the
            // whole period.
            std::lock_guard<std::mutex> guard(record->monitorWakeLock);
            record->monitorKeepRunning = 0;
        }
        record->monitorWakeup.notify_all();
        // Reached with the lock released, since the woken thread needs it to leave its wait. A
        // monitoring step already running is finished first.
        record->monitorThread.join();
    }
    return FGSTATUS_OK;
}

void monitor_system_state_routine(VNFG_Device* device) {
    VNSetThreadSchedulingFromSettings(kThreadName, VNLOG_FILE_LOGGER, __LINE__);
    const uint32_t tid = static_cast<uint32_t>(syscall(SYS_gettid));
    g_MonitorThreadId = tid;
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "threadID: %u (0x%X)", tid, tid);
    FG_HANDLE_INFO& record = *device->GrabberRecord();
    const FGHANDLE handle = MakeGrabberHandle(static_cast<uint32_t>(device->GrabberIndex()));
    MonitorSystemStateRoutineContext context(handle, record.maxAvailableLinks);
    // The thread function ends here, but the thread stays joinable until end_monitor_function
    // joins it.
    if (context.allowed == 0) return;

    VNLOG(Poco::Message::PRIO_INFORMATION, "MonitorSystemState.Period: %ld", static_cast<long>(context.period));
    // The two write results are kept to learn whether the features exist: on
    // FGSTATUS_WRONG_PARAMETER_NAME the loop does not read that feature, leaving the period at its
    // starting value or the brake out of play.
    const FGSTATUS periodWrite = SetGrabberValueInt(handle, "MonitorSystemStatePeriod", context.period, true);
    const FGSTATUS brakeWrite = SetGrabberValueBool(handle, "BlockMonitorSystemState", false, true);
    int64_t timeStamp = 0;
    context.externalTimeStampStatus = GetGrabberValue(handle, "ExternalTimeStamp", &timeStamp, sizeof timeStamp);

    while (record.monitorKeepRunning != 0) {
        if (periodWrite != FGSTATUS_WRONG_PARAMETER_NAME) {
            const int64_t period = GetGrabberValueInt(handle, "MonitorSystemStatePeriod");
            if (period != context.period) {
                VNLOG(Poco::Message::PRIO_INFORMATION, "'MonitorSystemStatePeriod' changed to: %ld",
                      static_cast<long>(period));
                context.period = period;
            }
        }
        // Waiting comes first, so the first step runs one period after the start, and the continue
        // statements below lead back to this wait before anything is tried again.
        if (!Pause(record, PauseOfPeriod(context.period))) break;
        if (context.perform == 0) continue;
        if (brakeWrite != FGSTATUS_WRONG_PARAMETER_NAME && !BrakeAllowsStep(handle)) continue;
        // A firmware call under way or an acceptance test on the board
        // suspends the whole step: no temperature read, no CRC count, no
        // invalidation, no link step.
        if (device->MonitorPause() == 0 && !device->AcceptanceTestSuspended()) device->MonitoringStep(context);
    }
    std::this_thread::sleep_for(kFinalPause);
}
