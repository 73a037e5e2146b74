#pragma once

// Grabber calls: scan, open and close, what a grabber reports, and the
// callbacks through which it reports what happens on the board.

#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNHWDeviceInfo.h"

extern "C" {
// Scans the boards and returns how many were found (0 to 8); copies up to
// min(found, count, 8) product ids into `pids` when it is not null. The first
// scan of the process initialises the library; an open needs a scan first.
VNFG_API int VNFG_Scan(unsigned* pids, int count);
// Scans and stores the count; FGSTATUS_INVALID_VALUE for a null `count`.
VNFG_API FGSTATUS VN_DeviceScan(unsigned* count);
// Fills the caller's versioned record (the caller zero-fills it and sets its
// version) for board `index` of the last scan. FGSTATUS_INVALID_VALUE for a
// bad index or version, FGSTATUS_UNKNOWN_ERROR for any other failure.
VNFG_API FGSTATUS VN_DeviceInfo(int index, VN_DEVICE_INFO* info);
// The display name of a scanned board, valid while the process runs.
VNFG_API const char* VN_DeviceDisplayName(int index);

// Opens grabber `index` of the last scan and returns its handle,
// (index + 1) << 16, or INVALID_FGHANDLE. Index -1 initialises the library
// when needed and opens index 0. Opening an open grabber returns its handle
// again and changes nothing. `projectFile` (may be null) names a values file
// applied once the grabber is open. A failed open leaves nothing behind but
// its reason, which VNFG_GetGrabberLastErrorDescription gives for the handle
// the open would have returned until the index is opened again.
VNFG_API FGHANDLE VNFG_Open(int index);
VNFG_API FGHANDLE VNFG_OpenEx(int index, const char* projectFile);
// Closes the grabber: callbacks off, cameras closed, monitor thread ended,
// node maps released, board closed. FGSTATUS_UNKNOWN_HANDLE for a handle that
// names no open grabber.
VNFG_API FGSTATUS VNFG_Close(FGHANDLE handle);

// The grabber's health record (the caller sets its version).
// FGSTATUS_HARDWARE_ERROR when the board's system module gives no status.
VNFG_API FGSTATUS VNDevice_GetStatus(FGHANDLE handle, _VNDEVICE_STATUS* status);
// "Ok", or the grabber's errors and warnings; the text stays valid until the
// next status query of the grabber or its close.
VNFG_API FGSTATUS VNDevice_GetStatusString(FGHANDLE handle, const char** text);

// Device events: every registered function is called, in ascending address
// order, on the thread that fires the event (the monitor thread for
// temperature and lost cameras). Registering a function again replaces its
// context. Unregistering never fails.
VNFG_API FGSTATUS VNDeviceEventCallBackRegister(FGHANDLE handle, VNDeviceEventCallBack userFunc, void* userContext);
VNFG_API FGSTATUS VNDeviceEventCallBackUnregister(FGHANDLE handle, VNDeviceEventCallBack userFunc);

// The grabber frame callback: one per grabber, called for every completed
// frame before the stream and camera callbacks. Registering replaces the
// previous one; unregistering clears it whatever function is given.
VNFG_API FGSTATUS VNFG_CallbackRegister(FGHANDLE handle, GrabberCallbackFunc userFunc, void* userContext);
VNFG_API FGSTATUS VNFG_CallbackUnregister(FGHANDLE handle, GrabberCallbackFunc userFunc);

// Aux data: the board's interrupt notifications (IO controller state, line
// counters) as VNFG_AUX_DATA records, to every registered function in
// ascending address order, on the hardware layer's interrupt or broadcast
// thread. A function registered twice keeps its first context; a null
// function is refused with FGSTATUS_INVALID_VALUE. Unregistering a null
// function removes every callback of the grabber.
VNFG_API FGSTATUS VNFG_AuxDataCallbackRegister(FGHANDLE handle, VNFG_AuxDataCallback userFunc, void* userContext);
VNFG_API FGSTATUS VNFG_AuxDataCallbackUnregister(FGHANDLE handle, VNFG_AuxDataCallback userFunc);

// Sends an event message to a port of the device;
// FGSTATUS_FEATURE_NOT_IMPLEMENTED on device kinds without event support.
VNFG_API FGSTATUS VNFG_DevicePortSendEventMessage(FGHANDLE handle, unsigned int port, unsigned int eventId,
                                                  const void* buffer, unsigned int size);
}

// The description of the last GenICam exception met in a call on the grabber
// (empty when none). For the handle of a grabber whose last open failed, the
// reason of that failure (for a refused project file: "Failed to load project
// file PATH: " and why). Otherwise "Unknown frame grabber handle" for a
// handle that names no open grabber.
VNFG_API std::string VNFG_GetGrabberLastErrorDescription(FGHANDLE handle);
