/*
 * Manages the power monitor that a board's record owns: whether the board can have one, whether it
 * has one, starting, stopping and configuring it. The public calls resolve handle 0 to the open
 * boards where they support it, and per-board functions then check the handle and work on the
 * record. s_pocxpMonitorsMutex guards the record's monitor pointer and is not recursive, so a
 * function that takes it must not be called by one that holds it. Configuration needs a started
 * monitor; the formula factors come straight from the record and do not.
 */
#include "VNHWMonitorCalls_PoCXP.h"

#include <functional>
#include <mutex>
#include <set>

#include "Internal/VNHWFrame.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "SystemController.h"
#include "VNHWMonitorStateMachine_PoCXP.h"

VNLOGGER_BIND_FILE();

namespace {

// Not a valid board handle, so the calls that give it no special meaning, such as configuration
// and the formula factors, reject it in the handle check.
constexpr VNHWHANDLE kAllPoCXPDevices{0};

// Serialises starting, stopping and configuring the power monitors of the
// process, so that the record's monitor is never used while it is replaced.
std::mutex s_pocxpMonitorsMutex;

// Boards already reported as unable to monitor power.
std::mutex s_reportedMutex;
// Entries stay for the life of the process, so a board reopened under the same handle is not
// reported again.
std::set<unsigned int> s_reportedIncapable;

// True for the first call with a handle, false afterwards: insert tells whether the value was new.
// Lookup and insertion share one lock, so two threads cannot both get true for the same board.
bool FirstIncapableReport(VNHWHANDLE handle) {
    std::lock_guard<std::mutex> lock(s_reportedMutex);
    return s_reportedIncapable.insert(handle.value()).second;
}

// The handle checks; a handle outside the table logs its exit record.
VNHWSTATUS CheckedPoCXPRecord(VNHWHANDLE handle, VNHW_HANDLE_STRUCT** record) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    return VNHW_CheckDriverAccess(handle, record);
}

// Runs `call` for the handle of every open record, in slot order.
void ForEachOpenDevice(const std::function<void(VNHWHANDLE)>& call) {
    // Takes no monitor lock itself, which leaves `call` free to use functions that do.
    for (unsigned slot = 0; slot < VNHW_MAX_DEVICES; ++slot) {
        const std::unique_ptr<VNHW_HANDLE_STRUCT>& record = VNHW_HANDLE_STRUCT_PTRS[slot];
        if (!record || record->handle == INVALID_VNHWHANDLE_VALUE) continue;
        call(VNHWHANDLE(record->handle));
    }
}

// `answer` for one board, or for handle 0 whether any open board answers
// true.
VNHWSTATUS AnyDevice(VNHWHANDLE handle, bool* out, VNHWSTATUS (*answer)(VNHWHANDLE, bool*)) {
    if (out == nullptr) return HW_WRONG_PARAMETER;
    // For a single board the answer's own status comes back, and `out` is left unwritten when the
    // handle check fails. Read it only after HW_OK.
    if (handle != kAllPoCXPDevices) return answer(handle, out);
    *out = false;
    ForEachOpenDevice([&](VNHWHANDLE device) {
        bool yes = false;
        // Once one board has said yes, the rest are passed over without being asked; a board whose
        // check fails counts as no. For the answers no, yes, yes the third board is not queried
        // and the result is true.
        if (!*out && answer(device, &yes) == HW_OK && yes) *out = true;
    });
    return HW_OK;
}

VNHWSTATUS ForAllOrOne(VNHWHANDLE handle, VNHWSTATUS (*call)(VNHWHANDLE)) {
    if (handle != kAllPoCXPDevices) return call(handle);
    // Statuses are dropped: with handle 0, a board that cannot be started does not stop the others
    // and does not show in the result.
    ForEachOpenDevice([&](VNHWHANDLE device) { call(device); });
    return HW_OK;
}

// Takes no monitor lock, so the start and stop functions can call it before taking theirs. A board
// without a system controller is a valid case: HW_OK with false.
VNHWSTATUS CanPoCXPMonitor(VNHWHANDLE handle, bool* can) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckedPoCXPRecord(handle, &record);
    if (status != HW_OK) return status;
    *can = record->systemController && record->systemController->IsSystemCapableI2C_PowerMonitoring();
    return HW_OK;
}

VNHWSTATUS IsPoCXPMonitored(VNHWHANDLE handle, bool* monitored) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckedPoCXPRecord(handle, &record);
    if (status != HW_OK) return status;
    // Guards the pointer against a start or stop in progress. The answer may be out of date as
    // soon as the lock is released.
    std::lock_guard<std::mutex> lock(s_pocxpMonitorsMutex);
    *monitored = record->pocxpMonitor != nullptr;
    return HW_OK;
}

VNHWSTATUS StartPoCXPMonitor(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    VNHWSTATUS status = CheckedPoCXPRecord(handle, &record);
    if (status != HW_OK) return status;
    bool can = false;
    status = CanPoCXPMonitor(handle, &can);
    if (status != HW_OK) return status;
    if (!can) {
        // The log entry appears once per board, while the error status is returned on each
        // attempt, so repeated starts do not fill the log.
        if (FirstIncapableReport(handle))
            VNLOG(Poco::Message::PRIO_ERROR, "Device 0x%X doesn't implement PoCXP monitoring capability",
                  handle.value());
        return HW_POCXP_MONITOR_CANNOT_START;
    }
    std::lock_guard<std::mutex> lock(s_pocxpMonitorsMutex);
    // Checked under the same lock that covers the assignment below, so of two simultaneous starts
    // one creates the monitor and the other gets the error.
    if (record->pocxpMonitor) {
        VNLOG(Poco::Message::PRIO_ERROR, "PoCXP Monitor already created for this device");
        VNHW_LOG_EXIT_ERROR(HW_POCXP_MONITOR_CANNOT_START);
        return HW_POCXP_MONITOR_CANNOT_START;
    }
    std::unique_ptr<VNHWMonitorStateMachine_Abstract> monitor(new VNHWMonitorStateMachine_PoCXP(*record));
    // Called once before the record receives the monitor. If it throws, the new monitor is
    // destroyed and the record stays empty, so a later start is still possible.
    monitor->ReadInput(VNHWMonitorClock::now());
    record->pocxpMonitor = std::move(monitor);
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Exit, Returning success HW_OK (0x%X), Device 0x%X: PoCXP monitoring started", static_cast<unsigned>(HW_OK),
          handle.value());
    return HW_OK;
}

VNHWSTATUS StopPoCXPMonitor(VNHWHANDLE handle) {
    VNLOG_SCOPE(scope);
    VNHW_HANDLE_STRUCT* record = nullptr;
    VNHWSTATUS status = CheckedPoCXPRecord(handle, &record);
    if (status != HW_OK) return status;
    bool can = false;
    status = CanPoCXPMonitor(handle, &can);
    if (status != HW_OK) return status;
    std::lock_guard<std::mutex> lock(s_pocxpMonitorsMutex);
    // Looked at before the capability answer, so an existing monitor is stopped even if the board
    // now reports that it cannot be monitored.
    if (record->pocxpMonitor) {
        // The monitor's destructor stops its thread, which powers every
        // channel off.
        std::unique_ptr<VNHWMonitorStateMachine_Abstract> monitor = std::move(record->pocxpMonitor);
        // Destroyed with the lock held: a start for this board waits until the old monitor is
        // gone, and two monitors never belong to one record.
        monitor.reset();
        VNLOG(Poco::Message::PRIO_INFORMATION, "Device 0x%X: PoCXP monitoring stopped", handle.value());
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning success HW_OK (0x%X)",
                         static_cast<unsigned>(HW_OK));
        return HW_OK;
    }
    // A board that cannot be monitored has nothing to stop, which counts as success. Only a
    // capable board without a monitor reaches the error below.
    if (!can) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning success HW_OK (0x%X)",
                         static_cast<unsigned>(HW_OK));
        return HW_OK;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "PoCXP Monitor wasn't created for device 0x%X", handle.value());
    VNHW_LOG_EXIT_ERROR(HW_POCXP_MONITOR_CANNOT_STOP);
    return HW_POCXP_MONITOR_CANNOT_STOP;
}

// Runs `use` on the record's power monitor under the monitors' lock.
VNHWSTATUS WithPoCXPMonitor(VNHWHANDLE handle, const std::function<void(VNHWMonitorStateMachine_PoCXP&)>& use) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckedPoCXPRecord(handle, &record);
    if (status != HW_OK) return status;
    // Held until `use` returns, so the monitor cannot be stopped or replaced while it is being
    // used.
    std::lock_guard<std::mutex> lock(s_pocxpMonitorsMutex);
    if (!record->pocxpMonitor) {
        VNLOG(Poco::Message::PRIO_ERROR, "PoCXP Monitor wasn't created for device 0x%X", handle.value());
        VNHW_LOG_EXIT_ERROR(HW_POCXP_MONITOR_CANNOT_STOP);
        return HW_POCXP_MONITOR_CANNOT_STOP;
    }
    // The record stores the abstract type, but configuration belongs to the PoCXP machine. The
    // checked cast gives null for another kind of machine, which is reported as HW_UNKNOWN_ERROR.
    auto* monitor = dynamic_cast<VNHWMonitorStateMachine_PoCXP*>(record->pocxpMonitor.get());
    if (monitor == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to get access to PoCXP Monitor for device 0x%X", handle.value());
        VNHW_LOG_EXIT_ERROR(HW_UNKNOWN_ERROR);
        return HW_UNKNOWN_ERROR;
    }
    // `use` must not call a function that takes the monitors' lock, as that would deadlock, nor
    // keep the reference once it returns.
    use(*monitor);
    return HW_OK;
}

// Shared by both factor getters; the member pointer selects which double of the record is read.
// The output is set to 0.0 before the handle is checked, so a failed call leaves 0.0 and not an
// old value.
VNHWSTATUS FormulaFactor(VNHWHANDLE handle, double* factor, double VNHW_HANDLE_STRUCT::*member) {
    if (factor == nullptr) return HW_WRONG_PARAMETER;
    *factor = 0.0;
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = CheckedPoCXPRecord(handle, &record);
    if (status != HW_OK) return status;
    *factor = record->*member;
    return HW_OK;
}

}  // namespace

VNHWSTATUS VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(VNHWHANDLE handle, double* factor) {
    return FormulaFactor(handle, factor, &VNHW_HANDLE_STRUCT::pocxpVoltageFactor);
}

VNHWSTATUS VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(VNHWHANDLE handle, double* factor) {
    return FormulaFactor(handle, factor, &VNHW_HANDLE_STRUCT::pocxpCurrentFactor);
}

VNHWSTATUS VNHW_CanPoCXPMonitor(VNHWHANDLE handle, bool* can) { return AnyDevice(handle, can, &CanPoCXPMonitor); }

VNHWSTATUS VNHW_IsPoCXPMonitored(VNHWHANDLE handle, bool* monitored) {
    return AnyDevice(handle, monitored, &IsPoCXPMonitored);
}

VNHWSTATUS VNHW_StartPoCXPMonitor(VNHWHANDLE handle) { return ForAllOrOne(handle, &StartPoCXPMonitor); }

VNHWSTATUS VNHW_StopPoCXPMonitor(VNHWHANDLE handle) {
    // Does not use ForAllOrOne, because StopPoCXPMonitor logs an error for a capable board that
    // has no monitor, and that is an ordinary state when stopping all.
    VNLOG_SCOPE(scope);
    if (handle != kAllPoCXPDevices) return StopPoCXPMonitor(handle);
    // Every board whose monitor runs: one that a request stopped already, or
    // that has nothing to monitor, has nothing to stop.
    ForEachOpenDevice([](VNHWHANDLE device) {
        bool monitored = false;
        // The lock is released between the two calls. If another thread stops the monitor in that
        // gap, StopPoCXPMonitor finds none and its status is dropped.
        if (IsPoCXPMonitored(device, &monitored) == HW_OK && monitored) StopPoCXPMonitor(device);
    });
    return HW_OK;
}

VNHWSTATUS VNHW_PoCXPGetConfiguration(VNHWHANDLE handle, std::string& configuration) {
    // The string is assigned only when a monitor was reached; on failure it keeps its previous
    // contents.
    return WithPoCXPMonitor(
        handle, [&](VNHWMonitorStateMachine_PoCXP& monitor) { configuration = monitor.GetConfiguration(); });
}

VNHWSTATUS VNHW_PoCXPSetConfiguration(VNHWHANDLE handle, const char* configuration) {
    // Must come before the copy below, since building a std::string from a null pointer is
    // undefined. The copy itself is made before the lock is taken.
    if (configuration == nullptr) return HW_WRONG_PARAMETER;
    const std::string text(configuration);
    return WithPoCXPMonitor(handle, [&](VNHWMonitorStateMachine_PoCXP& monitor) { monitor.SetConfiguration(text); });
}

void VNHW_ReleasePoCXPMonitor(VNHW_HANDLE_STRUCT& record) {
    std::lock_guard<std::mutex> lock(s_pocxpMonitorsMutex);
    // A record without a monitor is normal here and returns silently, where StopPoCXPMonitor would
    // report an error for a capable board. The handle is not checked, so the caller must pass a
    // live record.
    if (!record.pocxpMonitor) return;
    record.pocxpMonitor.reset();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Device 0x%X: PoCXP monitoring stopped", record.handle);
}
