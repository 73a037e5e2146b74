// Writing features by name: the core write with its access check, selection
// and follow-ups, the enumeration write by entry name, visibility, and the
// device's initial parameter values.

#include <cstring>
#include <exception>

#include "VNFGLibCamera.h"
#include "VNFGPixelFormat.h"
#include "cameras/SerialPortTracking.h"
#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "device/GigE_Device.h"
#include "device/VNFG_Device.h"
#include "framesources/FrameSources.h"
#include "parameters/FeatureCallChecks.h"
#include "parameters/GrabberValues.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "sequences/TriggeredScriptStatus.h"

// Turns a feature name into a node and writes the caller's bytes to it in the form the node's type
// demands. A write resolves the grabber or camera, finds the node and its shared context, tells
// the device about grabber changes, selects a camera where the feature needs one, checks access
// and then sets the node. Camera changes are recorded after the node has taken them. GenICam
// exceptions come back as status codes, and flags in the context keep repeated errors out of the
// log. Visibility changes take the same route without a value.
VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

using namespace GenApi;

constexpr uint32_t kParamWriteAllChannels = 0xFFFFFFFF;

OnceNames& ParamWriteMissingSelectorNames() {
    // Never destroyed: threads still in the library use it while the process exits.
    static OnceNames& s_names = *new OnceNames;
    return s_names;
}

// Stands in until a lookup has delivered the feature's own context, and is handed to the lookup as
// its fallback. Different features can share it, so its state says nothing about one particular
// feature.
VN_NodeContext& DefaultWriteContext() {
    // Never destroyed: threads still in the library use it while the process exits.
    static VN_NodeContext& s_context = *new VN_NodeContext;
    return s_context;
}

bool IsConnectionTestCounter(const char* name) {
    return std::strcmp(name, "CxpConnectionTestRxPacketCount") == 0 ||
           std::strcmp(name, "CxpConnectionTestTxPacketCount") == 0 ||
           std::strcmp(name, "CxpConnectionTestErrorCount") == 0;
}

const char* AccessModeName(EAccessMode mode) {
    switch (mode) {
    case RW: return "RW";
    case RO: return "RO";
    case WO: return "WO";
    case NI: return "NI";
    case NA: return "NA";
    default: return "_UndefinedAccessMode";
    }
}

// GenApi knows fewer levels than the library, so two pairs fold together: All becomes Beginner and
// Developer becomes Guru. The mapping cannot be reversed, which is why the write also keeps the
// requested level in the context.
EVisibility GenApiVisibility(ParameterVisibility level) {
    switch (level) {
    case ParameterVisibility_All:
    case ParameterVisibility_Beginner: return Beginner;
    case ParameterVisibility_Expert: return Expert;
    case ParameterVisibility_Guru:
    case ParameterVisibility_Developer: return Guru;
    case ParameterVisibility_Invisible: return Invisible;
    default: return _UndefinedVisibility;
    }
}

// An unsized value passes unchecked, so its caller must guarantee the bytes. For an 8-byte integer
// a size of 4 is refused, while 16 is accepted and the first 8 bytes are read.
bool ParamWriteFits(const ConstFeatureValue& value, std::size_t bytes) {
    return value.size == kUnsizedValue || value.size >= bytes;
}

// Copies the bytes instead of casting the pointer, because the caller's buffer need not be aligned
// for T. T must be trivially copyable.
template <class T>
T Take(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

// Writes the caller's value to the node by the node's type.
FGSTATUS WriteParamValue(const NodeFaces& faces, EInterfaceType type, const char* name, const ConstFeatureValue& value,
                         bool verify, FG_HANDLE_INFO& record, const VN_NodeContext& context) {
    switch (type) {
    case intfIInteger: {
        if (!ParamWriteFits(value, sizeof(int64_t))) return FGSTATUS_BUFFER_TOO_SMALL;
        const int64_t number = Take<int64_t>(value.data);
        // The connection-test counters can only be reset.
        if (IsConnectionTestCounter(name) && number != 0) return FGSTATUS_OK;
        CIntegerPtr(faces.integer)->SetValue(number, verify);
        VNLOG_TRACED(context, "Int '%s' has been set to %ld (0x%lX)", name, static_cast<long>(number),
                     static_cast<unsigned long>(number));
        return FGSTATUS_OK;
    }
    case intfIBoolean: {
        bool on;
        // Sized values of 8 bytes or more are read as a whole integer, so 256 counts as true
        // although its lowest byte is 0. Unsized values and sizes 1 to 7 give up just their first
        // byte, so a plain one-byte boolean is not read past its end. Size 0 is refused.
        if (value.size != kUnsizedValue && value.size >= sizeof(int64_t))
            on = Take<int64_t>(value.data) != 0;
        else if (ParamWriteFits(value, 1))
            on = Take<uint8_t>(value.data) != 0;
        else
            return FGSTATUS_BUFFER_TOO_SMALL;
        CBooleanPtr(faces.boolean)->SetValue(on, verify);
        VNLOG_TRACED(context, "Bool '%s' has been set to %d", name, on ? 1 : 0);
        return FGSTATUS_OK;
    }
    // A command runs when the value pointer is not null; the bytes behind it are not read here.
    case intfICommand:
        // The upload is done by the library, and its status becomes the result of the write.
        // Without a device the name falls through to the node's own Execute.
        if (std::strcmp(name, "ColorDistortionCorrectionUploadFile") == 0 && record.device)
            return DebugZIDFromFile(MakeGrabberHandle(static_cast<uint32_t>(record.device->GrabberIndex())));
        // Handled by the library in place of the node: the node is not executed, and without a
        // device nothing is printed and the call still succeeds.
        if (std::strcmp(name, "DeviceStatisticsDump") == 0) {
            if (record.device) record.device->PrintStatistics(kParamWriteAllChannels);
        } else {
            CCommandPtr(faces.command)->Execute(verify);
        }
        VNLOG_TRACED(context, "Command '%s' executed", name);
        return FGSTATUS_OK;
    case intfIFloat: {
        if (!ParamWriteFits(value, sizeof(double))) return FGSTATUS_BUFFER_TOO_SMALL;
        const double number = Take<double>(value.data);
        CFloatPtr(faces.number)->SetValue(number, verify);
        VNLOG_TRACED(context, "Float '%s' has been set to %f", name, number);
        return FGSTATUS_OK;
    }
    case intfIString: {
        const char* text = static_cast<const char*>(value.data);
        // The bounded scan keeps a sized text from being read past its end.
        const std::size_t length = value.size == kUnsizedValue ? std::strlen(text) : strnlen(text, value.size);
        // "abc" with size 4 has length 3 and passes; with size 3 the length equals the size, so
        // the terminator is missing and the value is refused. The log line below relies on this,
        // since it prints the text up to its terminator.
        if (length == value.size) return FGSTATUS_INVALID_VALUE;  // no terminator within the value
        CStringPtr(faces.string)->SetValue(gcstring(text, length), verify);
        VNLOG_TRACED(context, "Str '%s' has been set to '%s'", name, text);
        return FGSTATUS_OK;
    }
    case intfIRegister: {
        CRegisterPtr reg(faces.reg);
        const int64_t length = reg->GetLength();
        // The node decides how many bytes are written, so the value must cover the whole register.
        // For a 16-byte register a 12-byte value is refused and a 20-byte value has its first 16
        // bytes written.
        if (length < 0 || !ParamWriteFits(value, static_cast<std::size_t>(length))) return FGSTATUS_BUFFER_TOO_SMALL;
        reg->Set(static_cast<const uint8_t*>(value.data), length, verify);
        VNLOG_TRACED(context, "Register '%s' written", name);
        return FGSTATUS_OK;
    }
    case intfIEnumeration: {
        if (!ParamWriteFits(value, sizeof(int64_t))) return FGSTATUS_BUFFER_TOO_SMALL;
        // This is the entry's numeric value, not its position in the list of entries.
        const int64_t number = Take<int64_t>(value.data);
        CEnumerationPtr(faces.enumeration)->SetIntValue(number, verify);
        VNLOG_TRACED(context, "Enum '%s' has been set to %ld (0x%lX)", name, static_cast<long>(number),
                     static_cast<unsigned long>(number));
        return FGSTATUS_OK;
    }
    // Node types without a case above are left unwritten, and that counts as success.
    default: return FGSTATUS_OK;
    }
}

// Runs after the write's own exception handlers, so it has to swallow whatever reading the node
// throws; otherwise a diagnostic would replace the status the caller is waiting for.
void LogCurrentValue(INode* node, const char* name, const VN_NodeContext& context) {
    try {
        CValuePtr value(node);
        const gcstring text = value->ToString(false, false);
        VNLOG_TRACED(context, "Param's '%s' ToString() is now '%s'", name, text.c_str());
    } catch (...) {
        VNLOG_TRACED(context, "Failed to print current value of '%s'", name);
    }
}

// Clears the library-write bit of a context when the write ends, also by an
// exception.
class LibraryWriteMark {
public:
    explicit LibraryWriteMark(VN_NodeContext& context) : m_context(context) {
        m_context.callbackFlags.fetch_or(VNOperationInProgress_LibraryWrite);
    }
    ~LibraryWriteMark() { m_context.callbackFlags.fetch_and(~uint64_t{VNOperationInProgress_LibraryWrite}); }
    // A copy would clear the bit at its own end while the write that set it is still running.
    LibraryWriteMark(const LibraryWriteMark&) = delete;
    LibraryWriteMark& operator=(const LibraryWriteMark&) = delete;

private:
    VN_NodeContext& m_context;
};

}  // namespace

// A null value.data means that no value is written, which the visibility calls use. `force` skips
// the access check and also turns off the node's own verification. A non-null `visibility` is
// imposed after the value. Returns the first failure met, and FGSTATUS_OK when the write and the
// scripts it triggered succeeded.
FGSTATUS SetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, const ConstFeatureValue& value,
                           bool force, ParameterVisibility* visibility) {
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    // Set before the try block so that the handlers below have a valid context even when the
    // lookup itself throws.
    VN_NodeContext* context = &DefaultWriteContext();
    INode* node = nullptr;
    FGSTATUS status = FGSTATUS_OK;
    const bool verify = !force;
    // Created before anything is written and asked for its status at the end, so it must outlive
    // the whole write.
    const TriggeredScriptStatus triggeredScripts;
    try {
        context = &LookUpFeature(address, name, node, DefaultWriteContext);
        // Grabber changes go to the device before the node is set. A refusal returns here, so the
        // node keeps its old value and does not disagree with the device. Camera features are
        // followed up after their write instead.
        if (!address.cameraCase && value.data != nullptr) {
            status = TrackSerialPortChanges(iFGhand, name, value.data);
            if (status != FGSTATUS_OK) {
                VNLOG(Poco::Message::PRIO_ERROR, "Serial port parameter change failed");
                VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error status (0x%X)", static_cast<unsigned>(status));
                return status;
            }
            status = TrackEthernetChanges(iFGhand, name, value.data);
            if (status != FGSTATUS_OK) {
                VNLOG(Poco::Message::PRIO_ERROR, "Change Ethernet parameters failed");
                VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error status (0x%X)", static_cast<unsigned>(status));
                return status;
            }
        }
        if (context->descriptor.isTraced)
            VNLOG(Poco::Message::PRIO_DEBUG, "Tracing parameter '%s' of '%s' N %u:%u", name, address.Owner(), iFGhand,
                  iCMhand);
        // Blocks camera features even for forced writes and visibility changes; grabber features
        // are not affected. Standing before the null check, it also decides the status for a
        // camera feature that does not exist.
        if (address.cameraCase && VNFGLib_LoadSettings().blockSetCameraValue) {
            VNLOG(Poco::Message::PRIO_ERROR, "Cannot proceed because Silent Discovery is ON");
            VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
            return FGSTATUS_OPERATION_BLOCKED;
        }
        if (node == nullptr) {
            // The exchange lets one caller log the missing name, even when several threads fail at
            // once; later calls get the status without a message.
            if (!context->notFoundReported.exchange(true))
                VNLOG(Poco::Message::PRIO_ERROR, "Failed: Parameter '%s' of '%s' N %u:%u  wasn't found in xml file",
                      name, address.Owner(), iFGhand, iCMhand);
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        const EInterfaceType type = node->GetPrincipalInterfaceType();
        // The caller names the node types its value may go to, so an integer is not reinterpreted
        // as a double or a text pointer. Without a value there is nothing to mismatch, and a
        // visibility change passes for any type.
        if (value.data != nullptr && (value.interfaces & InterfaceBit(type)) == 0) return FGSTATUS_WRONG_PARAMETER_TYPE;
        // Declared here, outside the selection branch, so that a lock taken by SelectCameraFor is
        // held until the node has been written. In a narrower scope another thread could select a
        // different camera between the selection and the write.
        std::unique_lock<std::recursive_mutex> selection;
        // A selector matters when a grabber feature is written for one of its cameras; a write for
        // the grabber itself leaves the current selection as it is.
        if (!address.cameraCase && context->selectingFeature != nullptr) {
            if (address.OnBehalfOfCamera()) {
                status = SelectCameraFor(address, *context, name, "Setting", false, false, verify,
                                         ParamWriteMissingSelectorNames(), selection);
                if (status != FGSTATUS_OK) return status;
            } else {
                VNLOG_TRACED(*context, "Tracing parameter '%s' of '%s' N %u:%u - 'CameraSelector' is not required",
                             name, address.Owner(), iFGhand, iCMhand);
            }
        }
        // Read after the camera selection, because a selected feature's access mode can depend on
        // which camera is selected.
        const EAccessMode access = node->GetAccessMode();
        if (!IsWritable(access) && !force) {
            if (!context->notWritableReported.exchange(true))
                VNLOG(Poco::Message::PRIO_ERROR, "Returning error FGSTATUS_PARAMETER_NOT_WRITABLE (0x%x) for '%s'",
                      static_cast<unsigned>(FGSTATUS_PARAMETER_NOT_WRITABLE), name);
            return FGSTATUS_PARAMETER_NOT_WRITABLE;
        }
        VNLOG_TRACED(*context, "Parameter '%s' accessMode=%s, interfaceType=%u", name, AccessModeName(access),
                     static_cast<unsigned>(type));
        // Set after the refusals above, so a rejected write does not mark the context. On an
        // exception the mark is cleared by unwinding, before the handlers below run.
        LibraryWriteMark mark(*context);
        // With neither a value nor a visibility the call is a probe: reaching this line means that
        // the feature exists and is writable, or that the caller forced it.
        if (value.data == nullptr && visibility == nullptr) return FGSTATUS_OK;
        if (value.data != nullptr) {
            NodeFaces faces;
            // The context's prepared interface pointers are valid for the node they were bound to.
            // If the lookup gave another node, they are bound in a local copy, which leaves the
            // shared context unchanged for other threads.
            if (context->faces.node == node)
                faces = context->faces;
            else
                faces.Bind(node);
            status = WriteParamValue(faces, type, name, value, verify, address.record, *context);
            // Runs after a successful write, so the camera record does not take over a value the
            // node refused. Its own result does not alter the status of the write.
            if (address.cameraCase && status == FGSTATUS_OK)
                TrackCameraChanges(MakeCameraHandle(iFGhand, iCMhand), name, value.data);
        }
        if (visibility != nullptr) {
            node->ImposeVisibility(GenApiVisibility(*visibility));
            // Keeps the level as requested, since the node cannot tell All from Beginner or Guru
            // from Developer.
            context->imposedVisibility = *visibility;
            VNLOG_TRACED(*context, "Visibility of \"%s\": %d", name, static_cast<int>(node->GetVisibility()));
        }
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        // A feature's own context logs its first exception and then stays quiet. The shared
        // default context logs each time, because its flag would let one feature's error silence
        // those of others.
        const bool log = context == &DefaultWriteContext() || !context->writeErrorReported.exchange(true);
        if (log) {
            if (address.cameraCase)
                VNLOG(Poco::Message::PRIO_ERROR, "Camera's SetValue for '%s' Exception: %s, what: '%s", name,
                      e.GetDescription(), e.what());
            else
                VNLOG(Poco::Message::PRIO_ERROR, "Grabber's SetValue for '%s' Exception: %s, what: '%s'", name,
                      e.GetDescription(), e.what());
        }
        status = FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "SetValue for \"%s\" Failed: Unknown error", name);
        status = FGSTATUS_UNKNOWN_ERROR;
    }
    // A failed write keeps its own status; the scripts' status counts when the write itself went
    // through.
    if (status == FGSTATUS_OK) status = triggeredScripts.Status();
    if (status != FGSTATUS_OK && node != nullptr) LogCurrentValue(node, name, *context);
    return status;
}

// Carries neither a size nor a type limit, so the caller must match the node: 8 bytes for an
// integer, enumeration or float, a terminated text for a string, the full register length for a
// register. One byte is enough for a boolean.
FGSTATUS SetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, const void* value, bool force,
                           ParameterVisibility* visibility) {
    return SetParameterValue(iFGhand, iCMhand, name, ConstFeatureValue{value, kUnsizedValue, kAnyInterface}, force,
                             visibility);
}

// Looks the entry up to get its number and leaves the write to the integer setters, so this
// function holds no access check or selection of its own.
FGSTATUS SetParameterValueEnum_ByValueName(uint8_t iFGhand, uint8_t iCMhand, const char* name, const char* entryName,
                                           bool force) {
    FeatureAddress address = ResolveFeature(iFGhand, iCMhand);
    try {
        CEnumerationPtr enumeration;
        INode* node = address.nodes._GetNode(name);
        if (node == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR, "Parameter '%s' of '%s' N %u:%u  wasn't found in xml file", name,
                  address.Owner(), iFGhand, iCMhand);
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        if (node->GetPrincipalInterfaceType() != intfIEnumeration) {
            VNLOG(Poco::Message::PRIO_DEBUG, "GC: SetValueEnumByName Parameter \"%s\" type is not competible", name);
            return FGSTATUS_WRONG_PARAMETER_TYPE;
        }
        enumeration = node;
        IEnumEntry* entry = enumeration->GetEntryByName(entryName != nullptr ? entryName : "");
        // An unknown entry gives the same status as an unknown feature; the log message tells the
        // two apart.
        if (entry == nullptr) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Parameter \"%s\" enum entry \"%s\" wasn't found", name,
                  entryName != nullptr ? entryName : "");
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        const int64_t number = static_cast<int64_t>(entry->GetNumericValue());
        VNLOG(Poco::Message::PRIO_DEBUG, "Parameter \"%s\" field entry \"%s\", Numeric value is: %d", name, entryName,
              static_cast<int>(number));
        if (address.cameraCase) return SetCameraValueInt(MakeCameraHandle(iFGhand, iCMhand), name, number, force);
        uint32_t handle = MakeGrabberHandle(iFGhand);
        // Camera indices from cameraCount upwards mean a grabber feature written for a camera, and
        // the handle carries that camera one-based in its second byte. With 4 cameras, index 6
        // gives 6 + 1 - 4 = 3, so 0x300 is added. For 255, the grabber itself, the byte is left as
        // it was.
        if (iCMhand != 255) handle |= (iCMhand + 1u - address.cameraCount) << 8;
        return SetGrabberValueInt(handle, name, number, force);
    } catch (const GenICam::GenericException& e) {
        StoreLastError(address, e);
        VNLOG(Poco::Message::PRIO_DEBUG, "GenICam::GenericException: %s", e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

FGSTATUS SetCameraValueVisibility(CAMHANDLE handle, const char* name, ParameterVisibility visibility) {
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    // Forced, because visibility may be changed on a feature that is not writable; the null value
    // keeps the feature's content untouched.
    return SetParameterValue(address.grabberIndex, address.cameraIndex, name, nullptr, true, &visibility);
}

FGSTATUS SetGrabberValueVisibility(FGHANDLE handle, const char* name, ParameterVisibility visibility) {
    if (DecodeGrabberHandle(handle) == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    return SetParameterValue(static_cast<uint8_t>(GrabberIndexOfHandle(handle)),
                             static_cast<uint8_t>(CameraIndexOfHandle(handle)), name, nullptr, true, &visibility);
}

// Only the 10GigE device kind carries a UDP core that follows these
// features; every other grabber writes them to its node map alone. The value
// is read from the written buffer at the width of the device call, and only
// for these features: any other write (a boolean's single byte) is not read.
FGSTATUS TrackEthernetChanges(uint8_t iFGhand, const char* name, const void* value) {
    // An index out of range, an empty slot and another device kind all end as a null device, which
    // is success: there is nothing to follow and the write may go on.
    FG_HANDLE_INFO* record = iFGhand < VN_MAX_GRABBERS ? FG_HANDLE_PTRS[iFGhand].get() : nullptr;
    GigE_Device* device = record != nullptr ? dynamic_cast<GigE_Device*>(record->device.get()) : nullptr;
    if (device == nullptr || name == nullptr || value == nullptr) return FGSTATUS_OK;
    const auto word = [value] {
        uint32_t read = 0;
        std::memcpy(&read, value, sizeof read);
        return read;
    };
    uint32_t result = 0;
    if (std::strcmp(name, "GevInterfaceSelector") == 0) {
        result = device->SetUdpConfigChannel(word());
    } else if (std::strcmp(name, "GevCurrentIPAddress") == 0) {
        result = device->SetIPAddress(word());
    } else if (std::strcmp(name, "GevCurrentSubnetMask") == 0) {
        result = device->SetSubnetMask(word());
    } else if (std::strcmp(name, "GevMACAddress") == 0) {
        uint64_t mac = 0;
        std::memcpy(&mac, value, sizeof mac);
        result = device->SetMacAddress(mac);
    } else if (std::strcmp(name, "GevGVCPPort") == 0) {
        uint16_t port = 0;
        std::memcpy(&port, value, sizeof port);
        result = device->SetGVCPPort(port);
    }
    // Names without a branch leave the result at 0 and pass. Any nonzero device result becomes
    // FGSTATUS_INVALID_VALUE, which makes SetParameterValue return before it touches the node.
    return result == 0 ? FGSTATUS_OK : FGSTATUS_INVALID_VALUE;
}

namespace {

// Fills the places of the log line that a request does not change; as a pixel format it prints as
// 0xFFFFFFFF.
constexpr int32_t kFrameSizeUnchanged = -1;
// The grabber's transform follows the camera's current pixel format.
constexpr long kPixelFormatOfCamera = -1;
// A pixel format whose type byte is all ones is no format to keep.
constexpr uint16_t kPixelFormatTypeMask = 0xFF00;

void LogFrameSizeRequest(int32_t width, int32_t height, uint32_t pixelFormat) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Request to change frame size: Width=%d, Height=%d, PixelFormat=0x%X", width,
          height, pixelFormat);
}

// The format is the first two bytes of the structure. TrackPixelFormat writes the same two bytes
// back, so both must change together if the layout does.
uint16_t PixelFormatCode(const VIDEO_PIXELIF& pixelInterface) {
    uint16_t code = 0;
    std::memcpy(&code, &pixelInterface, sizeof code);
    return code;
}

// A new width or height: the running acquisition's buffers no longer fit,
// so the camera stops; the record keeps the new size for the next start.
void TrackFrameSize(CAMHANDLE handle, uint32_t& field, int64_t written, bool isWidth) {
    // Compared at 64 bits, so a written -1 does not equal a stored 0xFFFFFFFF. Writing 1920 over
    // 1920 ends here and the camera keeps running.
    if (written == static_cast<int64_t>(field)) return;
    const int32_t size = static_cast<int32_t>(written);
    LogFrameSizeRequest(isWidth ? size : kFrameSizeUnchanged, isWidth ? kFrameSizeUnchanged : size,
                        static_cast<uint32_t>(kFrameSizeUnchanged));
    // The stop comes before the new size is stored, so it still runs with the record describing
    // the buffers in use.
    VNFG_CameraStop(handle);
    // -1 stands for an unchanged size: it stops the camera but is not stored. Writing 1280 over
    // 1920 stops it and stores 1280.
    if (written != -1) field = static_cast<uint32_t>(written);
}

// The grabber's pixel transform follows the camera's pixel format; a new
// format also stops the camera, whose frames change their layout.
void TrackPixelFormat(CAMHANDLE handle, VIDEO_PIXELIF& pixelInterface, int64_t written) {
    // The low 16 bits identify the format here, so values that differ only above them count as the
    // same one: 0x10101 and 0x0101 both give 0x0101.
    const uint16_t code = static_cast<uint16_t>(written);
    if (code == PixelFormatCode(pixelInterface)) {
        // An unchanged format still resets the grabber's transform to follow the camera, but does
        // not stop the acquisition.
        SetGrabberPixelFormatEnableMask(handle, kPixelFormatOfCamera);
        return;
    }
    SetGrabberPixelFormatEnableMask(handle, static_cast<long>(written));
    LogFrameSizeRequest(kFrameSizeUnchanged, kFrameSizeUnchanged, static_cast<uint32_t>(written));
    VNFG_CameraStop(handle);
    // 0x0101 has the type byte 0x01 and is stored; 0xFF05 has 0xFF, so the record keeps its
    // previous format although the camera was stopped.
    if ((code & kPixelFormatTypeMask) != kPixelFormatTypeMask) std::memcpy(&pixelInterface, &code, sizeof code);
}

}  // namespace

// Expects the value as it was written to the node and reads 8 bytes of it for the names it
// follows; other names return before the value is read.
FGSTATUS TrackCameraChanges(CAMHANDLE handle, const char* name, const void* value) {
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK || name == nullptr || value == nullptr) return status;
    FG_CAMERA_INTERNAL_INFO& camera = address.record->cameras[address.cameraIndex];
    if (std::strcmp(name, "AcquisitionFrameRate") == 0) {
        double rate = 0;
        std::memcpy(&rate, value, sizeof rate);
        camera.requestedFrameRate = rate;
        // The record keeps the latest request of any of its cameras: after 30 for camera 0 and 60
        // for camera 1 it holds 60, while the cameras keep their own rates.
        address.record->lastRequestedFrameRate = rate;
        return FGSTATUS_OK;
    }
    const bool isWidth = std::strcmp(name, "Width") == 0;
    const bool isHeight = std::strcmp(name, "Height") == 0;
    const bool isPixelFormat = std::strcmp(name, "PixelFormat") == 0;
    if (!isWidth && !isHeight && !isPixelFormat) return FGSTATUS_OK;
    int64_t written = 0;
    std::memcpy(&written, value, sizeof written);
    if (isPixelFormat)
        TrackPixelFormat(handle, camera.pixelInterface, written);
    else
        TrackFrameSize(handle, isWidth ? camera.width : camera.height, written, isWidth);
    return FGSTATUS_OK;
}

// Applies the descriptor's values first and reads the temperature thresholds afterwards, so that
// thresholds set by the descriptor are the ones cached.
void VNFG_Device::InitializeDeviceParameters() {
    const uint8_t index = static_cast<uint8_t>(m_grabberIndex);
    const Json::Value* descriptor = m_hwInfo.descriptor.get();
    if (descriptor != nullptr && descriptor->isObject()) {
        // Indexing a const Json::Value yields a null value for a missing member and inserts
        // nothing, so a descriptor without these sections simply skips the loop.
        const Json::Value& device = (*descriptor)["Device"];
        const Json::Value& initial = device.isObject() ? device["InitialParameterValues"] : Json::Value::null;
        if (initial.isObject()) {
            for (const std::string& name : initial.getMemberNames()) {
                VNLOG(Poco::Message::PRIO_DEBUG, "Found initial value for parameter '%s'", name.c_str());
                const Json::Value& member = initial[name];
                // Only integers are initial values; they are written whole.
                if (member.type() != Json::intValue && member.type() != Json::uintValue) continue;
                // Unsigned numbers above the signed range keep their 64 bits: 18446744073709551615
                // is passed on as -1.
                const int64_t number =
                    member.type() == Json::intValue ? member.asInt64() : static_cast<int64_t>(member.asUInt64());
                // Index 255 addresses the grabber itself. The write is forced, and its status is
                // not looked at, so one refused value does not keep the remaining ones from being
                // applied.
                SetParameterValue(index, 255, name.c_str(),
                                  ConstFeatureValue{&number, sizeof number, kIntegerInterfaces}, true, nullptr);
            }
        }
    }
    // The order fixes the meaning of m_temperatureThresholds: 0 leaves the warning state, 1 enters
    // it, 2 leaves the critical state, 3 enters it.
    static const char* const kThresholds[4] = {
        "DeviceTemperatureExitWarningThreshold", "DeviceTemperatureWarningThreshold",
        "DeviceTemperatureExitCriticalThreshold", "DeviceTemperatureCriticalThreshold"};
    const FGHANDLE handle = MakeGrabberHandle(index);
    for (int i = 0; i < 4; ++i)
        m_temperatureThresholds[i] = static_cast<uint32_t>(GetGrabberValueInt(handle, kThresholds[i]));
}
