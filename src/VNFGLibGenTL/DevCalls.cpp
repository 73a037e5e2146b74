// The device calls: the remote port, the data stream list and open, device
// information, the parent interface and close; and a stream's parent device.

#include <cstring>

#include "CallImplementations.h"
#include "CameraModule.h"
#include "DeviceModule.h"
#include "HandleChecks.h"
#include "InfoCalls.h"
#include "InterfaceModule.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "VNFGLib.h"
#include "VNLogger.h"

// Carries out the calls made on a device handle. Each one checks that the library is initialised,
// validates its arguments, has the handle checked, and then works through the DeviceModule that
// FindDevice returns, mostly on the camera module that device owns. Handles given out are the
// module pointers themselves, so a port, stream or interface handle leads straight back to its
// object. DevOpenDataStream opens the camera's stream, and DevClose quiesces that stream before it
// closes the camera. DSGetParentDev goes the other way, from a stream back to its device.
VNLOGGER_BIND_FILE();

namespace gentl_impl {

// The device's camera module serves as the remote port, so the handle returned is the CameraModule
// pointer. The device keeps ownership; the caller must not free it. On every error path
// *phRemoteDevice stays unwritten.
GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DevGetPort, handle=0x%p", hDevice);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(phRemoteDevice)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_device_handle(hDevice, "DevGetPort", true);
    if (check != GC_ERR_SUCCESS) return check;
    CameraModule* camera = FindDevice(hDevice)->get_camera();
    if (camera == nullptr) {
        SetErrorMessage("DevGetPort - GC_ERR_INVALID_HANDLE, no camera module");
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    }
    *phRemoteDevice = camera;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DevGetPort, remote port handle=0x%p", static_cast<void*>(camera));
    return GC_ERR_SUCCESS;
}

GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DevGetNumDataStreams, handle=0x%p", hDevice);
    GENTL_REQUIRE_INIT();
    // The output pointer is tested before the device handle, so a call with both wrong reports
    // GC_ERR_INVALID_PARAMETER, not a handle error.
    if (!IsValidPointer(piNumDataStreams)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_device_handle(hDevice, "DevGetNumDataStreams", true);
    if (check != GC_ERR_SUCCESS) return check;
    *piNumDataStreams = static_cast<uint32_t>(FindDevice(hDevice)->get_camera()->get_StreamAmount());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DevGetNumDataStreams, stream amount=%d",
          static_cast<int>(*piNumDataStreams));
    return GC_ERR_SUCCESS;
}

// Follows the two-step pattern for strings: a call with a null sDataStreamID only reports the
// size, and a second call with a buffer of that size gets the text.
GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DevGetDataStreamID, handle=0x%p, index=%d, size=%d", hDevice,
          static_cast<int>(iIndex), IsValidPointer(piSize) ? static_cast<int>(*piSize) : 0);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piSize)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_device_handle(hDevice, "DevGetDataStreamID", true);
    if (check != GC_ERR_SUCCESS) return check;
    // Index 0 is the one index accepted, which is why the id below comes from get_Stream(0). An
    // index of 1 ends here with GC_ERR_INVALID_INDEX and leaves *piSize as it was.
    if (iIndex != 0) {
        SetErrorMessage("Invalid stream index " + std::to_string(iIndex));
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_INVALID_INDEX);
    }
    const std::string id = FindDevice(hDevice)->get_camera()->get_Stream(0)->GetModuleId();
    // The size includes the terminating zero. An id of 7 characters needs 8 bytes: a buffer of 7
    // is refused with *piSize set to 8, and a buffer of 8 gets the whole string, zero included,
    // from the memcpy.
    const size_t needed = id.size() + 1;
    if (sDataStreamID != nullptr) {
        if (*piSize < needed) {
            SetErrorMessage("GC_ERR_BUFFER_TOO_SMALL: buffer length is too small to hold stream Id data");
            *piSize = needed;
            VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
            GENTL_EXIT_ERROR(GC_ERR_BUFFER_TOO_SMALL);
        }
        std::memcpy(sDataStreamID, id.c_str(), needed);
        VNLOG(Poco::Message::PRIO_INFORMATION, "New streams id was filled=%s", id.c_str());
    }
    *piSize = needed;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DevGetDataStreamID, size=%d, Device ID=%s", static_cast<int>(needed),
          id.c_str());
    return GC_ERR_SUCCESS;
}

// Finds the stream by comparing ids as text, then opens it by its index. *phDataStream is written
// only once the stream is open, so a failed call gives out no handle.
GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DevOpenDataStream, sDataStreamID=%s",
          IsValidPointer(sDataStreamID) ? sDataStreamID : "");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(sDataStreamID) || !IsValidPointer(phDataStream)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const GC_ERROR check = check_device_handle(hDevice, "DevOpenDataStream", true);
    if (check != GC_ERR_SUCCESS) return check;
    CameraModule* camera = FindDevice(hDevice)->get_camera();
    StreamModule* stream = nullptr;
    // Declared outside the loop because open_Stream and the log messages need the position of the
    // match after the loop has ended.
    int index = 0;
    for (; index < camera->get_StreamAmount(); ++index)
        if (camera->get_Stream(index)->GetModuleId() == sDataStreamID) {
            stream = camera->get_Stream(index);
            break;
        }
    if (stream == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid stream Id %s", sDataStreamID);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_ID);
    }
    // Opening an open stream again is no error: the caller gets the same handle as before, and
    // open_Stream is not run a second time.
    if (stream->is_open()) {
        *phDataStream = stream;
        VNLOG(Poco::Message::PRIO_INFORMATION, "DevOpenDataStream - GC_ERR_SUCCESS, already open, stream id=%d", index);
        return GC_ERR_SUCCESS;
    }
    if (!camera->open_Stream(index)) {
        VNLOG(Poco::Message::PRIO_ERROR, "wasn't able to allocate buffer");
        GENTL_EXIT_ERROR(GC_ERR_NOT_AVAILABLE);
    }
    *phDataStream = stream;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DevOpenDataStream, streamId=%d streamHandle=0x%p", index,
          static_cast<void*>(stream));
    return GC_ERR_SUCCESS;
}

// Works in two halves: DeviceInfo turns the command into a typed answer from the camera and the
// device id, and WriteInfo hands that answer to the caller's type, buffer and size. A new command
// therefore belongs in DeviceInfo, not here.
GC_ERROR DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                    size_t* piSize) {
    VNLOG_SCOPE_MSG(scope, "Enter with hDevice=0x%p iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDevice, iInfoCmd,
                    static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    GENTL_REQUIRE_INIT();
    // A null pBuffer is accepted whatever *piSize holds, while a real buffer with a size of 0 is
    // refused. The order matters: *piSize is read only after piSize has passed its own test.
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const GC_ERROR check = check_device_handle(hDevice, "DevGetInfo", true);
    if (check != GC_ERR_SUCCESS) return check;
    const DeviceModule* device = FindDevice(hDevice);
    const InfoAnswer answer = DeviceInfo(*device->get_camera(), device->GetModuleId(), iInfoCmd);
    const GC_ERROR result = WriteInfo("DevGetInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success GC_ERR_SUCCESS (0x%X)", 0u);
    return GC_ERR_SUCCESS;
}

// The order is fixed: quiesce the stream, close the camera, then clear the open state. If
// VNFG_CameraClose fails, the call returns before set_open_state, so the camera is still marked
// open.
GC_ERROR DevClose(DEV_HANDLE hDevice) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DevClose");
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_device_handle(hDevice, "DevClose", true);
    if (check != GC_ERR_SUCCESS) return check;
    CameraModule* camera = FindDevice(hDevice)->get_camera();
    // Nothing is delivered into the stream once the camera goes.
    camera->get_Stream(0)->quiesce();
    if (VNFG_CameraClose(camera->get_handle()) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "DevClose - GC_ERR_ERROR, VNFG_CameraClose failed");
        return GC_ERR_ERROR;
    }
    camera->set_open_state(false);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DevClose");
    return GC_ERR_SUCCESS;
}

GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DevGetParentIF");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(phIface)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_device_handle(hDevice, "DevGetParentIF", true);
    if (check != GC_ERR_SUCCESS) return check;
    *phIface = FindDevice(hDevice)->get_parent();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DevGetParentIF");
    return GC_ERR_SUCCESS;
}

// A stream's parent is its camera module, not a device, so the device has to be looked up through
// the interface that holds both.
GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DSGetParentDev");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(phDevice)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_stream_handle(hDataStream, "DSGetParentDev", true);
    if (check != GC_ERR_SUCCESS) return check;
    const StreamModule* stream = FindStream(hDataStream);
    InterfaceModule* iface = InterfaceOfStream(stream);
    // Cameras and devices of an interface share one index. If the stream's parent is
    // get_camera(2), the handle returned is get_device(2).
    for (int i = 0; i < iface->get_CameraAmount(); ++i)
        if (iface->get_camera(i) == stream->get_parent()) *phDevice = iface->get_device(i);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DSGetParentDev");
    return GC_ERR_SUCCESS;
}

}  // namespace gentl_impl
