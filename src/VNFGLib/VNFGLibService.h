#pragma once

// Requests to the hardware service, the daemon that owns the boards at boot.
// Each call sends one text request to the service endpoint (the conf setting
// "VNServiceIpcAddress", default "VNDaemon") and judges its reply; a reply
// beginning "T:ACK:" acknowledges. Calls of one process are serialised.
//
// Every call returns FGSTATUS_SERVICE_UNREACHABLE (or false) when the service
// cannot be reached or does not reply, after presetting its output to the
// failure value; a call that takes a grabber handle returns
// FGSTATUS_UNKNOWN_HANDLE before anything is sent when the handle names no
// open grabber.

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

extern "C" {
// *running: whether the service answers a ping. Always FGSTATUS_OK.
VNFG_API FGSTATUS VNFG_ServiceIsRunning(bool* running);
VNFG_API FGSTATUS VNFG_ServiceSuspend();
VNFG_API FGSTATUS VNFG_ServiceResumeSuspend();
// *suspended is true until the service answers.
VNFG_API FGSTATUS VNFG_ServiceIsSuspended(bool* suspended);
// The service's log channel; in the service process, this process's own.
VNFG_API FGSTATUS VNFG_ServiceGetCurrentLoggerChannel(unsigned* channel);
VNFG_API FGSTATUS VNFG_ServiceSwitchLoggerChannel(unsigned channel);
VNFG_API FGSTATUS VNFG_ServiceCanMonitorPoCXP(FGHANDLE handle, bool* can);
VNFG_API FGSTATUS VNFG_ServiceIsPoCXPMonitored(FGHANDLE handle, bool* monitored);
// Handle 0 applies to every board.
VNFG_API FGSTATUS VNFG_ServiceMonitorPoCXP(FGHANDLE handle, bool activate);
VNFG_API FGSTATUS VNFG_ServiceDoesPoCXPMonitorAutoStart(bool* autoStart);
VNFG_API FGSTATUS VNFG_ServiceSetPoCXPMonitorAutoStart(bool autoStart);
VNFG_API FGSTATUS VNFG_MonitorConnectedCameras(FGHANDLE handle, bool activate);
}

// Sends a power-over-CoaXPress command for one channel (0 to 7) or for all
// (a negative channel) and copies the first `size` characters of the
// configuration the service answers with into `buffer` (no terminating zero).
VNFG_API FGSTATUS VNFG_PoCXPCommand(FGHANDLE handle, PocxCommand command, int channel, char* buffer, unsigned size);
