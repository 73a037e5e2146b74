/*
 * Runs the connection discovery of a board as a state machine owned by the board's record. The
 * start, wait and stop calls either go to one board or, for handle 0, repeat the same internal
 * function over the open boards. Start creates the machine, registers it with the monitor thread
 * and stores it; wait and stop then go by whether the record holds one. The connections found live
 * in the record, not in the machine, so they outlast a stop.
 */
#include "VNHWMonitorCalls_CXPLinks.h"

#include <memory>
#include <mutex>

#include "Internal/VNHWFrame.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "VNHWMonitorStateMachine_CXPLinks.h"
#include "VNHWMonitorThread.h"

VNLOGGER_BIND_FILE();

namespace {

// The handle that means every open board.
constexpr unsigned int kAllDevices = 0;

// Serialises the calls that create, wait for and destroy discovery machines,
// so that a wait never meets a machine being destroyed.
std::mutex s_monitorsMutex;

// The record of a handle after the three checks; null with the status in
// `status` otherwise.
VNHW_HANDLE_STRUCT* CheckedRecord(VNHWHANDLE handle, VNHWSTATUS& status) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    status = VNHW_CheckDriverAccess(handle, &record);
    // Only a handle outside the table is logged here; the other failures go back to the caller as
    // a bare status.
    if (status == HW_NOT_FOUND) VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
    return status == HW_OK ? record : nullptr;
}

// Runs `call` with the handle of every open board in slot order; HW_OK.
template <class Call>
VNHWSTATUS ForEveryDevice(Call call) {
    for (const auto& record : VNHW_HANDLE_STRUCT_PTRS) {
        // A slot counts as open only when it has a record and that record carries a valid handle.
        if (!record || record->handle == INVALID_VNHWHANDLE_VALUE) continue;
        // The result is dropped, so a board that fails does not keep the later ones from their
        // turn.
        call(VNHWHANDLE(record->handle));
    }
    return HW_OK;
}

VNHWSTATUS StartCXPConnectionsMonitor(VNHWHANDLE handle, const CXPConnectionsMonitorSettings& settings) {
    VNHWSTATUS status = HW_OK;
    VNHW_HANDLE_STRUCT* record = CheckedRecord(handle, status);
    if (record == nullptr) return status;
    std::lock_guard<std::mutex> lock(s_monitorsMutex);
    // Tests only that a machine exists, not whether its discovery is over: a second start needs a
    // stop in between.
    if (record->cxpConnectionsMonitor) {
        VNLOG(Poco::Message::PRIO_ERROR, "CXP Connections Monitor already created for this device");
        VNHW_LOG_EXIT_ERROR(HW_CAMERA_MONITOR_CANNOT_START);
        return HW_CAMERA_MONITOR_CANNOT_START;
    }
    std::unique_ptr<VNHWMonitorStateMachine_Abstract> machine(new VNHWMonitorStateMachine_CXPLinks(*record, settings));
    // Registration comes before the record takes ownership. If it throws, the local pointer
    // destroys the machine and the record stays empty.
    RegisterStateMachineInMonitorThread(*machine);
    // Moving the pointer leaves the machine at its address, so the reference given to the monitor
    // thread still holds.
    record->cxpConnectionsMonitor = std::move(machine);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}

VNHWSTATUS WaitCXPConnectionsMonitor(VNHWHANDLE handle, uint32_t milliseconds) {
    VNHWSTATUS status = HW_OK;
    VNHW_HANDLE_STRUCT* record = CheckedRecord(handle, status);
    if (record == nullptr) return status;
    // Held for the whole wait, which keeps the machine alive while it is used. It also means that
    // a 5000 ms wait on one board can delay a start, stop or close on another by as much.
    std::lock_guard<std::mutex> lock(s_monitorsMutex);
    if (!record->cxpConnectionsMonitor) {
        VNLOG(Poco::Message::PRIO_ERROR, "CXP Connections Monitor wasn't created for this device");
        VNHW_LOG_EXIT_ERROR(HW_CAMERA_MONITOR_CANNOT_STOP);
        return HW_CAMERA_MONITOR_CANNOT_STOP;
    }
    // A timeout leaves the machine in place, so the caller can wait again or stop it.
    if (!record->cxpConnectionsMonitor->Wait(milliseconds)) {
        VNLOG(Poco::Message::PRIO_WARNING, "Timeout %u milliseconds", milliseconds);
        return HW_CAMERA_MONITOR_TIMEOUT;
    }
    return HW_OK;
}

VNHWSTATUS StopCXPConnectionsMonitor(VNHWHANDLE handle) {
    VNHWSTATUS status = HW_OK;
    VNHW_HANDLE_STRUCT* record = CheckedRecord(handle, status);
    if (record == nullptr) return status;
    std::lock_guard<std::mutex> lock(s_monitorsMutex);
    if (!record->cxpConnectionsMonitor) {
        VNLOG(Poco::Message::PRIO_ERROR, "CXP Connections Monitor wasn't created for this device");
        VNHW_LOG_EXIT_ERROR(HW_CAMERA_MONITOR_CANNOT_STOP);
        return HW_CAMERA_MONITOR_CANNOT_STOP;
    }
    // Its destructor unregisters it from the monitor thread; the last one to
    // go takes the thread object with it.
    std::unique_ptr<VNHWMonitorStateMachine_Abstract> machine = std::move(record->cxpConnectionsMonitor);
    // The record's pointer is already null when the destructor runs, and the lock is still held,
    // so a new start cannot overlap with the old machine's removal.
    machine.reset();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}

}  // namespace

VNHWSTATUS VNHW_StartCXPConnectionsMonitor(VNHWHANDLE handle, const CXPConnectionsMonitorSettings& settings) {
    // Tested before the handle checks, which would turn 0 away as HW_NOT_FOUND.
    if (handle.value() == kAllDevices)
        return ForEveryDevice([&settings](VNHWHANDLE device) { StartCXPConnectionsMonitor(device, settings); });
    return StartCXPConnectionsMonitor(handle, settings);
}

VNHWSTATUS VNHW_WaitCXPConnectionsMonitor(VNHWHANDLE handle, uint32_t milliseconds) {
    VNLOG_SCOPE_MSG(scope, "%d milliseconds", milliseconds);
    // Each board gets the full time in turn: with three open boards and 1000 ms the call can take
    // about 3000 ms. It returns HW_OK even when some of them time out, so ask per board when the
    // outcome matters.
    if (handle.value() == kAllDevices)
        return ForEveryDevice([milliseconds](VNHWHANDLE device) { WaitCXPConnectionsMonitor(device, milliseconds); });
    return WaitCXPConnectionsMonitor(handle, milliseconds);
}

VNHWSTATUS VNHW_StopCXPConnectionsMonitor(VNHWHANDLE handle) {
    if (handle.value() == kAllDevices) return ForEveryDevice(StopCXPConnectionsMonitor);
    return StopCXPConnectionsMonitor(handle);
}

VNHWSTATUS VNHW_GetCXPConnectionsInfo(VNHWHANDLE handle, const std::vector<CXP_CONNECTION_INFO>*& connections) {
    connections = nullptr;
    VNHWSTATUS status = HW_OK;
    VNHW_HANDLE_STRUCT* record = CheckedRecord(handle, status);
    if (record == nullptr) return status;
    // Hands out the record's own vector, not a copy: the caller frees nothing and must not use the
    // pointer after the record is gone. No lock protects the reading.
    connections = &record->cxpConnections;
    return HW_OK;
}

void VNHW_ReleaseCXPConnectionsMonitor(VNHW_HANDLE_STRUCT& record) {
    // Works on the record directly, without handle checks. A record with no discovery is fine,
    // since resetting an empty pointer does nothing.
    std::lock_guard<std::mutex> lock(s_monitorsMutex);
    std::unique_ptr<VNHWMonitorStateMachine_Abstract> machine = std::move(record.cxpConnectionsMonitor);
    machine.reset();
}
