// Reading features by name (the core read, the string read and the type
// query).

#include <cstring>
#include <exception>

#include "core/FGLibLogger.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "records/FG_HANDLE_INFO.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

using namespace GenApi;

// One set serves the value read and the string read, so a feature name is logged once for both.
// The grabber is not part of the key: the same name on a second grabber stays silent.
OnceNames& MissingSelectorNames() {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceNames& s_names = *new OnceNames;
    return s_names;
}

// Stands in for features without a context of their own. All such reads share it, so nothing
// specific to one feature may be stored in it.
VN_NodeContext& DefaultReadContext() {
    // Never destroyed: threads still in the library use it while the process exits.
    static VN_NodeContext& s_context = *new VN_NodeContext;
    return s_context;
}

// kUnsizedValue means the caller gave no size. Every length then passes, and the caller must have
// provided enough room for the node's type.
bool ParamReadFits(const FeatureValue& value, std::size_t bytes) {
    return value.size == kUnsizedValue || value.size >= bytes;
}

template <class T>
void Put(void* destination, T value) {
    // Copied bytewise because the caller's untyped pointer need not be aligned for T.
    std::memcpy(destination, &value, sizeof value);
}

// An integer node's value (and limits) into the caller's value; small, so
// that the most frequent read is made in place.
inline FGSTATUS ReadInteger(IInteger* face, const FeatureValue& value, void* max, void* min) {
    // Tested before the node is read, so a value that is too small costs no device access and
    // stays untouched.
    if (!ParamReadFits(value, sizeof(int64_t))) return FGSTATUS_BUFFER_TOO_SMALL;
    CIntegerPtr integer(face);
    // The arguments are GenApi's verify and ignore-cache flags: no verification, and a fresh value
    // instead of a cached one. The value is stored before the limits are asked, so an exception
    // from GetMax or GetMin leaves it already written.
    Put<int64_t>(value.data, integer->GetValue(false, true));
    if (max != nullptr) Put<int64_t>(max, integer->GetMax());
    if (min != nullptr) Put<int64_t>(min, integer->GetMin());
    return FGSTATUS_OK;
}

// Copies the node's value into the caller's value by the node's type.
FGSTATUS ReadValue(const NodeFaces& faces, EInterfaceType type, const FeatureValue& value, void* max, void* min) {
    // The caller's size is checked against what the node's type needs. Only integers and floats
    // fill max and min; for the other types both stay as the caller left them.
    switch (type) {
    case intfIInteger: return ReadInteger(faces.integer, value, max, min);
    case intfIBoolean: {
        const bool on = CBooleanPtr(faces.boolean)->GetValue(false, true);
        // The width depends on the size given: 8 bytes or more get a full int64_t, 1 to 7 bytes or
        // an unsized value get a single byte, and 0 is refused. With a size of 4, one byte is
        // written and the other three keep their content.
        if (value.size != kUnsizedValue && value.size >= sizeof(int64_t))
            Put<int64_t>(value.data, on ? 1 : 0);
        else if (ParamReadFits(value, 1))
            Put<uint8_t>(value.data, on ? 1 : 0);
        else
            return FGSTATUS_BUFFER_TOO_SMALL;
        return FGSTATUS_OK;
    }
    case intfICommand:
        if (!ParamReadFits(value, 1)) return FGSTATUS_BUFFER_TOO_SMALL;
        // Reading a command does not execute it; it delivers 1 when the last execution has
        // finished and 0 while it is still running.
        Put<uint8_t>(value.data, CCommandPtr(faces.command)->IsDone(true) ? 1 : 0);
        return FGSTATUS_OK;
    case intfIFloat: {
        if (!ParamReadFits(value, sizeof(double))) return FGSTATUS_BUFFER_TOO_SMALL;
        CFloatPtr number(faces.number);
        Put<double>(value.data, number->GetValue(false, true));
        if (max != nullptr) Put<double>(max, number->GetMax());
        if (min != nullptr) Put<double>(min, number->GetMin());
        return FGSTATUS_OK;
    }
    case intfIString: {
        // Unlike the numeric reads, this one may be answered from the node cache. The text has to
        // be fetched first because its length decides whether it fits.
        const gcstring text = CStringPtr(faces.string)->GetValue(false, false);
        // The terminator counts too: "abc" needs 4 bytes. A text that does not fit is refused
        // whole and never cut.
        if (!ParamReadFits(value, text.size() + 1)) return FGSTATUS_BUFFER_TOO_SMALL;
        std::memcpy(value.data, text.c_str(), text.size() + 1);
        return FGSTATUS_OK;
    }
    case intfIRegister: {
        CRegisterPtr reg(faces.reg);
        const int64_t length = reg->GetLength();
        // The sign is tested first because a negative length would turn into a huge size in the
        // cast, and an unsized value would let even that pass.
        if (length < 0 || !ParamReadFits(value, static_cast<std::size_t>(length))) return FGSTATUS_BUFFER_TOO_SMALL;
        reg->Get(static_cast<uint8_t*>(value.data), length, false, true);
        return FGSTATUS_OK;
    }
    case intfIEnumeration:
        if (!ParamReadFits(value, sizeof(int64_t))) return FGSTATUS_BUFFER_TOO_SMALL;
        // Delivers the entry's integer value; GetParameterValueString delivers its symbolic name.
        Put<int64_t>(value.data, CEnumerationPtr(faces.enumeration)->GetIntValue(false, true));
        return FGSTATUS_OK;
    // Other interface types have no value to copy: nothing is written and the read still counts as
    // successful.
    default: return FGSTATUS_OK;
    }
}

template <class T>
T Get(const void* source) {
    // The counterpart of Put, copying bytewise for the same alignment reason.
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

// The line that tells what a successful read delivered, from the caller's
// value in the layout ReadValue wrote.
void LogValueReceived(const VN_NodeContext& context, const char* name, EInterfaceType type, const void* data) {
    // Call it only after a successful read, since it takes the bytes in `data` as written. The
    // string case relies on the terminator ReadValue copied.
    switch (type) {
    case intfIInteger: {
        const int64_t number = Get<int64_t>(data);
        VNLOG_TRACED(context, "Int '%s' value received: %ld (0x%lX)", name, static_cast<long>(number),
                     static_cast<unsigned long>(number));
        break;
    }
    // Looks at the first byte only, which on a little-endian machine holds the 0 or 1 of both the
    // one-byte and the eight-byte layout.
    case intfIBoolean: VNLOG_TRACED(context, "Bool '%s' value received: %d", name, Get<uint8_t>(data) != 0); break;
    case intfICommand:
        VNLOG_TRACED(context, "Command '%s''s IsDone value received: %d", name, Get<uint8_t>(data) != 0);
        break;
    case intfIFloat: VNLOG_TRACED(context, "Float '%s' value received: %f", name, Get<double>(data)); break;
    case intfIString:
        VNLOG_TRACED(context, "Str '%s' value received: '%s'", name, static_cast<const char*>(data));
        break;
    case intfIRegister: VNLOG_TRACED(context, "Register '%s' read", name); break;
    case intfIEnumeration: {
        const int64_t number = Get<int64_t>(data);
        VNLOG_TRACED(context, "Enum '%s' value received: %ld (0x%lX)", name, static_cast<long>(number),
                     static_cast<unsigned long>(number));
        break;
    }
    default: break;
    }
}

_cam_property_type PropertyTypeOfNode(INode* node) {
    return PropertyTypeOfInterface(static_cast<int32_t>(node->GetPrincipalInterfaceType()));
}

}  // namespace

// The core read. It finds the node, refuses a wrong type, selects the camera if the feature needs
// one, reads by the node's type and logs the result. Exceptions do not leave the try block:
// GenICam errors are stored as the last error and become FGSTATUS_GENICAM_EXCEPTION, others become
// FGSTATUS_UNKNOWN_ERROR.
FGSTATUS GetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, const FeatureValue& value, void* max,
                           void* min) {
    // Resolved outside the try block because the handlers below need the address to log and store
    // the error.
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    try {
        INode* node = nullptr;
        VN_NodeContext& context = LookUpFeature(address, name, node, DefaultReadContext);
        if (context.descriptor.isTraced)
            VNLOG(Poco::Message::PRIO_DEBUG, "Tracing parameter '%s' of '%s' N %u:%u", name, address.Owner(), iFGhand,
                  iCMhand);
        if (node == nullptr) {
            // The atomic exchange lets one thread alone write the line for a context, however many
            // ask at once. Names served by the shared default context also share its flag.
            if (!context.notFoundReported.exchange(true))
                VNLOG(Poco::Message::PRIO_ERROR, "Failed: Parameter '%s' of '%s' N %u:%u  wasn't found in xml file",
                      name, address.Owner(), iFGhand, iCMhand);
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        // A value of another type is refused before anything is selected.
        const EInterfaceType type = node->GetPrincipalInterfaceType();
        // Each interface type has its bit in the caller's mask; the overload without a size passes
        // kAnyInterface.
        if ((value.interfaces & InterfaceBit(type)) == 0) return FGSTATUS_WRONG_PARAMETER_TYPE;
        // Declared outside the branches so that the selector lock is held until the value has been
        // read. Released earlier, another thread could select a different camera before the read.
        std::unique_lock<std::recursive_mutex> selection;
        if (!address.cameraCase && context.selectingFeature != nullptr) {
            // With 4 cameras these are indices 4 to 7. Others that get here, such as 255, read the
            // feature with whichever camera is selected at the moment.
            if (address.OnBehalfOfCamera()) {
                const FGSTATUS selected = SelectCameraFor(address, context, name, "Getting", true, true, true,
                                                          MissingSelectorNames(), selection);
                if (selected != FGSTATUS_OK) return selected;
            } else {
                VNLOG_TRACED(context, "Tracing parameter '%s' of '%s' N %u:%u - 'CameraSelector' is not required", name,
                             address.Owner(), iFGhand, iCMhand);
            }
        }
        // An integer that fits the caller's value is read straight away: the
        // engine's read refuses an unreadable node before anything else,
        // under the one lock it reads with, and the access mode is asked
        // only then. Other reads ask it first.
        const bool readRefusesUnreadable = type == intfIInteger && ParamReadFits(value, sizeof(int64_t));
        auto notReadable = [&] {
            if (IsReadable(node->GetAccessMode())) return false;
            VNLOG_TRACED(context, "GetValue Parameter '%s' is not readable", name);
            return true;
        };
        if (!readRefusesUnreadable && notReadable()) return FGSTATUS_PARAMETER_NOT_READABLE;
        FGSTATUS status;
        try {
            // The context's prepared faces may be used only if they were bound to this very node.
            // Integers skip the switch, being the most frequent read.
            if (context.faces.node == node && type == intfIInteger) {
                status = ReadInteger(context.faces.integer, value, max, min);
            } else if (context.faces.node == node) {
                status = ReadValue(context.faces, type, value, max, min);
            } else {
                // No matching faces in the context, as with the shared default one: they are bound
                // for this read alone and the context is left unchanged.
                NodeFaces faces;
                faces.Bind(node);
                status = ReadValue(faces, type, value, max, min);
            }
        } catch (const GenICam::AccessException&) {
            // The access mode is asked again to tell the cause. An unreadable node gives the plain
            // status without touching the last error; any other access failure is rethrown to the
            // outer handler.
            if (readRefusesUnreadable && notReadable()) return FGSTATUS_PARAMETER_NOT_READABLE;
            throw;
        }
        // After a refusal the caller's buffer may hold nothing valid, so it is looked at only on
        // success.
        if (status == FGSTATUS_OK) LogValueReceived(context, name, type, value.data);
        return status;
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        VNLOG(Poco::Message::PRIO_ERROR, "Failed for '%s' : %s", name, e.GetDescription());
        VNFG_LOG_EXIT_ERROR("FGSTATUS_GENICAM_EXCEPTION", FGSTATUS_GENICAM_EXCEPTION);
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed for '%s': Unknown error", name);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

// Without a size or type mask, the node alone decides how many bytes are written: 8 for an
// integer, 1 for a boolean, the full length for a string or register. The caller must know the
// feature's type beforehand.
FGSTATUS GetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, void* value, void* max, void* min) {
    return GetParameterValue(iFGhand, iCMhand, name, FeatureValue{value, kUnsizedValue, kAnyInterface}, max, min);
}

// Delivers a string feature's text or the symbolic name of an enumeration's current entry; other
// types give FGSTATUS_WRONG_PARAMETER_TYPE. It does not ask the access mode, so an access refused
// by GenICam ends as FGSTATUS_GENICAM_EXCEPTION.
FGSTATUS GetParameterValueString(uint8_t iFGhand, uint8_t iCMhand, const char* name, GenICam::gcstring* text) {
    // Camera index 255 names the grabber, one below the camera count a
    // camera, the camera count plus a camera's index the grabber's copy of a
    // per-camera feature for that camera (selected as the other reads do).
    if (text == nullptr) return FGSTATUS_INVALID_VALUE;
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    try {
        INode* node = nullptr;
        VN_NodeContext& context = LookUpFeature(address, name, node, DefaultReadContext);
        if (node == nullptr) {
            // Logged on every call, without the once-only flag GetParameterValue uses.
            VNLOG(Poco::Message::PRIO_ERROR,
                  "GetValueStr failed: Parameter '%s' of '%s' N %u:%u  wasn't found in xml file", name,
                  address.Owner(), iFGhand, iCMhand);
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        std::unique_lock<std::recursive_mutex> selection;
        // This comes before the type check, so even a call that ends with a wrong type may have
        // moved the selector.
        if (address.OnBehalfOfCamera() && context.selectingFeature != nullptr) {
            const FGSTATUS selected = SelectCameraFor(address, context, name, "Getting", true, true, true,
                                                      MissingSelectorNames(), selection);
            if (selected != FGSTATUS_OK) return selected;
        }
        const EInterfaceType type = node->GetPrincipalInterfaceType();
        if (type == intfIString) {
            *text = CStringPtr(node)->GetValue(false, false);
            return FGSTATUS_OK;
        }
        if (type != intfIEnumeration) return FGSTATUS_WRONG_PARAMETER_TYPE;
        IEnumEntry* entry = CEnumerationPtr(node)->GetCurrentEntry(false, false);
        // The current value matches no entry. The status is the one for exceptions although none
        // was thrown, so the last-error fields keep their earlier content.
        if (entry == nullptr) {
            VNLOG(Poco::Message::PRIO_DEBUG,
                  "GC: GetValueStr Wrong Parameter \"%s\" enumeration entry found in xml file", name);
            return FGSTATUS_GENICAM_EXCEPTION;
        }
        *text = entry->GetSymbolic();
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        VNLOG(Poco::Message::PRIO_DEBUG, "GC: %s GetValueStr for \"%s\" Failed: %s",
              address.cameraCase ? "Camera" : "Grabber", name, e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_DEBUG, "GC: GetValueStr for \"%s\" Failed: Unknown error", name);
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

// Takes the node straight from the collection: the type depends on neither a context nor the
// selected camera. PROPERTY_TYPE_UNKNOWN stands for a missing feature as well as a failure, and
// only a GenICam failure also sets the last error.
_cam_property_type GetParameterValueType(uint8_t iFGhand, uint8_t iCMhand, const char* name) {
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    try {
        INode* node = address.nodes._GetNode(name);
        if (node == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR, "GetType failed: Parameter '%s' of '%s' N %u:%u  wasn't found in xml file",
                  name, address.Owner(), iFGhand, iCMhand);
            return PROPERTY_TYPE_UNKNOWN;
        }
        return PropertyTypeOfNode(node);
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        VNLOG(Poco::Message::PRIO_DEBUG, "GetType for '%s' Failed: %s", name, e.GetDescription());
        return PROPERTY_TYPE_UNKNOWN;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_DEBUG, "GC: GetType for '%s' Failed: Unknown error", name);
        return PROPERTY_TYPE_UNKNOWN;
    }
}
