/*
 * Keeps the process's service role as two flags on top of the ServiceLock singleton: one says that
 * this process took the lock, the other that the service was declared active. The usual order is
 * lock, activate, deactivate, unlock. Deactivation releases the open boards and needs the lock
 * flag, so it has to come before unlocking. Exceptions from the lock code are logged and turned
 * into status codes here.
 */
#include "VNHWService.h"

#include <cerrno>
#include <exception>
#include <string>

#include "Internal/VNHWServiceLock.h"
#include "VNHWBoardMonitorCalls.h"
#include "VNHWControllerAccess.h"
#include "VNHWFrame.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Set and cleared by the service's start-up and shut-down code on one thread.
bool s_isServiceProcess = false;
// Independent of the lock flag: activation without requireServiceProcess sets it in any process,
// and unlocking does not clear it.
bool s_isServiceActive = false;

// Stops the board monitor and disables the grabber CSR of every open board.
void ReleaseOpenBoards() {
    // Walks the whole slot table, skipping slots without a record or with an invalid handle. A
    // failure on one board is logged and does not keep the others from being released.
    for (unsigned int slot = 0; slot < VNHW_MAX_DEVICES; ++slot) {
        const VNHW_HANDLE_STRUCT* record = VNHW_HANDLE_STRUCT_PTRS[slot].get();
        if (record == nullptr || record->handle == INVALID_VNHWHANDLE_VALUE) continue;
        const VNHWHANDLE handle(record->handle);
        const VNHWSTATUS monitor = StopMonitor(handle);
        if (monitor == HW_OK)
            VNLOG(Poco::Message::PRIO_INFORMATION, "StopMonitor result:  0x%X", monitor);
        else
            VNLOG(Poco::Message::PRIO_ERROR, "StopMonitor result:  0x%X", monitor);
        const VNHWSTATUS csr = VNHW_CSRControllerDeviceDisable(handle);
        if (csr == HW_OK)
            VNLOG(Poco::Message::PRIO_INFORMATION, "VNHW_CSRControllerDeviceDisable result: 0x%X", csr);
        else
            VNLOG(Poco::Message::PRIO_ERROR, "VNHW_CSRControllerDeviceDisable result: 0x%X", csr);
    }
}

}  // namespace

VNHWSTATUS VNHW_LockService() {
    try {
        // Taking a lock that this process already holds succeeds again, so a repeated call is
        // harmless.
        if (!ServiceLock::Instance().LockLockFile()) return HW_SERVICE_LOCK_FAILED;
        s_isServiceProcess = true;
        return HW_OK;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception: %s", e.what());
        return HW_SERVICE_EXCEPTION;
    }
}

std::string VNHW_ServiceLockFailure() {
    const ServiceLock& lock = ServiceLock::Instance();
    // A held lock or no recorded error gives an empty text.
    if (lock.fd() >= 0 || lock.lastErrorNumber() == 0) return std::string();
    const std::string path = ServiceLock::LockFilePath();
    // EWOULDBLOCK is what a non-blocking flock reports when the lock is held elsewhere; other
    // errors are shown with their own text.
    if (lock.lastErrorNumber() == EWOULDBLOCK)
        return "another process holds the service lock '" + path + "': a service already runs";
    return "cannot take the service lock '" + path + "': " + lock.lastErrorText();
}

VNHWSTATUS VNHW_UnlockService() {
    // The flag is cleared only after the unlock returned, so an exception leaves this process
    // marked as the service.
    if (!s_isServiceProcess) return HW_SERVICE_NOT_SERVICE_PROCESS;
    try {
        ServiceLock::Instance().UnlockLockFile();
        s_isServiceProcess = false;
        return HW_OK;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception: %s", e.what());
        return HW_SERVICE_UNLOCK_EXCEPTION;
    }
}

VNHWSTATUS VNHW_IsServiceProcess(bool* isService) {
    *isService = s_isServiceProcess;
    return HW_OK;
}

VNHWSTATUS VNHW_IsServiceActive(bool* isActive) {
    *isActive = s_isServiceActive;
    return HW_OK;
}

VNHWSTATUS VNHW_ServiceActivate(bool requireServiceProcess) {
    if (requireServiceProcess && !s_isServiceProcess) return HW_SERVICE_NOT_SERVICE_PROCESS;
    s_isServiceActive = true;
    return HW_OK;
}

VNHWSTATUS VNHW_ServiceDeactivate() {
    if (!s_isServiceProcess) return HW_SERVICE_NOT_SERVICE_PROCESS;
    // A second deactivation returns here, so the boards are not released twice.
    if (!s_isServiceActive) return HW_OK;
    ReleaseOpenBoards();
    s_isServiceActive = false;
    return HW_OK;
}

VNHWSTATUS VNHW_IsServiceRunning(bool* running) {
    try {
        std::string reason;
        // The probe opens the file anew, so it reports Held for this process's own lock as well.
        const ServiceLock::ProbeResult result = ServiceLock::Instance().Probe(&reason);
        *running = result == ServiceLock::ProbeResult::Held;
        if (result != ServiceLock::ProbeResult::Failed) return HW_OK;
        // Not known to run: a lock file that cannot be probed is reported as
        // what it is, not taken for a running service.
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot probe the service lock: %s", reason.c_str());
        return HW_SERVICE_LOCK_FAILED;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception: %s", e.what());
        return HW_SERVICE_EXCEPTION;
    }
}
