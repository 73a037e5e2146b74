// The exported grabber feature calls.

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "VNFGLibParameters.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "locks/CurrentCallDetector.h"
#include "parameters/FeatureCallChecks.h"
#include "parameters/GrabberValues.h"
#include "parameters/ParameterAccess.h"
#include "parameters/TextCopy.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

// Exported C entry points for reading, writing and executing grabber features by name. Each one
// passes the library-call macro with its own failure value, refuses a missing name, and opens a
// log scope before handing over to the internal calls of GrabberValues or to ParameterAccess. The
// generic read and write, the string write and the command also run through GrabberFeatureGuarded,
// which turns away a concurrent call on the same grabber and applies a configured delay; the other
// calls go straight through. Writes from here pass force as false, so a caller cannot bypass the
// access mode.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Created on first use rather than at load time, and kept for the life of the process;
// initialisation of a function-local static is thread-safe, so two first calls cannot create it
// twice.
VNPocoLogger* GrabberFeatureApiLogger() {
    static VNPocoLogger* s_logger = InitLogger(nullptr, "(API)XMLParameters", VNLOG_LEVEL_INHERIT);
    return s_logger;
}

// This has to be a macro: __LINE__ and __FUNCTION__ must expand where it is used, so that the log
// names the calling function. The object lives until the end of the enclosing block and so spans
// the whole call.
#define API_SCOPE(var)                                                                                    \
    VNLoggerScopeHandler<char> var(GrabberFeatureApiLogger(), "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                   Poco::Message::PRIO_DEBUG, nullptr)

// Sleeps `ms` milliseconds, resuming after signals.
void InjectDelay(int32_t ms) {
    // Zero and negative settings mean no delay. Otherwise the milliseconds are split into seconds
    // and nanoseconds: 2500 becomes 2 s and 500 * 1000000 = 500000000 ns, which keeps the
    // nanosecond part below the one second that nanosleep requires.
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in `left`, so the
    // next round sleeps only the rest. Any other error ends the loop, since retrying would not
    // help.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The generic read and write: guarded against a concurrent call on the same
// grabber, after the configured delay.
template <class Access>
FGSTATUS GrabberFeatureGuarded(VNLoggerScopeHandler<char>& scope, FGHANDLE handle, const char* callName,
                               int32_t delayMs, Access access) {
    // The record is needed before anything else because it holds the thread and call name that the
    // detector compares. A handle that does not decode leaves here, without delay and without
    // running `access`.
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(GrabberFeatureApiLogger(), callName,
                                                "[%d]: Exit, Returning error FGSTATUS_UNKNOWN_HANDLE (0x%X)", __LINE__,
                                                static_cast<unsigned>(FGSTATUS_UNKNOWN_HANDLE));
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // The detector works on fields of the grabber's record, so calls on different grabbers do not
    // exclude each other. It is a local object and therefore stays alive through the delay and
    // through access() below.
    CurrentCallDetector<unsigned long> detector(record->currentCallThread, record->currentCallName, callName);
    if (detector.Rejected()) {
        const unsigned long other = detector.Found();
        // The name is loaded separately from the thread id and may be null by now, hence the "?"
        // used in the text.
        const char* otherCall = record->currentCallName.load();
        char text[256];
        std::snprintf(text, sizeof text, "Currently active thread: 0x%lx (%lu) in call %s()", other, other,
                      otherCall != nullptr ? otherCall : "?");
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning FGSTATUS_CONCURRENT_API_CALL, %s", text);
        return FGSTATUS_CONCURRENT_API_CALL;
    }
    // The delay falls after the concurrency check, so a rejected call returns at once, while an
    // accepted one occupies the grabber for the delay as well as for the access.
    InjectDelay(delayMs);
    return access();
}

// The MaxMin calls: Integer or Float features only.
FGSTATUS GrabberMaxMin(FGHANDLE handle, const char* name, void* maximum, void* minimum, GenApi::EInterfaceType type) {
    // The scope is opened here and not in the two exported callers, so the log shows this helper's
    // name for both of them.
    API_SCOPE(scope);
    // The type is checked before any limit is read because `maximum` and `minimum` arrive as
    // untyped pointers: int64_t for Integer, double for Float. Without the check, a Float feature
    // asked through the Int call could have its limits stored in the wrong representation.
    const _cam_property_type property = GetGrabberValueType(handle, name);
    if (property != PropertyTypeOfInterface(type)) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(GrabberFeatureApiLogger(), __FUNCTION__,
                                                "[%d]: , parameter '%s' has type %s", __LINE__,
                                                name != nullptr ? name : "", PropertyTypeName(property));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
        return FGSTATUS_WRONG_PARAMETER_TYPE;
    }
    GrabberFeatureAddress address;
    const FGSTATUS status = ResolveGrabberCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    // Only the limits are wanted, but the read also delivers the current value. It goes into this
    // buffer, large enough for an int64_t or a double, and is dropped.
    unsigned char scratch[8];
    return GetParameterValue(address.grabberIndex, address.cameraIndex, name,
                             FeatureValue{scratch, sizeof scratch, InterfaceBit(type)}, maximum, minimum);
}

}  // namespace

FGSTATUS VNFG_GetGrabberValue(FGHANDLE handle, const char* name, void* value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValue")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // The lambda captures by reference, which is sound because GrabberFeatureGuarded runs it
    // before returning. The delay setting is fetched anew for each call.
    return GrabberFeatureGuarded(scope, handle, "VNFG_GetGrabberValue",
                                 VNFGLib_LoadSettings().injectDelayGetGrabberValue,
                                 [&] { return GetGrabberValue(handle, name, value); });
}

int64_t VNFG_GetGrabberValueInt(FGHANDLE handle, const char* name) {
    // The return type has no room for a status, so INT64_MAX reports failure; a feature that
    // really holds that value cannot be told apart from a failed read.
    VNFG_LIBRARY_CALL(INT64_MAX);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueInt")) return INT64_MAX;
    API_SCOPE(scope);
    return GetGrabberValueInt(handle, name);
}

int64_t VNFG_GetGrabberValueEnum(FGHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(INT64_MAX);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueEnum")) return INT64_MAX;
    API_SCOPE(scope);
    return GetGrabberValueEnum(handle, name);
}

bool VNFG_GetGrabberValueBool(FGHANDLE handle, const char* name) {
    // False means either that the feature is off or that it could not be read; a caller that must
    // distinguish them needs a call that returns a status.
    VNFG_LIBRARY_CALL(false);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueBool")) return false;
    API_SCOPE(scope);
    return GetGrabberValueBool(handle, name);
}

double VNFG_GetGrabberValueFloat(FGHANDLE handle, const char* name) {
    // Infinity marks failure here, in the macro, for a missing name and in GetGrabberValueFloat
    // alike, so callers have one value to test.
    VNFG_LIBRARY_CALL(std::numeric_limits<double>::infinity());
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueFloat")) return std::numeric_limits<double>::infinity();
    API_SCOPE(scope);
    return GetGrabberValueFloat(handle, name);
}

FGSTATUS VNFG_GetGrabberValueIntMaxMin(FGHANDLE handle, const char* name, int64_t* maximum, int64_t* minimum) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueIntMaxMin")) return FGSTATUS_INVALID_VALUE;
    return GrabberMaxMin(handle, name, maximum, minimum, GenApi::intfIInteger);
}

FGSTATUS VNFG_GetGrabberValueFloatMaxMin(FGHANDLE handle, const char* name, double* maximum, double* minimum) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueFloatMaxMin")) return FGSTATUS_INVALID_VALUE;
    return GrabberMaxMin(handle, name, maximum, minimum, GenApi::intfIFloat);
}

_cam_property_type VNFG_GetGrabberValueType(FGHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(PROPERTY_TYPE_UNKNOWN);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueType")) return PROPERTY_TYPE_UNKNOWN;
    API_SCOPE(scope);
    return GetGrabberValueType(handle, name);
}

FGSTATUS VNFG_GetGrabberValueString(FGHANDLE handle, const char* name, char** text) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueString")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // The output pointer is checked and then cleared before the read, so a failed read leaves the
    // caller with null and not a stale pointer.
    if (!IsUsablePointer(text)) return FGSTATUS_INVALID_VALUE;
    *text = nullptr;
    std::string value;
    const FGSTATUS status = GetGrabberValueString(handle, name, value);
    if (status != FGSTATUS_OK) {
        // An unknown handle is passed back without this log entry; other failures are logged with
        // their status.
        if (status != FGSTATUS_UNKNOWN_HANDLE) VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    return AllocateText(value, text);
}

FGSTATUS VNFG_GetGrabberValueStringCopy(FGHANDLE handle, const char* name, char* buffer, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GetGrabberValueStringCopy")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // `size` is required, while `buffer` is not checked here but handed to CopyText together with
    // it.
    if (!IsUsablePointer(size) || !IsUsablePointer(name)) return FGSTATUS_INVALID_VALUE;
    std::string value;
    const FGSTATUS status = GetGrabberValueString(handle, name, value);
    if (status != FGSTATUS_OK) {
        if (status != FGSTATUS_UNKNOWN_HANDLE) VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    return CopyText(value, buffer, size);
}

FGSTATUS VNFG_SetGrabberValue(FGHANDLE handle, const char* name, const void* value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValue")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    return GrabberFeatureGuarded(scope, handle, "VNFG_SetGrabberValue",
                                 VNFGLib_LoadSettings().injectDelaySetGrabberValue,
                                 [&] { return SetGrabberValue(handle, name, value, false); });
}

FGSTATUS VNFG_SetGrabberValueInt(FGHANDLE handle, const char* name, int64_t value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValueInt")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // This typed write goes directly to the internal call: no concurrency check and no injected
    // delay, unlike VNFG_SetGrabberValue.
    return SetGrabberValueInt(handle, name, value, false);
}

FGSTATUS VNFG_SetGrabberValueEnum(FGHANDLE handle, const char* name, int64_t value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValueEnum")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // Shares the integer write, whose mask accepts Integer, Enumeration and Boolean features, so
    // an enumeration entry is given by its number.
    return SetGrabberValueInt(handle, name, value, false);
}

FGSTATUS VNFG_SetGrabberValueBool(FGHANDLE handle, const char* name, bool value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValueBool")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    return SetGrabberValueBool(handle, name, value, false);
}

FGSTATUS VNFG_SetGrabberValueFloat(FGHANDLE handle, const char* name, double value) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValueFloat")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    return SetGrabberValueFloat(handle, name, value, false);
}

FGSTATUS VNFG_SetGrabberValueString(FGHANDLE handle, const char* name, const char* text) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValueString")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // Runs under the name and delay setting of VNFG_SetGrabberValue, so a concurrent caller that
    // is rejected sees that name in its log.
    return GrabberFeatureGuarded(scope, handle, "VNFG_SetGrabberValue",
                                 VNFGLib_LoadSettings().injectDelaySetGrabberValue,
                                 [&] { return SetGrabberValueString(handle, name, text, false); });
}

FGSTATUS VNFG_GrabberExecuteCommand(FGHANDLE handle, const char* name) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_GrabberExecuteCommand")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    return GrabberFeatureGuarded(
        scope, handle, "VNFG_SetGrabberValue", VNFGLib_LoadSettings().injectDelaySetGrabberValue, [&] {
            // Resolving happens inside the lambda, after the delay, so the state of the grabber is
            // judged right before the command is issued.
            GrabberFeatureAddress address;
            const FGSTATUS status = ResolveGrabberCall(handle, address);
            if (status != FGSTATUS_OK) return status;
            // A command is executed by writing 1 to it. The Command interface bit restricts the
            // write to command features, so a name that belongs to an Integer feature is not set
            // to 1 by mistake.
            const int64_t one = 1;
            return SetParameterValue(address.grabberIndex, address.cameraIndex, name,
                                     ConstFeatureValue{&one, sizeof one, InterfaceBit(GenApi::intfICommand)}, false,
                                     nullptr);
        });
}

FGSTATUS VNFG_SetGrabberValueEnum_ByValueName(FGHANDLE handle, const char* name, const char* entry) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (!FeatureNameGiven(name, "VNFG_SetGrabberValueEnum_ByValueName")) return FGSTATUS_INVALID_VALUE;
    API_SCOPE(scope);
    // The entry text goes on unchecked; handle decoding and the choice of camera index happen in
    // the internal call.
    return SetGrabberValueEnum_ByValueName(handle, name, entry, false);
}

#undef API_SCOPE
