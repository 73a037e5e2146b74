#pragma once

// The service role: one process on the machine, the one that holds the
// service lock file, owns the boards that several processes share and
// answers the others' requests.
//
// The lock file is "VNService.lock" in the folder named by VORN_ZANDREL_LOGS,
// else in the IPC folder (VNIpcFolder.h; "/tmp" by default). The lock ends with its descriptor, so also when the
// service dies.

#include <string>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// Takes the service lock without waiting: HW_OK (this process is now the
// service), HW_SERVICE_LOCK_FAILED when the file cannot be opened or another
// process holds the lock, HW_SERVICE_EXCEPTION on an exception.
VNHWSTATUS VNHW_LockService();

// Why the last VNHW_LockService of this process failed, for the operator:
// the lock file's path and either that another process holds it (a service
// already runs) or why it cannot be opened or locked. Empty when no attempt
// failed.
std::string VNHW_ServiceLockFailure();

// Releases the lock: HW_SERVICE_NOT_SERVICE_PROCESS when this process is not
// the service, HW_SERVICE_UNLOCK_EXCEPTION on an exception, else HW_OK.
VNHWSTATUS VNHW_UnlockService();

VNHWSTATUS VNHW_IsServiceProcess(bool* isService);
VNHWSTATUS VNHW_IsServiceActive(bool* isActive);

// Declares the service active. With requireServiceProcess, refuses
// (HW_SERVICE_NOT_SERVICE_PROCESS) in a process that does not hold the lock.
VNHWSTATUS VNHW_ServiceActivate(bool requireServiceProcess);

// Ends the active state of the service: HW_SERVICE_NOT_SERVICE_PROCESS in
// another process, else HW_OK.
VNHWSTATUS VNHW_ServiceDeactivate();

// Whether some process holds the service lock (this one included); no lock
// file answers false. Leaves this process's own lock in place. A lock file
// that cannot be opened or locked, or that another user planted, gives
// HW_SERVICE_LOCK_FAILED (logged, *running false); HW_SERVICE_EXCEPTION on
// an exception.
VNHWSTATUS VNHW_IsServiceRunning(bool* running);

// The device's sharing mode as decided at open: true when the board is shared
// with the service (in the service: when interrupt sharing was asked for).
// HW_NOT_FOUND, HW_DEVICE_NOT_OPEN or HW_CANNOT_LOAD_LIBRARY for a handle that
// names no open board.
VNHWSTATUS VNHW_IsInterProcessSharingSupported(VNHWHANDLE handle, bool* shared);
