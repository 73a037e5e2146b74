#pragma once

// The bridge between the serial ports (the port side: the Camera Link serial
// calls and their port objects) and the open cameras whose descriptions
// announce serial ports (the device side: the camera records and the
// grabber device that carries their bytes as camera events).
//
// Both sides run in this process; the adapter between them calls the port
// side directly. Bytes flow: application write -> port -> SerIPC_DataToDevice
// -> SerDev_DataToDevice -> the device's SendEvent -> camera; camera -> camera
// event -> the camera's event callback -> SerDev_SerialDataFromCamera ->
// adapter -> SerPort_DataFromDevice -> port pushData -> application.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"

struct FG_CAMERA_INTERNAL_INFO;

struct SerialPortIdElement {
    uint32_t cameraHandle;
    uint32_t portIndex;
};

// The in-process adapter: every operation hands its request to the port
// side and returns an FGSTATUS.
class VNFG_API SerialAdapterCommInternal {
public:
    virtual ~SerialAdapterCommInternal() = default;
    virtual bool isExternalControl() const { return false; }
    virtual FGSTATUS SerDev_SerialDeviceList(const std::vector<SerialPortIdElement>& list);
    virtual FGSTATUS SerDev_SerialDataFromDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size);
    virtual FGSTATUS SerDev_SerialDeviceClosed(uint32_t handle);
    virtual FGSTATUS SerDev_ConnectAck(uint32_t handle, uint32_t index);
};

// The adapter that would hand the requests to a port side in another
// process. This build has no such process: every forward reports
// FGSTATUS_FEATURE_NOT_IMPLEMENTED.
class VNFG_API SerialAdapterCommExternal : public SerialAdapterCommInternal {
public:
    bool isExternalControl() const override { return true; }
    FGSTATUS SerDev_SerialDeviceList(const std::vector<SerialPortIdElement>& list) override;
    FGSTATUS SerDev_SerialDataFromDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size) override;
    FGSTATUS SerDev_SerialDeviceClosed(uint32_t handle) override;
    FGSTATUS SerDev_ConnectAck(uint32_t handle, uint32_t index) override;
};

// The calls to a port side in another process: not implemented in this build.
VNFG_API FGSTATUS VNFGIPC_SerialDeviceList(const std::vector<SerialPortIdElement>& list);
VNFG_API FGSTATUS VNFGIPC_SerialDataFromDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size);
VNFG_API FGSTATUS VNFGIPC_SerialDeviceClosed(uint32_t handle);
VNFG_API FGSTATUS VNFGIPC_SerialDeviceConnectAck(uint32_t handle, uint32_t index);
// Switched on and off by the Camera Link HS and 10GigE devices at grabber open
// and close; with no other process to reach they do nothing.
VNFG_API void VNFGIPC_Init();
VNFG_API void VNFGIPC_Release();

// The adapter of the process; null until the first device-list request.
VNFG_API SerialAdapterCommInternal* SerialAdapter();

// Starting, releasing and ending the bridge: both sides run in this process,
// so there is nothing to start or stop.
VNFG_API void SerIPC_Init();
VNFG_API void SerIPC_Release();
VNFG_API void SerIPC_Terminating();

// Port-side requests: 0, or 0x80000000 when the device side refused.
VNFG_API uint32_t SerIPC_SerialDeviceListRequest();
VNFG_API uint32_t SerIPC_SerialPortConnect(uint32_t handle, uint32_t index);
VNFG_API uint32_t SerIPC_SerialPortDisconnect(uint32_t handle, uint32_t index);
VNFG_API uint32_t SerIPC_DataToDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size);

// Device side. The first list request creates the adapter, the external
// variant when `external` says so; a later request for the other variant gives
// FGSTATUS_INVALID_VALUE. The request hands the adapter the ports of every
// open camera; camera handle ((grabber + 1) << 16) | ((camera + 1)
// << 8), port index its position in the camera's list.
VNFG_API FGSTATUS SerDev_SerialPortListRequest(bool external = false);
// FGSTATUS_UNKNOWN_HANDLE, FGSTATUS_CAMERA_NOT_OPENED or
// FGSTATUS_CAMERA_NOT_CONNECTED for a camera that cannot carry serial bytes,
// FGSTATUS_INVALID_VALUE for an index past its list.
VNFG_API FGSTATUS SerDev_Connect(uint32_t handle, uint32_t index);
VNFG_API FGSTATUS SerDev_Disconnect(uint32_t handle, uint32_t index);
// Sends the bytes as an event of the port's event id on the camera's master
// link. A device that refuses them (too long for one message, a failed
// transfer) gives FGSTATUS_UNKNOWN_ERROR; one that sends no events sends
// nothing and gives FGSTATUS_OK.
VNFG_API FGSTATUS SerDev_DataToDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size);
// A camera event: the bytes go to every connected port of the camera whose
// event id it carries. Called by the camera's event callback.
VNFG_API void SerDev_SerialDataFromCamera(const FG_CAMERA_INTERNAL_INFO& camera, uint16_t eventId, const void* data,
                                          std::size_t size);
// The camera is closing: its ports go.
VNFG_API void SerDev_SerialCameraClosed(uint32_t handle);

// Port-side receivers, called by the adapter; each returns 0.
VNFG_API uint32_t SerPort_DeviceListUpdate(const std::vector<SerialPortIdElement>& list);
VNFG_API uint32_t SerPort_DataFromDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size);
VNFG_API uint32_t SerPort_DeviceClosed(uint32_t handle);
VNFG_API uint32_t SerPort_DeviceConnAck(uint32_t handle, uint32_t index);
