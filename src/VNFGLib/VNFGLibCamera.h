#pragma once

// Camera calls.

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGCameraInfo.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// What VNFG_CameraScanEx is asked and reports.
typedef struct _VNFGLib_CameraScanParameters {
    // Must be 1.
    uint32_t version;
    // Receives the camera handles; null asks only for the number of camera
    // records.
    CAMHANDLE* pCamHandleArray;
    // In: the array's capacity; out: the handles written.
    int32_t nCameraCount;
    // 1: keep the cameras that are open, with their links.
    uint8_t bRetainOpenCameras;
} VNFGLib_CameraScanParameters;

extern "C" {
// Finds the grabber's cameras and reports the camera records in handle order
// (an empty record in between as 0xFFFFFFFF). The cameras not kept are
// closed first. The status of detection when it failed (the array and count
// hold what was found), else FGSTATUS_OK.
VNFG_API FGSTATUS VNFG_CameraScanEx(FGHANDLE handle, VNFGLib_CameraScanParameters* params);
// A scan into an array of 16 handles that keeps no camera open.
VNFG_API FGSTATUS VNFG_CameraScan(FGHANDLE handle, CAMHANDLE* pCamHandleArray, int* pArraySize);
// A scan that keeps the open cameras; *pArraySize 1 to 16.
VNFG_API FGSTATUS VNFG_UpdateCameraList(FGHANDLE handle, CAMHANDLE* pCamHandleArray, int* pArraySize);
// Opens a scanned camera with its GenICam description: the file
// `xmlFilePath` (may be null), else the setting "CameraXMLPath", the
// grabber's manifest path or the camera's own XML. FGSTATUS_OK also when the
// camera is open already.
VNFG_API FGSTATUS VNFG_CameraOpen2(CAMHANDLE handle, const char* xmlFilePath);
VNFG_API FGSTATUS VNFG_CameraOpen(CAMHANDLE handle, const char* xmlFilePath);
// A camera the board itself presents (the camera-simulator board's): its
// own description in the primary node map, the user's description of the
// camera to emulate (`xmlFilePath`, may be null) in the second map and in the
// board, where the remote grabber fetches it. `valuesFilePath` is only
// logged. FGSTATUS_FEATURE_NOT_IMPLEMENTED for a detected camera;
// FGSTATUS_OK at once when the open camera has this file loaded already.
VNFG_API FGSTATUS VNFG_LoadCameraConfiguration(CAMHANDLE handle, const char* xmlFilePath, const char* valuesFilePath);

// Closes the camera (acquisition stopped, streams deleted). FGSTATUS_OK also
// for a handle that names no camera and for a camera that is not open.
VNFG_API FGSTATUS VNFG_CameraClose(CAMHANDLE handle);
// Stops the camera's acquisition. FGSTATUS_UNKNOWN_HANDLE,
// FGSTATUS_CAMERA_NOT_OPENED or FGSTATUS_CAMERA_NOT_CONNECTED for a camera
// that cannot be addressed.
VNFG_API FGSTATUS VNFG_CameraStop(CAMHANDLE handle);

// Reads `*size` bytes of the open camera's registers at `address`, through
// the camera's register port when it has one. At the XML address 0x88888888
// with the setting "CameraXMLPath" set, the file of the setting is read
// instead: *size becomes its length, FGSTATUS_BUFFER_TOO_SMALL (nothing read)
// when the buffer is smaller, FGSTATUS_MEMORY_ERROR when it cannot be opened.
// A GenICam failure of the port gives FGSTATUS_GENICAM_EXCEPTION and keeps
// its text as the camera's last error.
VNFG_API FGSTATUS VNFG_CameraReadReg(CAMHANDLE handle, uint64_t address, void* buffer, uint32_t* size);
VNFG_API FGSTATUS VNFG_CameraWriteReg(CAMHANDLE handle, uint64_t address, const void* buffer, uint32_t* size);

// One transfer on grabber link `port`, with or without a camera on it; the
// bytes move as they lie in memory. FGSTATUS_INVALID_VALUE for a port at or
// beyond the grabber's link count; a failed transfer gives its mapped
// status, and the block calls then report size 0.
VNFG_API FGSTATUS VNFG_ReadPortReg(FGHANDLE handle, uint32_t port, uint64_t address, uint32_t* value);
VNFG_API FGSTATUS VNFG_WritePortReg(FGHANDLE handle, uint32_t port, uint64_t address, uint32_t value);
VNFG_API FGSTATUS VNFG_ReadPortBlock(FGHANDLE handle, uint32_t port, uint64_t address, void* buffer, uint32_t* size);
VNFG_API FGSTATUS VNFG_WritePortBlock(FGHANDLE handle, uint32_t port, uint64_t address, const void* buffer,
                                      uint32_t* size);

// The camera's description; the camera need not be open. The caller sets
// `version`: 0 fills up to virtualCamera, 1 also deviceFirmwareVersion,
// above 1 gives FGSTATUS_INVALID_VALUE. A null record: FGSTATUS_MEMORY_ERROR.
VNFG_API FGSTATUS VNFG_CameraInfo2(CAMHANDLE handle, VNFGCAMERA_INFO2* info);
VNFG_API FGSTATUS VNFG_CameraInfo(CAMHANDLE handle, VNFGCAMERA_INFO* info);
// The handle of camera record `index` (0 to 31; else FGSTATUS_INVALID_VALUE
// and 0xFFFFFFFF).
VNFG_API FGSTATUS VNFG_GetCameraByIndex(FGHANDLE handle, int index, CAMHANDLE* camHandle);
// The handle of the camera whose user id is `deviceUserID`;
// FGSTATUS_CAMERA_NOT_CONNECTED when no camera has it,
// FGSTATUS_INVALID_VALUE for a null text. *camHandle is 0xFFFFFFFF on
// failure.
VNFG_API FGSTATUS VNFG_GetCameraByDeviceUserID(FGHANDLE handle, const char* deviceUserID, CAMHANDLE* camHandle);
// State of grabber link `port`: 0 not synchronised, 1 synchronised, 0x10
// synchronised while cameras are being detected, 0x11 a camera's link.
VNFG_API FGSTATUS VNFG_GetPortStatus(FGHANDLE handle, int port, uint32_t* status);
// Registers the open camera's frame callback with its context, replacing any
// before; unregistering removes whatever is registered.
VNFG_API FGSTATUS VNFG_CameraCallbackRegister(CAMHANDLE handle, CameraCallbackFunc function, void* userContext);
VNFG_API FGSTATUS VNFG_CameraCallbackUnregister(CAMHANDLE handle, CameraCallbackFunc function);
// Sends an event message to the open camera over its master link;
// FGSTATUS_FEATURE_NOT_IMPLEMENTED on a grabber kind without events.
VNFG_API FGSTATUS VNFG_CameraSendEventMessage(CAMHANDLE handle, uint32_t eventId, const void* buffer, uint32_t size);
// Logs the grabber's DMA and interrupt registers.
VNFG_API FGSTATUS VNFG_CameraDebug(CAMHANDLE handle, int* unused);
}

// The index of the camera record whose user id is `deviceUserID` (only
// records that hold a camera); *index is 0x7FFFFFFFFFFFFFFF on failure.
VNFG_API FGSTATUS VNFG_GetCameraIndex(FGHANDLE handle, const std::string& deviceUserID, long* index);
// The text of the camera's last failure: a GenICam failure of the open
// camera, or why its last open failed (a missing or unreadable description);
// "Unknown camera handle" for a handle that names no scanned camera.
VNFG_API std::string VNFG_GetCameraLastErrorDescription(CAMHANDLE handle);
