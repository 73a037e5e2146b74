// Device events, the grabber frame callback slot, aux data built from the
// board's interrupt notifications, camera events and event messages.

#include "grabber/DeviceEvents.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

#include "VNFGLibBoardAccess.h"
#include "VNFGLibGrabber.h"
#include "VNFGLibParameters.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "serial/SerialDeviceBridge.h"
#include "streams/FrameCallback.h"
#include "streams/StreamControl.h"

// Connects board and camera notifications with user callbacks. The register and unregister calls
// resolve a grabber handle, then change the callbacks in its record or pass the request to its
// device. hwGenericMsgHandler has BuildAuxData turn an interrupt message into aux data and hands a
// copy to each listener. EventCallbackImpl offers camera events to the serial bridge and, for one
// camera model, restarts the acquisition under the camera's stream control lock. Registering on an
// unknown handle is an error, whereas unregistering there logs a warning and returns FGSTATUS_OK.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kIOControllerInterrupt = 11;
constexpr uint32_t kLineCounterInterrupt = 10;
constexpr uint32_t kStreamInterrupt = 3;
constexpr uint32_t kTimeStampScale = 8;
constexpr std::size_t kTimeStampOffset = 8;

constexpr unsigned short kAcquisitionEventId = 0x8002;
constexpr uint32_t kAcquisitionDisable = 173;
constexpr uint32_t kAcquisitionRestart = 174;
constexpr const char* kRestartingCameraModel = "VORN Brisel Extender";
// The channel state of an acquiring camera.
constexpr uint64_t kChannelStateAcquiring = 17;

// The grabber of a handle with its device, or null (unknown handle).
FG_HANDLE_INFO* GrabberWithDevice(FGHANDLE handle) {
    // A known grabber without a device is treated like an unknown handle, so callers may use
    // record->device once the result is not null.
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    return record != nullptr && record->device ? record : nullptr;
}

void WarnAlreadyDeleted(FGHANDLE handle) {
    VNLOG(Poco::Message::PRIO_WARNING, "Device 0x%X already deleted", handle);
    VNLOG(Poco::Message::PRIO_WARNING, "Exit, Returning warning FGSTATUS_OK (0x%X)",
          static_cast<unsigned>(FGSTATUS_OK));
}

// Shifts the field down and masks it: Bits(0xA50, 4, 4) gives 5. Both `first` and `count` have to
// stay below 64, as shifting a 64-bit word by 64 is undefined.
uint64_t Bits(uint64_t word, unsigned first, unsigned count) { return (word >> first) & ((uint64_t{1} << count) - 1); }

// Splits the state word, from bit 0 up, into 40 IO, 4 encoder, 8 timer, 8 camera trigger and 4
// trigger bits, which fill its 64 bits exactly. It expects the result of BuildAuxData, so the time
// stamp printed is already multiplied by kTimeStampScale.
void LogIOControllerData(const VNFG_AUX_DATA& aux) {
    uint64_t state = 0;
    uint64_t timeStamp = 0;
    std::memcpy(&state, aux.data, sizeof state);
    std::memcpy(&timeStamp, aux.data + kTimeStampOffset, sizeof timeStamp);
    VNLOG(Poco::Message::PRIO_DEBUG,
          "IO controller data: timestamp = %lu, IO = 0x%lX, encoders = 0x%lX, timers = 0x%lX, camera triggers = "
          "0x%lX, triggers = 0x%lX",
          static_cast<unsigned long>(timeStamp), static_cast<unsigned long>(Bits(state, 0, 40)),
          static_cast<unsigned long>(Bits(state, 40, 4)), static_cast<unsigned long>(Bits(state, 44, 8)),
          static_cast<unsigned long>(Bits(state, 52, 8)), static_cast<unsigned long>(Bits(state, 60, 4)));
}

// Turns a board message into the structure the user callbacks receive. The zeroing matters: a
// message shorter than the data array leaves zeros behind its bytes, not stack contents. `length`
// carries the message's own size, while the copy stops at sizeof aux.data.
VNFG_AUX_DATA BuildAuxData(const VNHWMSG_DETAILS& message) {
    VNFG_AUX_DATA aux;
    std::memset(&aux, 0, sizeof aux);
    aux.type = message.interruptNumber;
    const uint64_t length = message.elementWidth;
    aux.length = length;
    const std::size_t bytes = static_cast<std::size_t>(std::min<uint64_t>(length, sizeof aux.data));
    std::memcpy(aux.data, message.element, bytes);
    if (message.interruptNumber == kIOControllerInterrupt) {
        uint64_t timeStamp = 0;
        // Only IO controller messages have their time stamp scaled, in place: a raw 1000 reaches
        // the callbacks as 8000. memcpy is used because the byte array need not be aligned for a
        // 64-bit access.
        std::memcpy(&timeStamp, aux.data + kTimeStampOffset, sizeof timeStamp);
        timeStamp *= kTimeStampScale;
        std::memcpy(aux.data + kTimeStampOffset, &timeStamp, sizeof timeStamp);
    }
    return aux;
}

}  // namespace

FGSTATUS VNDeviceEventCallBackRegister(FGHANDLE handle, VNDeviceEventCallBack userFunc, void* userContext) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "handle: 0x%X userFunc: %p, userContext: %p", handle, reinterpret_cast<void*>(userFunc),
                    userContext);
    FG_HANDLE_INFO* record = GrabberWithDevice(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    record->device->EventCallBackRegister(userFunc, userContext);
    return FGSTATUS_OK;
}

FGSTATUS VNDeviceEventCallBackUnregister(FGHANDLE handle, VNDeviceEventCallBack userFunc) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = GrabberWithDevice(handle);
    if (record == nullptr) {
        WarnAlreadyDeleted(handle);
        return FGSTATUS_OK;
    }
    record->device->EventCallBackUnregister(userFunc);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_CallbackRegister(FGHANDLE handle, GrabberCallbackFunc userFunc, void* userContext) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "handle: 0x%X userFunc: %p", handle, reinterpret_cast<void*>(userFunc));
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    bool replaced = false;
    record->frameCallback.Update([&](std::vector<GrabberFrameCallback>& slot) {
        // Read before assign overwrites the slot, which holds one callback at a time. An entry
        // with a null function does not count as replaced, so the next registration logs as a
        // first one.
        replaced = !slot.empty() && slot.front().function != nullptr;
        slot.assign(1, GrabberFrameCallback{userFunc, userContext});
    });
    if (replaced)
        VNLOG(Poco::Message::PRIO_WARNING, "%sGrabber callback register: 0x%p, user context 0x%p", "Re-",
              reinterpret_cast<void*>(userFunc), userContext);
    else
        VNLOG(Poco::Message::PRIO_INFORMATION, "%sGrabber callback register: 0x%p, user context 0x%p", "",
              reinterpret_cast<void*>(userFunc), userContext);
    return FGSTATUS_OK;
}

// Empties the slot whichever function is passed; `userFunc` only goes into the log.
FGSTATUS VNFG_CallbackUnregister(FGHANDLE handle, GrabberCallbackFunc userFunc) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        WarnAlreadyDeleted(handle);
        return FGSTATUS_OK;
    }
    record->frameCallback.Update([](std::vector<GrabberFrameCallback>& slot) { slot.clear(); });
    VNLOG(Poco::Message::PRIO_INFORMATION, "Grabber callback un-register: 0x%p", reinterpret_cast<void*>(userFunc));
    return FGSTATUS_OK;
}

FGSTATUS VNFG_AuxDataCallbackRegister(FGHANDLE handle, VNFG_AuxDataCallback userFunc, void* userContext) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "handle: 0x%X userFunc: %p, userContext: %p", handle, reinterpret_cast<void*>(userFunc),
                    userContext);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (userFunc == nullptr) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning FGSTATUS_INVALID_VALUE, Cannot register NULL userFunc, use "
                         "VNFG_AuxDataCallbackUnregister");
        return FGSTATUS_INVALID_VALUE;
    }
    record->auxCallbacks.Update([&](std::vector<AuxCallbackListenner>& set) {
        // The set is kept sorted by function address, which lower_bound relies on. The addresses
        // are compared as integers because the language guarantees no order for < on unrelated
        // function pointers.
        auto less = [](const AuxCallbackListenner& a, VNFG_AuxDataCallback f) {
            return reinterpret_cast<uintptr_t>(a.function) < reinterpret_cast<uintptr_t>(f);
        };
        auto at = std::lower_bound(set.begin(), set.end(), userFunc, less);
        // A function is listed once, and registering it again changes nothing: after f with
        // context A, registering f with B returns FGSTATUS_OK and f is still called with A.
        // Unregister it first to change the context.
        if (at == set.end() || at->function != userFunc) set.insert(at, AuxCallbackListenner{userFunc, userContext});
    });
    return FGSTATUS_OK;
}

FGSTATUS VNFG_AuxDataCallbackUnregister(FGHANDLE handle, VNFG_AuxDataCallback userFunc) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        WarnAlreadyDeleted(handle);
        return FGSTATUS_OK;
    }
    if (userFunc == nullptr) {
        VNLOG(Poco::Message::PRIO_WARNING, "'userFunc' is NULL - removing ALL previously registered callbacks");
        record->auxCallbacks.Update([](std::vector<AuxCallbackListenner>& set) { set.clear(); });
        return FGSTATUS_OK;
    }
    bool found = false;
    // Functions are unique in the set, so one erase is enough, and erasing keeps the address
    // order. A function that is not found is logged as an error, yet the call returns FGSTATUS_OK.
    record->auxCallbacks.Update([&](std::vector<AuxCallbackListenner>& set) {
        auto at = std::find_if(set.begin(), set.end(),
                               [&](const AuxCallbackListenner& entry) { return entry.function == userFunc; });
        found = at != set.end();
        if (found) set.erase(at);
    });
    if (found)
        VNLOG(Poco::Message::PRIO_INFORMATION, "'userFunc' %p has been removed", reinterpret_cast<void*>(userFunc));
    else
        VNLOG(Poco::Message::PRIO_ERROR, "'userFunc' %p was not found (was it previously registered ?)",
              reinterpret_cast<void*>(userFunc));
    return FGSTATUS_OK;
}

// Handles one interrupt message; `context` is the grabber's FG_HANDLE_INFO. It returns 0 on every
// path, so the caller cannot tell whether a callback ran or threw.
int hwGenericMsgHandler(VNHWMSG_DETAILS* message, void* context) {
    if (message == nullptr || context == nullptr) return 0;
    const FG_HANDLE_INFO& record = *static_cast<const FG_HANDLE_INFO*>(context);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_TRACE, "hwGenericMsgHandler: interrupt %d",
                                     static_cast<int>(message->interruptNumber));
    const uint32_t interrupt = message->interruptNumber;
    if (interrupt == kStreamInterrupt && record.device && record.device->BoardClass() == 0 &&
        (record.device->LinkType() == 1 || record.device->LinkType() == 2))
        return 0;

    AuxCallbackSet::Reader reader(record.auxCallbacks);
    const bool printIOData = VNFGLib_LoadSettings().printIOControllerData != 0;
    // Skips the work when nobody listens, except for IO controller messages whose data is to be
    // printed. The line counter trace below therefore appears only with at least one listener.
    if (reader.List().empty() && !(interrupt == kIOControllerInterrupt && printIOData)) return 0;

    const VNFG_AUX_DATA aux = BuildAuxData(*message);
    if (interrupt == kIOControllerInterrupt && printIOData) LogIOControllerData(aux);
    // The count is in bytes 0 to 3 and the flags are in byte 4, bit 0 for done and bit 1 for
    // interrupt: a byte 4 of 2 logs done 0, interrupt 1.
    if (interrupt == kLineCounterInterrupt) {
        uint32_t lines = 0;
        std::memcpy(&lines, aux.data, sizeof lines);
        VNLOG(Poco::Message::PRIO_TRACE, "Line counter: %u lines, done %d, interrupt %d", lines, aux.data[4] & 1,
              (aux.data[4] >> 1) & 1);
    }
    for (const AuxCallbackListenner& entry : reader.List()) {
        // Each callback gets its own copy: one cannot change what the next
        // one sees.
        VNFG_AUX_DATA copy = aux;
        // An exception is logged and stopped here, so the remaining listeners still get the
        // message and nothing is thrown into the caller.
        try {
            entry.function(&copy, entry.context);
        } catch (const std::exception& e) {
            VNLOG(Poco::Message::PRIO_ERROR, "Aux data callback %p threw: %s", reinterpret_cast<void*>(entry.function),
                  e.what());
        } catch (...) {
            VNLOG(Poco::Message::PRIO_ERROR, "Aux data callback %p threw", reinterpret_cast<void*>(entry.function));
        }
    }
    return 0;
}

namespace {

// Restarts the camera's acquisition after the camera disabled it: the stream
// path is reset past the frame that lost its alignment and the camera told to
// acquire again, when it was acquiring.
uint32_t RestartAcquisition(FG_CAMERA_INTERNAL_INFO& camera, unsigned int channel) {
    // The caller holds streamControlLock and has checked streamControl, which is used here without
    // a test.
    const CAMHANDLE handle = camera.streamControl->get_handle();
    const FG_HANDLE_INFO* grabber = DecodeGrabberHandle(handle);
    if (grabber == nullptr || !grabber->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const FGHANDLE grabberHandle = MakeGrabberHandle(GrabberIndexOfHandle(handle));
    uint64_t state = 0;
    uint32_t size = sizeof state;
    // Bits 8 to 15 of the handle hold the camera number counted from 1: a 3 there gives index 2
    // for the register address.
    const int cameraIndex = static_cast<int>(((handle >> 8) & 0xFF) - 1);
    const FGSTATUS read =
        VNFG_GrabberReadReg(grabberHandle, Calculate_CAMERA_CHANNEL_STATE_ADDR(cameraIndex), &state, &size);
    VNLOG(Poco::Message::PRIO_DEBUG, "CLHSEventCallback: channel state read %s: %lu",
          read == FGSTATUS_OK ? "passed" : "failed", static_cast<unsigned long>(state));
    // The state alone decides; the read's status is only logged. `state` starts at 0, so a read
    // that fails without storing a value also ends here.
    if (state != kChannelStateAcquiring) {
        VNLOG(Poco::Message::PRIO_ERROR, "CLHSEventCallback: Camera is not acquiring");
        return VN_RESULT_FAILED;
    }
    // The reset has to precede AcquisitionStart: frames arriving after the start would otherwise
    // meet the path still at the frame that lost its alignment.
    reset_stream_not_aligned_frame(grabber->device->HardwareHandle(), camera, channel);
    uint32_t startAcquire = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "CLHSEvent_CameraStartAcquire",
                              startAcquire, 1, true, nullptr);
    // A setting other than 1 skips the command, since || stops at its first true operand. The
    // function returns 0 in either case, whether or not the command succeeds.
    if (startAcquire != 1 || VNFG_CameraExecuteCommand(camera.cameraHandle, "AcquisitionStart") != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_ERROR, "CLHSEventCallback: Image acquisition start has failed");
    return 0;
}

}  // namespace

// Takes one event of the camera whose record arrives as `camera`. The serial bridge is offered the
// data first, whatever the event id; after that, only an acquisition event of at least 4 bytes
// from the one camera model goes further. A restart that fails returns an FGSTATUS or a VN_RESULT
// code.
uint32_t EventCallbackImpl(unsigned int channel, unsigned short eventId, void* data, unsigned int size, void* camera) {
    VNLOG(Poco::Message::PRIO_DEBUG, "EventCallback: Channel=%u: Event has arrived with id=%u", channel,
          static_cast<unsigned>(eventId));
    const auto* record = static_cast<const FG_CAMERA_INTERNAL_INFO*>(camera);
    if (record != nullptr && data != nullptr) SerDev_SerialDataFromCamera(*record, eventId, data, size);
    if (record == nullptr || eventId != kAcquisitionEventId || size < 4 || data == nullptr) return 0;
    if (std::strncmp(record->info.deviceModelName, kRestartingCameraModel, sizeof record->info.deviceModelName) != 0)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    if (value == kAcquisitionDisable) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "CLHSEventCallback: Channel=%u: Acquisition disable was issued",
              channel);
        return 0;
    }
    if (value != kAcquisitionRestart) return 0;
    VNLOG(Poco::Message::PRIO_INFORMATION, "CLHSEventCallback: Channel=%u: Acquisition restart was issued", channel);
    // The restart runs on the camera's stream control, which a camera record
    // gets when it is configured; it is held against a close on another
    // thread (this runs on the monitor or the event thread).
    FG_CAMERA_INTERNAL_INFO& target = *const_cast<FG_CAMERA_INTERNAL_INFO*>(record);
    // Taken before streamControl is tested, as it could vanish between the test and its use. The
    // lock is held through the whole restart, including the AcquisitionStart command, so nothing
    // called from there may lock this non-recursive mutex again.
    const std::lock_guard<std::mutex> guard(target.streamControlLock);
    if (!target.streamControl) {
        VNLOG(Poco::Message::PRIO_ERROR, "CLHSEventCallback: No camera stream control is available");
        return VN_RESULT_FAILED;
    }
    return RestartAcquisition(target, channel);
}

FGSTATUS VNFG_DevicePortSendEventMessage(FGHANDLE handle, unsigned int port, unsigned int eventId, const void* buffer,
                                         unsigned int size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_DEBUG, "handle 0x%X, port %d, eventid %u, pBuffer %p, size %u",
                                     handle, static_cast<int>(port), eventId, buffer, size);
    FG_HANDLE_INFO* record = GrabberWithDevice(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // The event id is cut to 16 bits: 0x18002 would be sent as 0x8002.
    const VN_RESULT result = record->device->SendEvent(static_cast<unsigned short>(eventId), port, buffer, size);
    // A result with its top bit set is a failure: 0x80000001 is negative as int32_t and gets
    // translated to an FGSTATUS, while 0 and 1 both count as success.
    if (static_cast<int32_t>(result) >= 0) return FGSTATUS_OK;
    const FGSTATUS status = VN_RESULT2FGSTATUS(result);
    VNFG_LOG_EXIT_ERROR("VN_RESULT2FGSTATUS(res)", status);
    return status;
}
