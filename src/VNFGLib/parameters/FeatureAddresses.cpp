// Feature addresses and register values.

#include "parameters/FeatureAddresses.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VNFGLibBoardAccess.h"
#include "VNFGLibParameterQueries.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

// Finds the register address behind a GenICam feature, copies raw register contents out and hooks
// software reflectors to feature addresses. The grabber and camera calls first turn their handle
// into a grabber index and a one-byte location, then pass these with the feature name to
// GetParameterAddress or ReadRegisterFeature, which resolve the node map and talk to GenApi.
// GenApi exceptions caught in those two are stored as the last error and come back as
// FGSTATUS_GENICAM_EXCEPTION. The bootstrap and reflector calls work on a record's node map
// directly and take the address from GetParameterProperties instead.
VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// The location byte of the grabber's own features. It is a different value space from
// GRABBER_ITSELF, which is a camera part taken from a handle; GrabberLocation translates between
// them.
constexpr uint8_t kGrabberItself = 255;

// The function-local static creates the logger on first use, and the language guarantees a single
// initialization even when threads race for it.
VNPocoLogger* AddressApiLogger() {
    static VNPocoLogger* s_logger = InitLogger(nullptr, "(API)XMLParameters", VNLOG_LEVEL_INHERIT);
    return s_logger;
}

// Has to be a macro: __LINE__ and __FUNCTION__ must expand inside the calling function for the log
// to name that call.
#define API_SCOPE(var)                                                                             \
    VNLoggerScopeHandler<char> var(AddressApiLogger(), "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                   Poco::Message::PRIO_DEBUG, nullptr)

// Capped so that an index below the result is also below VN_MAX_CAMERAS before record->cameras is
// indexed with it.
uint32_t AddressCameraCount(const FG_HANDLE_INFO& record) {
    return std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
}

// Logs a refusal and hands the status back, so that both fit in one return statement. `name` is
// plain log text; nothing ties it to `status`.
FGSTATUS AddressExit(const char* name, FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(name, status);
    return status;
}

// The location of a grabber handle: 255 for the grabber, N + c for camera c.
bool GrabberLocation(const FG_HANDLE_INFO& record, uint32_t handle, uint8_t& location) {
    const uint32_t camera = CameraIndexOfHandle(handle);
    const uint32_t count = AddressCameraCount(record);
    if (camera == GRABBER_ITSELF) {
        location = kGrabberItself;
        return true;
    }
    if (camera >= count) return false;
    // With N = 4, camera 1 becomes location 5: 0 to 3 address the cameras' own features, 4 to 7
    // the grabber's features on behalf of a camera. When the function returns false, `location` is
    // left as it was.
    location = static_cast<uint8_t>(camera + count);
    return true;
}

// Reads a Register feature of the location into `buffer`.
FGSTATUS ReadRegisterFeature(uint8_t grabber, uint8_t location, const char* name, void* buffer, unsigned int* size) {
    // Declared outside the try block because the handler needs it to store the error.
    FeatureAddress address = ResolveFeature(grabber, location);
    try {
        GenApi::INode* node = address.nodes._GetNode(name);
        if (node == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR, "Parameter '%s' of '%s' N %u:%u wasn't found in xml file", name,
                  address.Owner(), grabber, location);
            return AddressExit("FGSTATUS_WRONG_PARAMETER_NAME", FGSTATUS_WRONG_PARAMETER_NAME);
        }
        // The type test comes before the length query, since CRegisterPtr is valid for nodes with
        // a register interface alone. An Integer feature is refused here even when a register
        // holds its value.
        if (node->GetPrincipalInterfaceType() != GenApi::intfIRegister) {
            VNLOG(Poco::Message::PRIO_ERROR, "Parameter '%s' type is not IRegister", name);
            return AddressExit("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
        }
        const int64_t length = GenApi::CRegisterPtr(node)->GetLength();
        // The caller's capacity is saved before *size is overwritten with the register's length,
        // so the caller learns the length on success and on refusal. For a 16-byte register and
        // *size = 8, *size becomes 16 and FGSTATUS_BUFFER_TOO_SMALL is returned.
        const unsigned int given = *size;
        *size = static_cast<unsigned int>(length);
        if (static_cast<int64_t>(given) < length) return FGSTATUS_BUFFER_TOO_SMALL;
        // Tested after the size on purpose of the query form: a null buffer with *size = 0 gets
        // the length of a non-empty register and FGSTATUS_BUFFER_TOO_SMALL, not
        // FGSTATUS_INVALID_VALUE.
        if (buffer == nullptr || buffer == reinterpret_cast<void*>(~uintptr_t{0})) return FGSTATUS_INVALID_VALUE;
        // Passes the saved capacity, because *size already holds the register's length.
        return GetParameterValue(grabber, location, name,
                                 FeatureValue{buffer, given, InterfaceBit(GenApi::intfIRegister)}, nullptr, nullptr);
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        return FGSTATUS_GENICAM_EXCEPTION;
    }
}

// The address the transport echoes for a read of the grabber feature: the
// read goes into a buffer of the feature's size (a Register may be longer than
// the address), whose first 8 bytes are the address.
FGSTATUS EchoedAddress(FeatureAddress& location, uint8_t grabber, const char* name, int64_t& address) {
    // The 8 bytes of the address are the lower limit, so the memcpy at the end has enough to read:
    // a 4-byte register still gets 8 bytes, a 64-byte one gets 64.
    std::size_t length = sizeof address;
    try {
        // A GenApi failure here is dropped: the length stays at 8 and the status comes from the
        // read below.
        GenApi::CRegisterPtr reg(location.nodes._GetNode(name));
        if (reg.IsValid()) length = std::max<std::size_t>(length, static_cast<std::size_t>(reg->GetLength()));
    } catch (const GenICam::GenericException&) {
    }
    std::vector<uint8_t> bytes(length);
    // Dereferenced without a test; the caller must have made sure that the device and its register
    // transport exist, as GetParameterAddress does.
    VN_GenApi_Transport_Abstract& transport = *location.record.device->RegistersTransport();
    // Echo is a mode of the transport, not of one read, so it is switched on right before the read
    // and off right after, whatever status the read returned.
    transport.SetAddressEcho(true);
    const FGSTATUS status = GetParameterValue(grabber, kGrabberItself, name,
                                              FeatureValue{bytes.data(), bytes.size(), kAnyInterface}, nullptr, nullptr);
    transport.SetAddressEcho(false);
    // Copied even after a failed read, when the bytes may still be the zeros the vector started
    // with; the result counts with FGSTATUS_OK alone.
    std::memcpy(&address, bytes.data(), sizeof address);
    return status;
}

// The all-ones pointer is refused like null, as neither can be dereferenced.
bool AddressBadPointer(const void* pointer) {
    return pointer == nullptr || pointer == reinterpret_cast<const void*>(~uintptr_t{0});
}

}  // namespace

// Has two ways to the address. For the grabber itself, with the setting on, the transport echoes
// it; in the other cases, and when the echo fails, the node map is followed from the feature to
// its register. *address is written on success alone. `name` and `address` are not tested here, so
// callers must do it, as GetGrabberParameterAddress does.
FGSTATUS GetParameterAddress(uint8_t iFGhand, uint8_t iCMhand, const char* name, long* address) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_TRACE, "iFGhand = %d, iCMhand = %d, paramName = '%s'", iFGhand,
                                     iCMhand, name);
    FeatureAddress location = ResolveFeature(iFGhand, iCMhand);
    // Locations on behalf of a camera skip the echo even with the setting on, because
    // EchoedAddress reads at the grabber's own location.
    if (iCMhand == kGrabberItself && VNFGLib_LoadSettings().getParameterAddressFromTransport != 0 &&
        location.record.device && location.record.device->RegistersTransport()) {
        int64_t echoed = 0;
        const FGSTATUS status = EchoedAddress(location, iFGhand, name, echoed);
        if (status == FGSTATUS_OK) {
            *address = static_cast<long>(echoed);
            return FGSTATUS_OK;
        }
        VNLOG(Poco::Message::PRIO_WARNING,
              "Faild to GetParameterAddressFromTransport for '%s', proceeding to legacy method", name);
    }
    try {
        // Declared ahead of the condition so that a lock taken inside it lasts to the end of the
        // try block. The address may depend on CameraSelector, which must not move between its
        // write and GetAddress.
        std::unique_lock<std::recursive_mutex> selection;
        if (location.OnBehalfOfCamera()) {
            selection = std::unique_lock<std::recursive_mutex>(location.record.cameraSelectorLock);
            GenApi::CIntegerPtr selector = location.record.nodes._GetNode("CameraSelector");
            // The second argument of GetValue bypasses the GenApi cache, so the comparison uses a
            // freshly read value; the selector is written only when it differs.
            if (selector.IsValid() && selector->GetValue(true, true) != int64_t{location.SelectedCamera()})
                selector->SetValue(location.SelectedCamera(), true);
        }
        GenApi::INode* node = location.nodes._GetNode(name);
        // Throwing a GenICam type sends a missing node to the handler below, so it ends like a
        // GenApi failure: stored as the last error and returned as FGSTATUS_GENICAM_EXCEPTION.
        if (node == nullptr) throw GenICam::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        GenICam::gcstring valueName, attribute;
        // pValue names the node that supplies the feature's value, and the address is taken from
        // that node. One link is followed: a feature without pValue, or one whose pValue leads to
        // something other than a register, ends in a throw.
        if (!node->GetProperty("pValue", valueName, attribute))
            throw GenICam::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        GenApi::CRegisterPtr reg(location.nodes._GetNode(valueName));
        if (!reg.IsValid()) throw GenICam::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        *address = static_cast<long>(reg->GetAddress());
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning success FGSTATUS_OK (0x%X)",
                         static_cast<unsigned>(FGSTATUS_OK));
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        StoreLastError(location, e);
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning FGSTATUS_GENICAM_EXCEPTION, Parameter '%s': %s",
                         name, e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        // No last error is stored here, as there is no GenICam exception to take it from.
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning FGSTATUS_UNKNOWN_ERROR, Parameter '%s': Unknown error", name);
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

FGSTATUS GetGrabberParameterAddress(FGHANDLE handle, const char* name, long* address) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    if (record->nodeMapReady == 0) return AddressExit("FGSTATUS_XML_FILE_NOT_LOADED", FGSTATUS_XML_FILE_NOT_LOADED);
    uint8_t location = kGrabberItself;
    if (!GrabberLocation(*record, handle, location))
        return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    // Tested after the handle, so a bad handle together with a null name reports the handle.
    if (name == nullptr || address == nullptr) return FGSTATUS_INVALID_VALUE;
    return GetParameterAddress(static_cast<uint8_t>(GrabberIndexOfHandle(handle)), location, name, address);
}

// Adds the library-call macro and the API log scope; the checks and the work are in
// GetGrabberParameterAddress.
FGSTATUS VNFG_GetGrabberParameterAddress(FGHANDLE handle, const char* name, long* address) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    return GetGrabberParameterAddress(handle, name, address);
}

// `size` works both ways: the buffer's capacity going in, the needed length coming out. `size` and
// `name` are tested before the handle because the code below dereferences both.
FGSTATUS VNFG_GetGrabberValueRegister(FGHANDLE handle, const char* name, void* buffer, unsigned int* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    if (AddressBadPointer(size) || AddressBadPointer(name)) return FGSTATUS_INVALID_VALUE;
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    if (record->nodeMapReady == 0) return FGSTATUS_XML_FILE_NOT_LOADED;
    uint8_t location = kGrabberItself;
    if (!GrabberLocation(*record, handle, location)) return FGSTATUS_UNKNOWN_HANDLE;
    // Answered ahead of ReadRegisterFeature, so for this name the node map is not asked and the
    // feature's type does not matter. The node map must still be ready and the handle valid.
    if (record->device && record->device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR &&
        std::string(name) == "MaxCameras") {
        // The simulator board plays one camera; its answer needs room for
        // eight bytes like any other.
        if (*size < sizeof(int64_t)) {
            *size = sizeof(int64_t);
            return FGSTATUS_BUFFER_TOO_SMALL;
        }
        if (AddressBadPointer(buffer)) return FGSTATUS_INVALID_VALUE;
        // Written as a full 8-byte integer. A caller giving *size = 16 gets the first 8 bytes
        // filled and its size left at 16.
        const int64_t one = 1;
        std::memcpy(buffer, &one, sizeof one);
        return FGSTATUS_OK;
    }
    return ReadRegisterFeature(static_cast<uint8_t>(GrabberIndexOfHandle(handle)), location, name, buffer, size);
}

// The camera counterpart of the call above. The location is the plain camera index, without the +
// N that marks a grabber feature on behalf of a camera.
FGSTATUS VNFG_GetCameraValueRegister(CAMHANDLE handle, const char* name, void* buffer, unsigned int* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    if (AddressBadPointer(size) || AddressBadPointer(name)) return FGSTATUS_INVALID_VALUE;
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCamera(handle, &checked);
    // Two failures keep their own status so the caller can tell a closed camera from a
    // disconnected one; the others are folded into FGSTATUS_UNKNOWN_HANDLE.
    switch (status) {
    case FGSTATUS_OK: break;
    case FGSTATUS_CAMERA_NOT_OPENED: return AddressExit("FGSTATUS_CAMERA_NOT_OPENED", status);
    case FGSTATUS_CAMERA_NOT_CONNECTED: return AddressExit("FGSTATUS_CAMERA_NOT_CONNECTED", status);
    default: return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    }
    return ReadRegisterFeature(static_cast<uint8_t>(GrabberIndexOfHandle(handle)),
                               static_cast<uint8_t>(checked.cameraIndex), name, buffer, size);
}

FGSTATUS WriteParameterAddressToBootstrap(CAMHANDLE camera, const char* name, unsigned long bootstrapAddress) {
    CheckedCamera checked;
    if (CheckCamera(camera, &checked) != FGSTATUS_OK)
        return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    // The register's address as the camera's bootstrap holds it: big-endian;
    // 0 when the feature has none.
    GenicamParameterProperties properties;
    FGSTATUS status = name != nullptr ? GetParameterProperties(checked.camera->nodes, name, &properties, nullptr)
                                      : FGSTATUS_INVALID_VALUE;
    uint32_t address = 0;
    if (status == FGSTATUS_OK && (properties.flags & PARAMETER_PROPERTIES_ADDRESS) != 0) {
        // The bootstrap value is 32 bits wide, so higher address bits are dropped.
        address = static_cast<uint32_t>(properties.address);
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Found valid register address for parameter '%s'. Bootstrap register 0x%X will be updated with value "
              "0x%X",
              name, static_cast<unsigned>(bootstrapAddress), address);
    } else {
        // A feature that exists without an address becomes a failure here, while a failed query
        // keeps its own status. In both cases the 0 is still written below before the status is
        // returned.
        if (status == FGSTATUS_OK) status = FGSTATUS_INVALID_VALUE;
        VNLOG(Poco::Message::PRIO_WARNING,
              "No register address was found for parameter '%s'. Bootstrap register 0x%X will be updated with value "
              "0x%X",
              name != nullptr ? name : "", static_cast<unsigned>(bootstrapAddress), 0u);
    }
    // Swaps the four bytes: 0x12345678 becomes 0x78563412, which a little-endian host stores as 12
    // 34 56 78. The swap is unconditional, so it relies on such a host.
    const uint32_t value = ((address & 0xFFu) << 24) | ((address & 0xFF00u) << 8) | ((address >> 8) & 0xFF00u) |
                           (address >> 24);
    uint32_t size = sizeof value;
    const FGSTATUS written = VNFG_GrabberWriteReg(camera, bootstrapAddress, &value, &size);
    // A failed write takes precedence over the status of the property query.
    if (written != FGSTATUS_OK) return AddressExit("_status", written);
    return status;
}

FGSTATUS InstallParameterAddressReflector(unsigned int handle, const char* name, AbstractAddressReflector* reflector) {
    // Owned from here: a reflector that is not installed goes with the call.
    std::unique_ptr<AbstractAddressReflector> owned(reflector);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    const uint32_t camera = CameraIndexOfHandle(handle);
    VN_NODES* nodes = &record->nodes;
    // A camera part below the count selects that camera's node map and needs a valid stored camera
    // handle. A part at or above the count leaves the grabber's map selected.
    if (camera < AddressCameraCount(*record)) {
        if (record->cameras[camera].cameraHandle == INVALID_CAMERA_HANDLE)
            return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        nodes = &record->cameras[camera].nodes;
    }
    if (name == nullptr || reflector == nullptr) return FGSTATUS_INVALID_VALUE;
    // A reference into the node's context, so the properties found here stay with the node after
    // the call.
    GenicamParameterProperties& properties = nodes->InitNodeContext(name).properties;
    if (GetParameterProperties(*nodes, name, &properties, nullptr) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Parameter '%s' was not found and won't be reflected", name);
        return FGSTATUS_OK;
    }
    // Address and byte order must both be known before the reflector or the device is touched.
    if ((properties.flags & PARAMETER_PROPERTIES_ADDRESS) == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot install reflector of parameter '%s' with unknown Address", name);
        return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    }
    if ((properties.flags & PARAMETER_PROPERTIES_ENDIANNESS) == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot install reflector of parameter '%s' with unknown Endianess", name);
        return AddressExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    }
    // The feature's byte order is the order of the space the reflector serves; the register keeps its own.
    reflector->endianness.first =
        properties.endianness == 1 ? AbstractAddressReflector::BigEndian : AbstractAddressReflector::LittleEndian;
    // release() passes ownership to the device. The returns above leave it with `owned`, which
    // deletes the reflector. The byte order is set before this line because the reflector is no
    // longer this function's afterwards.
    record->device->InstallAddressReflector(static_cast<long>(properties.address), owned.release());
    VNLOG(Poco::Message::PRIO_DEBUG, "Parameter '%s' was found at address 0x%lx and will be reflected", name,
          static_cast<unsigned long>(properties.address));
    return FGSTATUS_OK;
}

#undef API_SCOPE
