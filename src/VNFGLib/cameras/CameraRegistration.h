#pragma once

// Camera registration: a camera that detection found becomes a camera record
// with a handle, its connection data, the identification texts read over its
// link, its link layout in "LinksConnectionMask" and, on a board shared
// between processes, an entry of the board's shared cameras table.

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGCameraInfo.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "records/CAMERA_DETECTION_DETAILS.h"

typedef unsigned int (*CameraRegsRead_t)(unsigned int cameraHandle, unsigned long address, void* buffer,
                                         unsigned int length);
typedef unsigned int (*CameraRegsWrite_t)(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                          unsigned int length);

// Installs the camera register functions that registration reads the
// identification through; every grabber open calls it.
VNFG_API void set_detection_interfaces(CameraRegsRead_t read, CameraRegsWrite_t write);

// The eight-character connection string of a camera: per host link 0 to 7
// '-' when the camera does not use it, else '0' + the camera connection it
// carries. `connections` are a master link's record elements; at most
// `count` are taken.
VNFG_API std::string CameraConnectionString(const uint32_t* connections, uint32_t count);

// Creates a camera record for `details` in the first free record (on a
// shared board also free in the shared table): FGSTATUS_UNKNOWN_HANDLE,
// FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS, or FGSTATUS_OK with the handle.
VNFG_API FGSTATUS addCameraToList(FGHANDLE handle, uint32_t* cameraHandle, const CAMERA_DETECTION_DETAILS& details,
                                  uint32_t linkConfig);
// Stores a camera's master link, link mask, speed, ConnectionConfig and
// control packet size.
VNFG_API FGSTATUS updateCameraConnectionData(CAMHANDLE camera, uint32_t masterLink, uint32_t linkConfig);
VNFG_API void update_camera_connectivity_data(uint8_t grabberIndex, uint8_t cameraIndex, uint32_t masterLink,
                                              uint32_t linkConfig);
// Reads the camera's identification into its record, by the grabber's link
// type; read failures leave the texts as they were.
VNFG_API void getCameraDescriptiveDetails(CAMHANDLE camera);
VNFG_API FGSTATUS getCameraDescriptiveDetails_CLHS(CAMHANDLE camera);
VNFG_API FGSTATUS getCameraDescriptiveDetails_GigE(CAMHANDLE camera);
// Sets "LinksConnectionMask" of the camera from its master link's record.
VNFG_API void update_grabber_mask(uint8_t grabberIndex, uint8_t cameraIndex, CAMHANDLE camera);
// Lets the optional plug-in rewrite the description.
VNFG_API void CallfnVNFGCAMERA_INFO2_Update(VNFGCAMERA_INFO2* info);
