// The exported camera feature calls.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "VNFGLibParameters.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "parameters/FeatureCallChecks.h"
#include "parameters/ParameterAccess.h"
#include "parameters/TextCopy.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The logger is made on the first call; the language runs a local static's initialisation once
// even when threads arrive together.
VNPocoLogger* ApiLogger() {
    static VNPocoLogger* s_logger = InitLogger(nullptr, "(API)XMLParameters", VNLOG_LEVEL_INHERIT);
    return s_logger;
}

// This has to be a macro: __LINE__ and __FUNCTION__ then belong to the exported call that opens
// the scope, not to a shared helper.
#define API_SCOPE(var)                                                                                                 \
    VNLoggerScopeHandler<char> var(ApiLogger(), "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, Poco::Message::PRIO_DEBUG, \
                                   nullptr)

// Turns the handle into a grabber and camera index, then reads through the access path that takes
// such a pair. The FeatureValue tells that path where to write, how many bytes there are and which
// GenApi interfaces the caller accepts. A handle that does not resolve ends the call before the
// feature is looked at.
FGSTATUS CameraFeatureRead(CAMHANDLE handle, const char* name, const FeatureValue& value, void* maximum = nullptr,
                           void* minimum = nullptr) {
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    return GetParameterValue(address.grabberIndex, address.cameraIndex, name, value, maximum, minimum);
}

// The writing counterpart of CameraFeatureRead, with the same handle check first and the same
// triple of pointer, size and accepted interfaces.
FGSTATUS CameraFeatureWrite(CAMHANDLE handle, const char* name, const ConstFeatureValue& value) {
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    return SetParameterValue(address.grabberIndex, address.cameraIndex, name, value, false, nullptr);
}

// On failure `text` keeps what it held, so callers must look at the status before they use it.
FGSTATUS CameraFeatureReadText(CAMHANDLE handle, const char* name, std::string& text) {
    CameraFeatureAddress address;
    FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    GenICam::gcstring value;
    status = GetParameterValueString(address.grabberIndex, address.cameraIndex, name, &value);
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    // Copying by length rather than up to the first zero byte keeps text that contains zero bytes
    // whole.
    text.assign(value.c_str(), value.size());
    return FGSTATUS_OK;
}

FGSTATUS CameraMaxMin(CAMHANDLE handle, const char* name, void* maximum, void* minimum, GenApi::EInterfaceType type) {
    // A handle that names no open camera is refused as such, not as a
    // feature of the wrong type.
    CameraFeatureAddress address;
    const FGSTATUS resolved = ResolveCameraCall(handle, address);
    if (resolved != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", resolved);
        return resolved;
    }
    // The type must match exactly. PROPERTY_TYPE_UNKNOWN, which the type query gives when it
    // fails, does not match either and so also ends as a wrong parameter type.
    const _cam_property_type property = VNFG_GetCameraValueType(handle, name);
    if (property != PropertyTypeOfInterface(type)) {
        VNLOG(Poco::Message::PRIO_ERROR, ", parameter '%s' has type %s", name != nullptr ? name : "",
              PropertyTypeName(property));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
        return FGSTATUS_WRONG_PARAMETER_TYPE;
    }
    // The limits come along with an ordinary read, which needs somewhere to put the current value.
    // That value is thrown away; 8 bytes hold the int64_t or the double of the two range calls.
    unsigned char scratch[8];
    return CameraFeatureRead(handle, name, FeatureValue{scratch, sizeof scratch, InterfaceBit(type)}, maximum, minimum);
}

}  // namespace

// The caller's pointer comes without a size and any interface is accepted, so the caller must
// supply a buffer that fits the feature's own type. The typed calls below pass a size and a
// narrower set of interfaces instead.
FGSTATUS VNFG_GetCameraValue(CAMHANDLE handle, const char* name, void* value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValue")) return FGSTATUS_INVALID_VALUE;
    return CameraFeatureRead(handle, name, FeatureValue{value, kUnsizedValue, kAnyInterface});
}

// INT64_MAX stands for failure, whatever the reason. A caller that needs the reason, or whose
// feature can hold that number, has to use VNFG_GetCameraValue, which returns a status.
int64_t VNFG_GetCameraValueInt(CAMHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(INT64_MAX);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueInt")) return INT64_MAX;
    int64_t value = 0;
    if (CameraFeatureRead(handle, name, FeatureValue{&value, sizeof value, kIntegerInterfaces}) != FGSTATUS_OK)
        return INT64_MAX;
    return value;
}

int64_t VNFG_GetCameraValueEnum(CAMHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(INT64_MAX);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueEnum")) return INT64_MAX;
    API_SCOPE(scope);
    // An enumeration is read as its entry's integer value, so the integer call does the work and
    // its INT64_MAX for failure passes straight through.
    return VNFG_GetCameraValueInt(handle, name);
}

// False means either that the feature is off or that the read failed; the two cannot be told apart
// here.
bool VNFG_GetCameraValueBool(CAMHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(false);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueBool")) return false;
    API_SCOPE(scope);
    // The value travels as one byte, the same width VNFG_SetCameraValueBool sends, and any
    // non-zero byte counts as true.
    uint8_t value = 0;
    return CameraFeatureRead(handle, name, FeatureValue{&value, sizeof value, InterfaceBit(GenApi::intfIBoolean)}) ==
               FGSTATUS_OK &&
           value != 0;
}

// Positive infinity stands for failure, so test the result with std::isinf before calculating with
// it.
double VNFG_GetCameraValueFloat(CAMHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(std::numeric_limits<double>::infinity());
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueFloat")) return std::numeric_limits<double>::infinity();
    API_SCOPE(scope);
    double value = 0;
    if (CameraFeatureRead(handle, name, FeatureValue{&value, sizeof value, InterfaceBit(GenApi::intfIFloat)}) !=
        FGSTATUS_OK)
        return std::numeric_limits<double>::infinity();
    return value;
}

// The maximum comes before the minimum in the argument list. Both are int64_t, so swapped
// arguments would compile without a warning.
FGSTATUS VNFG_GetCameraValueIntMaxMin(CAMHANDLE handle, const char* name, int64_t* maximum, int64_t* minimum) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueIntMaxMin")) return FGSTATUS_INVALID_VALUE;
    return CameraMaxMin(handle, name, maximum, minimum, GenApi::intfIInteger);
}

FGSTATUS VNFG_GetCameraValueFloatMaxMin(CAMHANDLE handle, const char* name, double* maximum, double* minimum) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueFloatMaxMin")) return FGSTATUS_INVALID_VALUE;
    // Asks for the float interface, so an integer feature is refused here with
    // FGSTATUS_WRONG_PARAMETER_TYPE instead of being converted.
    return CameraMaxMin(handle, name, maximum, minimum, GenApi::intfIFloat);
}

// CameraMaxMin also relies on this call for its type check, so a change to the result for failures
// changes which status the range calls return.
_cam_property_type VNFG_GetCameraValueType(CAMHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(PROPERTY_TYPE_UNKNOWN);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueType")) return PROPERTY_TYPE_UNKNOWN;
    API_SCOPE(scope);
    CameraFeatureAddress address;
    if (ResolveCameraCall(handle, address) != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("PROPERTY_TYPE_UNKNOWN", PROPERTY_TYPE_UNKNOWN);
        return PROPERTY_TYPE_UNKNOWN;
    }
    return GetParameterValueType(address.grabberIndex, address.cameraIndex, name);
}

// Once the pointer has passed its check, *text is set to null before the read, so a failed read
// leaves null there and not an old pointer. AllocateText runs only after the read succeeded.
FGSTATUS VNFG_GetCameraValueString(CAMHANDLE handle, const char* name, char** text) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueString")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    if (!IsUsablePointer(text)) return FGSTATUS_INVALID_VALUE;
    *text = nullptr;
    std::string value;
    const FGSTATUS status = CameraFeatureReadText(handle, name, value);
    return status == FGSTATUS_OK ? AllocateText(value, text) : status;
}

FGSTATUS VNFG_GetCameraValueStringCopy(CAMHANDLE handle, const char* name, char* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetCameraValueStringCopy")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // Only the size and the name are tested here. The buffer goes on to CopyText as it came, and
    // when the read fails neither the buffer nor *size is touched.
    if (!IsUsablePointer(size) || !IsUsablePointer(name)) return FGSTATUS_INVALID_VALUE;
    std::string value;
    const FGSTATUS status = CameraFeatureReadText(handle, name, value);
    return status == FGSTATUS_OK ? CopyText(value, buffer, size) : status;
}

FGSTATUS VNFG_SetCameraValue(CAMHANDLE handle, const char* name, const void* value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValue")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // As in VNFG_GetCameraValue no size is known, so `value` must point to data of the feature's
    // own type.
    return CameraFeatureWrite(handle, name, ConstFeatureValue{value, kUnsizedValue, kAnyInterface});
}

FGSTATUS VNFG_SetCameraValueInt(CAMHANDLE handle, const char* name, int64_t value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValueInt")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // `value` is this call's own copy of the argument, so the pointer handed down is good only
    // until the write returns.
    return CameraFeatureWrite(handle, name, ConstFeatureValue{&value, sizeof value, kIntegerInterfaces});
}

FGSTATUS VNFG_SetCameraValueEnum(CAMHANDLE handle, const char* name, int64_t value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValueEnum")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // Takes the entry's integer value; VNFG_SetCameraValueEnum_ByValueName takes the entry's name.
    return CameraFeatureWrite(handle, name, ConstFeatureValue{&value, sizeof value, kIntegerInterfaces});
}

FGSTATUS VNFG_SetCameraValueBool(CAMHANDLE handle, const char* name, bool value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValueBool")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // The bool is turned into exactly 0 or 1 in a one-byte variable, so the size passed does not
    // depend on how wide bool is.
    const uint8_t byte = value ? 1 : 0;
    return CameraFeatureWrite(handle, name, ConstFeatureValue{&byte, sizeof byte, InterfaceBit(GenApi::intfIBoolean)});
}

FGSTATUS VNFG_SetCameraValueFloat(CAMHANDLE handle, const char* name, double value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValueFloat")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    return CameraFeatureWrite(handle, name, ConstFeatureValue{&value, sizeof value, InterfaceBit(GenApi::intfIFloat)});
}

FGSTATUS VNFG_SetCameraValueString(CAMHANDLE handle, const char* name, const char* text) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValueString")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // This test must come before strlen, which cannot take a null pointer. An empty text is
    // allowed.
    if (text == nullptr) return FGSTATUS_INVALID_VALUE;
    // The size counts the closing zero byte: "Mono8" has 5 characters and is passed with size 6.
    return CameraFeatureWrite(handle, name,
                              ConstFeatureValue{text, std::strlen(text) + 1, InterfaceBit(GenApi::intfIString)});
}

FGSTATUS VNFG_CameraExecuteCommand(CAMHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_CameraExecuteCommand")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // A command is run by writing 1 to it. Only the command interface is offered, so the same call
    // is not meant for setting an integer feature to 1.
    const int64_t one = 1;
    return CameraFeatureWrite(handle, name, ConstFeatureValue{&one, sizeof one, InterfaceBit(GenApi::intfICommand)});
}

FGSTATUS VNFG_SetCameraValueEnum_ByValueName(CAMHANDLE handle, const char* name, const char* entry) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetCameraValueEnum_ByValueName")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    // The entry's name is handed on as it came; it is not tested in this call.
    return SetParameterValueEnum_ByValueName(address.grabberIndex, address.cameraIndex, name, entry, false);
}

#undef API_SCOPE
