/*
 * Finds the serial ports that an open camera announces and opens or closes a COM port for one of
 * them when a grabber parameter changes. AssignAvailableSerialPorts registers the camera's event
 * callback, fills the camera's serialPorts list from its node map and tells the device where the
 * transmit buffer lies. TrackSerialPortChanges finds the camera and port through the grabber's
 * selectors, stores the reference of an opened COM port in that list and takes it from there again
 * to close the port.
 */
#include "cameras/SerialPortTracking.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GCException.h"
#include "VNFGLibSerial.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "grabber/DeviceEvents.h"
#include "parameters/GrabberValues.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "serial/SerialSettings.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The selector entry of the port that the Camera Link serial calls reach
// first.
constexpr const char* kCameraLinkEntry = "CameraLink";
// Event ids of ports whose id could not be read.
constexpr uint16_t kCameraLinkFallbackEventId = 0x8001;
// A base value: the first port other than "CameraLink" falls back to 0x8CE0, the second to 0x8CE1.
constexpr uint16_t kOtherFallbackEventId = 0x8CE0;

// A grabber integer that the grabber may not have: 0 when it does not (the
// read gives INT64_MAX then).
int64_t GrabberIntOrZero(FGHANDLE grabber, const char* name) {
    const int64_t value = GetGrabberValueInt(grabber, name);
    return value == INT64_MAX ? 0 : value;
}

// Fits EventCallbackImpl to the callback type the device expects by turning its status into an
// int.
int CameraEventCallback(uint32_t channel, uint16_t eventId, void* data, uint32_t size, void* camera) {
    return static_cast<int>(EventCallbackImpl(channel, eventId, data, size, camera));
}

// The ports the camera's description announces, "CameraLink" first; the
// selector is left as it was found.
std::vector<SerialPortInfo> AnnouncedPorts(FG_CAMERA_INTERNAL_INFO& camera, GenApi::IEnumeration& selector) {
    // The length is bounded by the array, so a model name that fills it without a terminator is
    // not read past its end.
    const std::string model(camera.info.deviceModelName,
                            strnlen(camera.info.deviceModelName, sizeof camera.info.deviceModelName));
    const GenICam::gcstring remembered = selector.ToString();
    std::vector<SerialPortInfo> ports;
    uint16_t others = 0;
    GenApi::NodeList_t entries;
    selector.GetEntries(entries);
    for (GenApi::INode* node : entries) {
        GenApi::CEnumEntryPtr entry(node);
        if (!entry || !GenApi::IsImplemented(entry)) continue;
        const std::string name = entry->GetSymbolic().c_str();
        // The port must be selected before its event id is read below, since the same node is read
        // for each entry.
        selector.FromString(name.c_str());
        SerialPortInfo port;
        port.name = model + ": " + name;
        const bool cameraLink = name == kCameraLinkEntry;
        port.extraPort = cameraLink ? 0 : 1;
        const uint16_t fallback =
            cameraLink ? kCameraLinkFallbackEventId : static_cast<uint16_t>(kOtherFallbackEventId + others);
        port.eventId = fallback;
        // A port whose id node is missing or cannot be read is still listed, with its fallback id;
        // the exception does not end the loop.
        try {
            GenApi::CIntegerPtr id(camera.nodes._GetNode("DeviceSerialPortEventId"));
            if (id) port.eventId = static_cast<uint16_t>(id->GetValue());
        } catch (const GenICam::GenericException&) {
            port.eventId = fallback;
        }
        if (cameraLink) {
            // Put in front whatever the description's order, so that it gets index 0. Entries A,
            // CameraLink, B become CameraLink, A, B, and A and B have the fallback ids 0x8CE0 and
            // 0x8CE1.
            ports.insert(ports.begin(), port);
        } else {
            ports.push_back(port);
            ++others;
        }
    }
    selector.FromString(remembered);
    return ports;
}

}  // namespace

FGSTATUS AssignAvailableSerialPorts(CAMHANDLE handle) {
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCamera(handle, &checked);
    // An open camera whose grabber has no device object is also refused, as
    // FGSTATUS_UNKNOWN_HANDLE, because the device is dereferenced below.
    if (status != FGSTATUS_OK || !checked.grabber->device) {
        const FGSTATUS failure = status == FGSTATUS_OK ? FGSTATUS_UNKNOWN_HANDLE : status;
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)",
              failure == FGSTATUS_CAMERA_NOT_OPENED      ? "FGSTATUS_CAMERA_NOT_OPENED"
              : failure == FGSTATUS_CAMERA_NOT_CONNECTED ? "FGSTATUS_CAMERA_NOT_CONNECTED"
                                                         : "FGSTATUS_UNKNOWN_HANDLE",
              static_cast<unsigned>(failure));
        return failure;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    // A filled list means the ports were assigned before; returning here keeps the callback from
    // being registered again.
    if (!camera.serialPorts.Empty()) return FGSTATUS_OK;
    VNFG_Device& device = *checked.grabber->device;
    const unsigned link = camera.info.masterLink;
    // Done before the COM port setting is looked at, so the camera's events are registered even
    // when COM ports are switched off. The callback is given the address of the camera record,
    // which therefore has to stay in place.
    if (device.Overrides(VNFG_Device::Slot_RegisterEventCallback))
        device.RegisterEventCallback(link, CameraEventCallback, &camera);
    if (SerialConfSetting("EnableCOMPorts", 1) != 1) return FGSTATUS_OK;
    try {
        GenApi::CEnumerationPtr selector(camera.nodes._GetNode("DeviceSerialPortSelector"));
        // A camera without the selector announces no serial ports, which is not an error.
        if (!selector) return FGSTATUS_OK;
        camera.serialPorts.Assign(AnnouncedPorts(camera, *selector));
        GenApi::CRegisterPtr transmit(camera.nodes._GetNode("DeviceSerialPortTxBuffer"));
        // A camera without a transmit buffer register is reported to the device as address -1 with
        // length 0.
        const long address = transmit ? static_cast<long>(transmit->GetAddress()) : -1;
        const unsigned long length = transmit ? static_cast<unsigned long>(transmit->GetLength()) : 0;
        if (device.Overrides(VNFG_Device::Slot_RegisterEventTxInterafce))
            device.RegisterEventTxInterafce(link, address, length);
    } catch (const GenICam::GenericException&) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to assign a serial port propeties for camera %X", handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_GENICAM_EXCEPTION", FGSTATUS_GENICAM_EXCEPTION);
        return FGSTATUS_GENICAM_EXCEPTION;
    }
    return FGSTATUS_OK;
}

FGSTATUS TrackSerialPortChanges(uint8_t grabberIndex, const char* name, const void* value) {
    // Takes any parameter name and answers OK for those that do not concern it, so a caller need
    // not filter them.
    if (name == nullptr || std::strcmp(name, "DeviceSerialPortComEnable") != 0) return FGSTATUS_OK;
    const FGHANDLE grabber = MakeGrabberHandle(grabberIndex);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(grabber);
    // The selectors below are grabber parameters, so the grabber's node map has to be ready before
    // they are read.
    if (record == nullptr || record->nodeMapReady == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wasn't able to read CameraSelector");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    const uint32_t cameraIndex = static_cast<uint32_t>(GrabberIntOrZero(grabber, "CameraSelector")) & 0xFF;
    // A selector the grabber does not have reads as 0, which picks the first port of the list.
    const uint32_t portIndex = static_cast<uint32_t>(GrabberIntOrZero(grabber, "DeviceSerialPortSelector"));
    const CAMHANDLE camera = MakeCameraHandle(grabberIndex, cameraIndex);
    // Starts at 0, so if the call does not fill it in, any port index is refused below.
    unsigned count = 0;
    clGetNumSerialPortsEx(camera, &count);
    if (portIndex >= count) {
        VNLOG(Poco::Message::PRIO_ERROR, "Request for camera 0x%x to open Serial Port %u but Serial Port count is %u",
              camera, portIndex, count);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // The index can be as high as 255 after the mask above; the check keeps the array access in
    // bounds.
    FG_CAMERA_INTERNAL_INFO& entry = record->cameras[cameraIndex < VN_MAX_CAMERAS ? cameraIndex : 0];
    const auto port = entry.serialPorts.Entry(portIndex);
    // The value is read as one byte: 1 opens the port, while anything else, a null pointer
    // included, goes on to close it.
    if (value != nullptr && *static_cast<const uint8_t*>(value) == 1) {
        unsigned number = static_cast<unsigned>(GrabberIntOrZero(grabber, "DeviceSerialPortNumber"));
        void* reference = nullptr;
        // On failure no reference is stored, so the entry keeps what it held before.
        if (clSerialComPortInitEx(camera, portIndex, &number, port ? port->name.c_str() : "", &reference) != 0)
            return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
        // Kept as an integer in the list; closing turns it back into the pointer that
        // clSerialComPortClose takes.
        entry.serialPorts.SetComPortReference(portIndex, reinterpret_cast<uint64_t>(reference));
        return FGSTATUS_OK;
    }
    clSerialComPortClose(port ? reinterpret_cast<void*>(port->comPortReference) : nullptr);
    return FGSTATUS_OK;
}
