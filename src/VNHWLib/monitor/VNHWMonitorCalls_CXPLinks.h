#pragma once

// The CoaXPress connection discovery calls: start the discovery of the
// cameras behind a board's links, wait for it, read what it found, stop it.
//
// Every call checks its handle first: a handle outside 0x100..0x107 gives
// HW_NOT_FOUND, a slot without an open board HW_DEVICE_NOT_OPEN, a board
// without a driver table HW_CANNOT_LOAD_LIBRARY. Where noted, handle 0
// means every open board: the call runs for each, ignores their results and
// returns HW_OK. Starts, waits and stops are serialised within the process.

#include <cstdint>
#include <vector>

#include "CXPConnectionInfo.h"
#include "VNHWHandle.h"
#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

// Starts the board's discovery on the process's monitor thread (handle 0:
// of every open board). HW_CAMERA_MONITOR_CANNOT_START when one is already
// there, finished or not.
VNHWSTATUS VNHW_StartCXPConnectionsMonitor(VNHWHANDLE handle, const CXPConnectionsMonitorSettings& settings);
// Waits up to `milliseconds` for the board's discovery to finish (handle 0:
// for each open board in turn). HW_CAMERA_MONITOR_TIMEOUT when it has not;
// HW_CAMERA_MONITOR_CANNOT_STOP when none was started.
VNHWSTATUS VNHW_WaitCXPConnectionsMonitor(VNHWHANDLE handle, uint32_t milliseconds);
// Destroys the board's discovery, finished or not (handle 0: of every open
// board); what it found stays readable. HW_CAMERA_MONITOR_CANNOT_STOP when
// there is none.
VNHWSTATUS VNHW_StopCXPConnectionsMonitor(VNHWHANDLE handle);
// Points `connections` at the board's list of connections found by its last
// discovery (null first, and on failure). The list is rebuilt while a
// discovery runs: read it after a successful wait.
VNHWSTATUS VNHW_GetCXPConnectionsInfo(VNHWHANDLE handle, const std::vector<CXP_CONNECTION_INFO>*& connections);

// Device close: destroys the record's discovery, if any, while the board is
// still open.
void VNHW_ReleaseCXPConnectionsMonitor(VNHW_HANDLE_STRUCT& record);
