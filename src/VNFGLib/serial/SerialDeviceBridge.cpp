/*
 * Routes serial traffic between the camera records and the port objects in the registry by direct
 * calls within one process. Port requests enter through the SerIPC functions, which reduce the
 * device side's FGSTATUS to kSerialOk or kSerialFailure. Device-side news leaves through one
 * shared adapter, whose virtual methods call the SerPort receivers. That adapter is null until the
 * first device-list request, and before then connects get no acknowledgement and camera bytes and
 * close notices are dropped, so a list request has to come first.
 */
#include "serial/SerialDeviceBridge.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "serial/VnSerialPortHandler.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Non-owning pointer to the adapter that SerDev_SerialPortListRequest holds. It is atomic because
// other threads may read it without a lock while the first list request publishes it.
std::atomic<SerialAdapterCommInternal*> s_adapter{nullptr};

// Every failure status becomes the same value, so the port side learns that a request failed but
// not why.
uint32_t PortSideResult(FGSTATUS status) { return status == FGSTATUS_OK ? kSerialOk : kSerialFailure; }

// The open, connected camera of `handle` whose list has entry `index`.
FGSTATUS CheckSerialCamera(uint32_t handle, uint32_t index, CheckedCamera& checked) {
    FGSTATUS status = CheckOpenCamera(handle, &checked);
    // A camera can pass the open check while its grabber has no device object. Refusing it here
    // lets callers dereference checked.grabber->device after FGSTATUS_OK.
    if (status == FGSTATUS_OK && !checked.grabber->device) status = FGSTATUS_UNKNOWN_HANDLE;
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(CheckOpenCameraName(status), status);
        return status;
    }
    // Indexes start at 0: with two ports, index 1 passes and index 2 is refused. Unlike the handle
    // failures above, this refusal is not logged.
    if (index >= checked.camera->serialPorts.Size()) return FGSTATUS_INVALID_VALUE;
    return FGSTATUS_OK;
}

int LogPriority() { return SerialPortHandler().getLogClservniPriority(); }

}  // namespace

SerialAdapterCommInternal* SerialAdapter() { return s_adapter.load(); }

// The receivers report plain numbers: 0 is passed on as FGSTATUS_OK and any other value as an
// unknown handle.
FGSTATUS SerialAdapterCommInternal::SerDev_SerialDeviceList(const std::vector<SerialPortIdElement>& list) {
    return SerPort_DeviceListUpdate(list) == 0 ? FGSTATUS_OK : FGSTATUS_UNKNOWN_HANDLE;
}

FGSTATUS SerialAdapterCommInternal::SerDev_SerialDataFromDevice(uint32_t handle, uint32_t index, const void* data,
                                                                std::size_t size) {
    return SerPort_DataFromDevice(handle, index, data, size) == 0 ? FGSTATUS_OK : FGSTATUS_UNKNOWN_HANDLE;
}

FGSTATUS SerialAdapterCommInternal::SerDev_SerialDeviceClosed(uint32_t handle) {
    return SerPort_DeviceClosed(handle) == 0 ? FGSTATUS_OK : FGSTATUS_UNKNOWN_HANDLE;
}

// Succeeds even when no port object is registered for the pair; the receiver then finds nothing to
// mark as connected.
FGSTATUS SerialAdapterCommInternal::SerDev_ConnectAck(uint32_t handle, uint32_t index) {
    SerPort_DeviceConnAck(handle, index);
    return FGSTATUS_OK;
}

FGSTATUS SerialAdapterCommExternal::SerDev_SerialDeviceList(const std::vector<SerialPortIdElement>& list) {
    return VNFGIPC_SerialDeviceList(list);
}

FGSTATUS SerialAdapterCommExternal::SerDev_SerialDataFromDevice(uint32_t handle, uint32_t index, const void* data,
                                                                std::size_t size) {
    return VNFGIPC_SerialDataFromDevice(handle, index, data, size);
}

FGSTATUS SerialAdapterCommExternal::SerDev_SerialDeviceClosed(uint32_t handle) {
    return VNFGIPC_SerialDeviceClosed(handle);
}

FGSTATUS SerialAdapterCommExternal::SerDev_ConnectAck(uint32_t handle, uint32_t index) {
    return VNFGIPC_SerialDeviceConnectAck(handle, index);
}

FGSTATUS VNFGIPC_SerialDeviceList(const std::vector<SerialPortIdElement>&) { return FGSTATUS_FEATURE_NOT_IMPLEMENTED; }

FGSTATUS VNFGIPC_SerialDataFromDevice(uint32_t, uint32_t, const void*, std::size_t) {
    return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
}

FGSTATUS VNFGIPC_SerialDeviceClosed(uint32_t) { return FGSTATUS_FEATURE_NOT_IMPLEMENTED; }

FGSTATUS VNFGIPC_SerialDeviceConnectAck(uint32_t, uint32_t) { return FGSTATUS_FEATURE_NOT_IMPLEMENTED; }

void VNFGIPC_Init() {}

void VNFGIPC_Release() {}

void SerIPC_Init() {}

void SerIPC_Release() {}

void SerIPC_Terminating() {}

uint32_t SerIPC_SerialDeviceListRequest() { return PortSideResult(SerDev_SerialPortListRequest()); }

uint32_t SerIPC_SerialPortConnect(uint32_t handle, uint32_t index) {
    return PortSideResult(SerDev_Connect(handle, index));
}

uint32_t SerIPC_SerialPortDisconnect(uint32_t handle, uint32_t index) {
    return PortSideResult(SerDev_Disconnect(handle, index));
}

uint32_t SerIPC_DataToDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size) {
    return PortSideResult(SerDev_DataToDevice(handle, index, data, size));
}

FGSTATUS SerDev_SerialPortListRequest(bool external) {
    // Created once, by the first request; it lives until the library unloads.
    static std::once_flag created;
    static std::unique_ptr<SerialAdapterCommInternal> adapter;
    // Concurrent first requests wait here until one of them has built the adapter, so the code
    // below can use it without a further lock. Only the first caller's `external` decides the
    // variant.
    std::call_once(created, [external] {
        if (external)
            adapter = std::make_unique<SerialAdapterCommExternal>();
        else
            adapter = std::make_unique<SerialAdapterCommInternal>();
        s_adapter = adapter.get();
    });
    // If the first request passed false, a later one passing true stops here, before any camera
    // record is read.
    if (adapter->isExternalControl() != external) return FGSTATUS_INVALID_VALUE;
    std::vector<SerialPortIdElement> list;
    for (uint32_t grabber = 0; grabber < VN_MAX_GRABBERS; ++grabber) {
        FG_HANDLE_INFO& record = FG_HANDLES[grabber];
        if (!record.HasValidHardwareHandle()) continue;
        for (uint32_t camera = 0; camera < VN_MAX_CAMERAS; ++camera) {
            const FG_CAMERA_INTERNAL_INFO& entry = record.cameras[camera];
            // Both conditions are needed: a slot can hold a camera handle without being opened,
            // and such a camera contributes no ports.
            if (entry.cameraHandle == INVALID_CAMERA_HANDLE || !entry.opened) continue;
            const std::size_t ports = entry.serialPorts.Size();
            // One element per port: the first camera of the first grabber with two ports yields
            // (0x10100, 0) and (0x10100, 1).
            for (std::size_t index = 0; index < ports; ++index)
                list.push_back({MakeCameraHandle(grabber, camera), static_cast<uint32_t>(index)});
        }
    }
    return adapter->SerDev_SerialDeviceList(list);
}

FGSTATUS SerDev_Connect(uint32_t handle, uint32_t index) {
    CheckedCamera checked;
    const FGSTATUS status = CheckSerialCamera(handle, index, checked);
    if (status != FGSTATUS_OK) return status;
    // The record is marked before the acknowledgement goes out, so once a port object sees itself
    // connected, camera events can already be routed to it.
    const auto entry = checked.camera->serialPorts.SetConnected(index, true);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, LogPriority(), "connect serial port id=%u",
               entry ? static_cast<unsigned>(entry->eventId) : 0u);
    // Without an adapter the connect still returns FGSTATUS_OK, but the port object's own flag
    // stays unset; VnSerialPort::Init relies on that flag, not on this status.
    if (SerialAdapterCommInternal* adapter = SerialAdapter()) adapter->SerDev_ConnectAck(handle, index);
    return FGSTATUS_OK;
}

// Clears only the camera record's mark; no notice goes back to the port object, which resets its
// own flag in Release. For a camera that is already closed the check fails, so a late release
// reports a failure although the port itself is torn down.
FGSTATUS SerDev_Disconnect(uint32_t handle, uint32_t index) {
    CheckedCamera checked;
    const FGSTATUS status = CheckSerialCamera(handle, index, checked);
    if (status != FGSTATUS_OK) return status;
    const auto entry = checked.camera->serialPorts.SetConnected(index, false);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, LogPriority(), "dissconnect serial port id=%u",
               entry ? static_cast<unsigned>(entry->eventId) : 0u);
    return FGSTATUS_OK;
}

FGSTATUS SerDev_DataToDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size) {
    CheckedCamera checked;
    const FGSTATUS status = CheckSerialCamera(handle, index, checked);
    if (status != FGSTATUS_OK) return status;
    VNFG_Device& device = *checked.grabber->device;
    if (!device.Overrides(VNFG_Device::Slot_SendEvent)) return FGSTATUS_OK;
    const auto entry = checked.camera->serialPorts.Entry(index);
    const VN_RESULT result = device.SendEvent(entry->eventId, checked.camera->info.masterLink, data, size);
    // The sign carries the outcome: 0 and positive results count as sent, while 0x80000001 is
    // negative as int32_t and is logged and converted.
    if (static_cast<int32_t>(result) >= 0) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X[Serial=%u]: %zu bytes were not sent, result 0x%X", handle, index,
          size, static_cast<unsigned>(result));
    return VN_RESULT2FGSTATUS(result);
}

void SerDev_SerialDataFromCamera(const FG_CAMERA_INTERNAL_INFO& camera, uint16_t eventId, const void* data,
                                 std::size_t size) {
    SerialAdapterCommInternal* adapter = SerialAdapter();
    if (adapter == nullptr) return;
    // Several ports may share an event id, and each gets the full data: with ports 0 and 2
    // connected on one id, two calls with the same bytes follow.
    for (uint32_t index : camera.serialPorts.ConnectedWithEventId(eventId))
        adapter->SerDev_SerialDataFromDevice(camera.cameraHandle, index, data, size);
}

void SerDev_SerialCameraClosed(uint32_t handle) {
    if (SerialAdapterCommInternal* adapter = SerialAdapter()) adapter->SerDev_SerialDeviceClosed(handle);
}

// Only adds entries. A camera absent from the list keeps its ports until its close notice arrives,
// and a repeated request calls addEntry again for ports announced earlier.
uint32_t SerPort_DeviceListUpdate(const std::vector<SerialPortIdElement>& list) {
    for (const SerialPortIdElement& element : list)
        SerialPortHandler().addEntry(element.cameraHandle, element.portIndex);
    return 0;
}

uint32_t SerPort_DataFromDevice(uint32_t handle, uint32_t index, const void* data, std::size_t size) {
    // Bytes for a port that is not open are dropped.
    if (VnSerialPortHandler::Port port = SerialPortHandler().getSerial(handle, index)) port->pushData(data, size);
    return 0;
}

// Takes no port index because the notice concerns the whole camera.
uint32_t SerPort_DeviceClosed(uint32_t handle) {
    SerialPortHandler().eraseEntry(handle);
    return 0;
}

// Runs on the thread that asked for the connect, before that request returns, so the requester can
// test its flag straight afterwards. The port must already be findable through getSerial,
// otherwise it is never marked.
uint32_t SerPort_DeviceConnAck(uint32_t handle, uint32_t index) {
    const int priority = LogPriority();
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "New conn ack handle=%u, index=%u", handle, index);
    if (VnSerialPortHandler::Port port = SerialPortHandler().getSerial(handle, index)) {
        VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "Serial port 0x%p found and connect ack performed",
                   static_cast<void*>(port.get()));
        port->SetConnected(true);
    }
    return 0;
}
