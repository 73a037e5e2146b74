#pragma once

// The power-over-CoaXPress monitoring calls: whether a board can monitor
// camera power, starting, stopping and configuring its power monitor, and
// the factors that turn ADC readouts into millivolts and milliamps.
//
// Every call checks its handle first: a handle outside 0x100..0x107 gives
// HW_NOT_FOUND, a slot without an open board HW_DEVICE_NOT_OPEN, a board
// without a driver table HW_CANNOT_LOAD_LIBRARY. Where noted, handle 0
// means every open board: the call runs for each, ignores their results and
// returns HW_OK. A null output or text gives HW_WRONG_PARAMETER. Outputs are
// written only on success, except the 0.0 the factor calls store first.

#include <string>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

// *factor = 0.0, then the board's "VNHWLib.PoCXP.ADCReadout.VoltageFormulaFrom".
VNHWSTATUS VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(VNHWHANDLE handle, double* factor);
// *factor = 0.0, then the board's "VNHWLib.PoCXP.ADCReadout.CurrentFormulaFrom".
VNHWSTATUS VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(VNHWHANDLE handle, double* factor);

// Whether the board can run the power monitor (handle 0: whether any open
// board can; false and HW_OK with none open).
VNHWSTATUS VNHW_CanPoCXPMonitor(VNHWHANDLE handle, bool* can);
// Whether the board's power monitor runs (handle 0: on any open board).
VNHWSTATUS VNHW_IsPoCXPMonitored(VNHWHANDLE handle, bool* monitored);

// Starts the board's power monitor (handle 0: of every open board).
// HW_POCXP_MONITOR_CANNOT_START for a board that cannot monitor power (its
// error logged once per handle) or already has a monitor.
VNHWSTATUS VNHW_StartPoCXPMonitor(VNHWHANDLE handle);
// Stops the board's power monitor, which switches every channel off
// (handle 0: every monitor that runs, HW_OK). HW_OK for a board that cannot
// monitor power; HW_POCXP_MONITOR_CANNOT_STOP for a capable board without
// monitor.
VNHWSTATUS VNHW_StopPoCXPMonitor(VNHWHANDLE handle);

// The power monitor's configuration, one character per channel ('A'
// automatic, '0' off); HW_POCXP_MONITOR_CANNOT_STOP without a monitor.
VNHWSTATUS VNHW_PoCXPGetConfiguration(VNHWHANDLE handle, std::string& configuration);
// Changes the configuration; '-' leaves a channel as it is, so "-0"
// switches only channel 1 off. HW_POCXP_MONITOR_CANNOT_STOP without a
// monitor.
VNHWSTATUS VNHW_PoCXPSetConfiguration(VNHWHANDLE handle, const char* configuration);

// Device close: destroys the record's power monitor, if any, while the
// board is still open (its thread switches every channel off).
void VNHW_ReleasePoCXPMonitor(VNHW_HANDLE_STRUCT& record);
