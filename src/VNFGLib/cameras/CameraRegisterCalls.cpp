// Raw register calls on cameras and on grabber links: a camera's registers go
// through its register port when it has one (so that its reflectors and
// access rules apply), else over its master link; a link's registers go
// straight to the device's remote-port transfer.

#include <cerrno>
#include <cstring>
#include <memory>

#include "GCException.h"
#include "VNFGLibCamera.h"
#include "VNRegularFile.h"
#include "cameras/CameraRegisters.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "parameters/XmlSources.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint64_t kPortBurstSize = 0xFFFFFFFF;
constexpr uint32_t kPortTimeout = 0xFFFFFFFF;

// Serves a read at the XML address from the override file. A buffer smaller
// than the file reads nothing and reports the file's length with
// FGSTATUS_BUFFER_TOO_SMALL.
FGSTATUS ReadOverrideXml(const std::string& path, void* buffer, uint32_t* size) {
    // The whole file is read before any size check, so a request never ends with part of the XML
    // in the buffer. Reading the path anew on each call means a file changed between two calls can
    // give a different length the second time.
    std::string content;
    if (!VORN::ReadRegularFile(path, &content)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't open file '%s': %s", path.c_str(),
              VORN::RegularFileErrorText(errno));
        return FGSTATUS_MEMORY_ERROR;
    }
    // The length goes back through a 32-bit size, so the file's length is narrowed here once and
    // used for the check, the copy and the report. With a file of 5000 bytes and *size of 4096,
    // nothing is copied and *size becomes 5000; a second call with 5000 or more succeeds.
    const uint32_t fileSize = static_cast<uint32_t>(content.size());
    if (*size < fileSize) {
        VNLOG(Poco::Message::PRIO_ERROR, "Provided buffer too small for override camera xml file  '%s'", path.c_str());
        *size = fileSize;
        return FGSTATUS_BUFFER_TOO_SMALL;
    }
    // An empty file is a success with *size 0; the test keeps memcpy from being called with
    // nothing to copy.
    if (fileSize > 0) std::memcpy(buffer, content.data(), fileSize);
    *size = fileSize;
    return FGSTATUS_OK;
}

// Runs a port access, mapping its exceptions: a GenICam exception keeps its
// texts in the camera's record and gives FGSTATUS_GENICAM_EXCEPTION.
template <class Access>
FGSTATUS ThroughPort(FG_CAMERA_INTERNAL_INFO& camera, Access&& access) {
    // The caller must have checked that camera.port is set, as it is dereferenced here without a
    // test. Both handlers turn an exception into a status, so none thrown by the access leaves the
    // exported functions.
    try {
        access(*camera.port);
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        camera.lastErrorDescription = e.GetDescription();
        camera.lastErrorDetail = e.what();
        VNLOG(Poco::Message::PRIO_DEBUG, "GC: failed with error %s", e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        // Any other exception carries no texts to keep, so the camera's record still holds those
        // of an earlier GenICam failure, if there was one. A success does not clear them either.
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

// The device of an open grabber; null, with the refusal logged, otherwise.
VNFG_Device* CheckedGrabberDevice(FGHANDLE handle) {
    // Both the record and its device are tested, so callers may use the returned pointer at once.
    // The record keeps ownership of the device.
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    VNFG_Device* device = record != nullptr ? record->device.get() : nullptr;
    if (device == nullptr) VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return device;
}

// Call this only after CheckedGrabberDevice has accepted the handle, since the decoded record is
// dereferenced without a null test. With maxAvailableLinks of 4, ports 0 to 3 pass and 4 fails; a
// value such as 0xFFFFFFFF is refused by the sign test whatever the limit is.
bool PortInRange(FGHANDLE handle, uint32_t port) {
    return static_cast<int32_t>(port) >= 0 && port < DecodeGrabberHandle(handle)->maxAvailableLinks;
}

// Only 0 counts as success for a link transfer; every other result goes through the status
// mapping.
FGSTATUS PortResult(uint32_t result) { return result == 0 ? FGSTATUS_OK : VN_RESULT2FGSTATUS(result); }

}  // namespace

FGSTATUS VNFG_CameraReadReg(CAMHANDLE handle, uint64_t address, void* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CheckedCamera checked;
    if (const FGSTATUS check = CheckOpenCameraLogged(handle, &checked); check != FGSTATUS_OK) return check;
    if (buffer == nullptr || size == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    // The override is looked at before the port and the master link, so a configured file replaces
    // the camera's own answer at this address. With no override path the address is read like any
    // other register.
    if (address == XML_FILE_MARKER_ADDRESS) {
        const std::string path = getOverrideCameraXmlPath();
        if (!path.empty()) return ReadOverrideXml(path, buffer, size);
    }
    if (camera.port) {
        // On this route *size is only an input: it gives the number of bytes to read and keeps its
        // value, whether the read works or throws. The override route above is the one that
        // rewrites it.
        const uint32_t length = *size;
        return ThroughPort(camera, [&](VN_GenApi_Transport_Abstract& port) {
            port.Read(buffer, static_cast<int64_t>(address), length);
        });
    }
    const FGSTATUS status = ReadCameraRegs(handle, address, buffer, *size);
    if (status != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR("_status", status);
    return status;
}

FGSTATUS VNFG_CameraWriteReg(CAMHANDLE handle, uint64_t address, const void* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CheckedCamera checked;
    if (const FGSTATUS check = CheckOpenCameraLogged(handle, &checked); check != FGSTATUS_OK) return check;
    if (buffer == nullptr || size == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    // Writes have no counterpart to the override file, so the XML marker address gets no special
    // handling here.
    if (camera.port) {
        const uint32_t length = *size;
        return ThroughPort(camera, [&](VN_GenApi_Transport_Abstract& port) {
            port.Write(buffer, static_cast<int64_t>(address), length);
        });
    }
    const FGSTATUS status = WriteCameraRegs(handle, address, buffer, *size);
    if (status != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR("_status", status);
    return status;
}

FGSTATUS VNFG_ReadPortReg(FGHANDLE handle, uint32_t port, uint64_t address, uint32_t* value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNFG_Device* device = CheckedGrabberDevice(handle);
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // The handle has to be accepted before this line, because PortInRange decodes it again and
    // relies on getting a record.
    if (!PortInRange(handle, port) || value == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // Exactly four bytes are requested, and this function does no byte swapping of its own. A link
    // has no camera record to supply a control packet size, so the file's fixed burst value goes
    // where the camera calls pass that size.
    return PortResult(device->RemotePortRead(port, address, value, sizeof *value, true, kPortBurstSize, kPortTimeout));
}

FGSTATUS VNFG_WritePortReg(FGHANDLE handle, uint32_t port, uint64_t address, uint32_t value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNFG_Device* device = CheckedGrabberDevice(handle);
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    if (!PortInRange(handle, port)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    return PortResult(device->RemotePortWrite(port, address, &value, sizeof value, true, kPortBurstSize, kPortTimeout));
}

FGSTATUS VNFG_ReadPortBlock(FGHANDLE handle, uint32_t port, uint64_t address, void* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNFG_Device* device = CheckedGrabberDevice(handle);
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // A null buffer is accepted when *size is 0, so an empty transfer still reaches the device.
    // These refusals return without a log entry, unlike those of the single-register calls.
    if (!PortInRange(handle, port) || size == nullptr || (buffer == nullptr && *size != 0))
        return FGSTATUS_INVALID_VALUE;
    const uint32_t result = device->RemotePortRead(port, address, buffer, *size, true, kPortBurstSize, kPortTimeout);
    // After a failure *size reads 0, so a caller that goes by the size takes no bytes as valid. On
    // success it keeps the requested length.
    if (result != 0) *size = 0;
    return PortResult(result);
}

FGSTATUS VNFG_WritePortBlock(FGHANDLE handle, uint32_t port, uint64_t address, const void* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNFG_Device* device = CheckedGrabberDevice(handle);
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    if (!PortInRange(handle, port) || size == nullptr || (buffer == nullptr && *size != 0))
        return FGSTATUS_INVALID_VALUE;
    const uint32_t result = device->RemotePortWrite(port, address, buffer, *size, true, kPortBurstSize, kPortTimeout);
    // The size follows the rule of the block read: 0 after any nonzero result, else the length
    // that was asked for. It never reports a partly written block.
    if (result != 0) *size = 0;
    return PortResult(result);
}
