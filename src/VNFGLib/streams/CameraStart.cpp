// Acquisition start: claims the stream, programs the camera's stream path,
// starts the DMA channels and marks the channel acquiring.

#include <ctime>
#include <mutex>

#include "VNFGLibFrameSources.h"
#include "VNSettings.h"
#include "VNFGLibParameters.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "framesources/FrameSources.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/BufferCalls.h"
#include "streams/DroppedFrames.h"
#include "streams/FGSTREAM.h"
#include "streams/GrabberLogicalRegs.h"
#include "streams/StreamControl.h"
#include "device/DeviceFactory.h"

// Starts an image acquisition on one camera's stream, through a plain entry and a GenTL entry that
// share one routine. That routine resolves the stream handle, takes the stream's lock, starts the
// DMA stream, resets and programs the camera's stream path, records the acquisition in the camera
// record and then starts the DMA channels. The camera is told to send last, when the channels
// already run. A successful start keeps the lock, which CameraStopAcquire gives back; the
// channel-state helpers and the log level here serve that stop too.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The stop writes the same value at a normal end, so a start that fails late leaves the channel
// state as a finished acquisition would.
constexpr uint32_t kStartChannelStateStopped = 16;
constexpr uint32_t kChannelStateAcquiring = 17;
// Used unless a camera simulator board reports its own AcquisitionFrameRate.
constexpr double kDefaultFrameRate = 60.0;

// An interrupted nanosleep stores the time still to wait in `remaining`, so the loop sleeps on for
// the rest. 1500 becomes 1 s and 500000000 ns. The value must not be negative: nanosleep would
// refuse it each time and the loop would not end.
void SleepMilliseconds(long milliseconds) {
    timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (nanosleep(&remaining, &remaining) != 0) {
    }
}

// Whether the driver's simulated DMA channels write pixel data into every
// frame themselves; otherwise a frame keeps what its buffer held.
bool SimulatedChannelsWritePixels() {
    uint32_t fill = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.Demo_Device.FillBufferData.(Default)", fill, 0, false, nullptr);
    return fill != 0;
}

}  // namespace

// The channel state as the start and the stop read it; 0 when unreadable.
uint32_t ReadChannelState(FG_HANDLE_INFO& grabber, const FGSTREAM& stream, CAMHANDLE camera) {
    // The state lives either in a grabber register or in an enum parameter, and WriteChannelState
    // picks by the same flag, so both look at one place. An unreadable state gives 0, which equals
    // none of the states compared here or in the stop (16, 17, 18): a start then goes ahead as if
    // the channel were idle.
    if (stream.channelStateDirectAccess != 0) {
        uint32_t state = 0;
        return GrabberLogicalRead(grabber, stream.channelStateAddress, &state) == FGSTATUS_OK ? state : 0;
    }
    const int64_t state = GetGrabberValueEnum(camera, "CameraChannelState");
    // INT64_MAX is the parameter read's mark for "no value"; without this test the cast would turn
    // it into 0xFFFFFFFF.
    return state == INT64_MAX ? 0 : static_cast<uint32_t>(state);
}

// Must choose its target as ReadChannelState does, or the next start or stop would read a state
// that was not written.
FGSTATUS WriteChannelState(FG_HANDLE_INFO& grabber, const FGSTREAM& stream, CAMHANDLE camera, uint32_t state) {
    if (stream.channelStateDirectAccess != 0) return GrabberLogicalWrite(grabber, stream.channelStateAddress, state);
    return SetGrabberValueInt(camera, "CameraChannelState", state, true);
}

// Shared with the stop: the scope level of internal starts and stops, and of the GenTL entries.
uint32_t s_LogPriorityCameraStartStop = Poco::Message::PRIO_DEBUG;

// A call from a public entry has been logged by that entry's own scope, so the inner scope drops
// to trace; an internal call has just this one record.
int CameraStartStopScopeLevel(FGCallFlags flags) {
    return (flags & FG_CALL_API) != 0 ? Poco::Message::PRIO_TRACE : static_cast<int>(s_LogPriorityCameraStartStop);
}

// `frames` is recorded as the camera's frame limit. On FGSTATUS_OK the stream stays locked until
// the stop, except when the channel was already acquiring; the error returns after TryLock unlock
// it first.
FGSTATUS CameraStartAcquire(CAMHANDLE camera, STREAM_HANDLE handle, uint32_t frames, FGCallFlags flags) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     CameraStartStopScopeLevel(flags), "camHandle: 0x%X, frames: %u, GenTL: %s", camera,
                                     frames, (flags & FG_CALL_GENTL) != 0 ? "true" : "false");
    // Holds a shared reference to the stream record, so a StreamRelease on another thread cannot
    // destroy it while the start works on it.
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    FGSTREAM& stream = *resolved.stream;
    FG_HANDLE_INFO& grabber = *resolved.grabber;
    FG_CAMERA_INTERNAL_INFO& cameraRecord = *resolved.camera;
    // ResolveStream takes the camera from the handle's bits and the stream from its low byte, and
    // checks merely that the stream has some owner. This comparison ties the stream to the camera
    // whose state is changed below.
    if (stream.cameraHandle.load() != camera) {
        VNLOG(Poco::Message::PRIO_ERROR, "Stream cameraHandle 0x%X doesn't match provided cameraHandle 0x%X",
              stream.cameraHandle.load(), camera);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // One setting is both switch and delay: 0 skips the step, 200 sends AcquisitionStop and waits
    // 200 ms. It runs before the stream is claimed, so a start refused below has already sent the
    // command.
    const uint32_t stopBeforeStart = VNFGLib_LoadSettings().stopBeforeStart;
    if (stopBeforeStart != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "StopBeforeStart requested followed by %d Milliseconds sleep",
              static_cast<int>(stopBeforeStart));
        const FGSTATUS stopped = VNFG_CameraExecuteCommand(camera, "AcquisitionStop");
        if (stopped != FGSTATUS_OK)
            VNLOG(Poco::Message::PRIO_WARNING, "StopBeforeStart wasn't successful: 0x%X", stopped);
        SleepMilliseconds(stopBeforeStart);
    }
    StreamControl* control = cameraRecord.streamControl.get();
    // The control is tested first, so a missing one leaves the lock untouched and there is nothing
    // to release. A second start on a running stream ends here.
    if (control == nullptr || !stream.TryLock()) {
        VNLOG(Poco::Message::PRIO_ERROR, "streamHandle 0x%X", handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_STREAM_CANNOT_LOCK", FGSTATUS_STREAM_CANNOT_LOCK);
        return FGSTATUS_STREAM_CANNOT_LOCK;
    }
    // A geometry adoption that began before the claim ends before the start
    // reads the geometry; later ones find the stream claimed and leave it.
    { const std::lock_guard<std::mutex> settled(stream.geometryLock); }
    const bool stateAtRegister = stream.channelStateDirectAccess != 0;
    // An acquisition already under way keeps its frame limit and counters: nothing has been
    // recorded or programmed yet.
    if (ReadChannelState(grabber, stream, camera) == kChannelStateAcquiring) {
        if (stateAtRegister)
            VNLOG(Poco::Message::PRIO_WARNING,
                  "camHandle: 0x%X, channel state is already CHANNEL_STATE_ACQUIRING (at address 0x%lX) - returning "
                  "FGSTATUS_OK",
                  camera, static_cast<unsigned long>(stream.channelStateAddress));
        else
            VNLOG(Poco::Message::PRIO_WARNING,
                  "camHandle: 0x%X, channel state is already CHANNEL_STATE_ACQUIRING (from parameter)", camera);
        // The stream records no acquisition here, so no stop would release it.
        stream.Unlock();
        return FGSTATUS_OK;
    }
    if (stateAtRegister)
        VNLOG(Poco::Message::PRIO_DEBUG,
              "camHandle: 0x%X, channel state is NOT in ACQUIRING or WAITING_TRIGGER state (at address 0x%lX)", camera,
              static_cast<unsigned long>(stream.channelStateAddress));
    else
        VNLOG(Poco::Message::PRIO_DEBUG,
              "camHandle: 0x%X, channel state is NOT in ACQUIRING or WAITING_TRIGGER state (from parameter)", camera);
    // A grabber without hardware captures no images: its buffers carry a
    // test pattern, unless its simulated channels write pixel data into each
    // frame anyway. A camera simulator's output camera captures nothing
    // either: it sends its buffers, which hold the video source loaded
    // before the start, so they stay as they are. The fill's result does not
    // stop the start.
    if (grabber.device && grabber.device->DeviceInfo().isVirtual != 0 && cameraRecord.info.outputCamera == 0 &&
        !SimulatedChannelsWritePixels())
        VNFG_LoadPatternData(handle, 0, nullptr);
    const VNHWHANDLE board = grabber.hwHandle;
    // On failure there is no DMA stream to stop, so this exit unlocks by itself and does not use
    // `fail`.
    if (VNHW_DMAStreamStart(board, &stream.dmaStream) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_CANNOT_START_HW_STREAM");
        stream.Unlock();
        return FGSTATUS_CANNOT_START_HW_STREAM;
    }
    // From here a failure stops the DMA stream again before it lets go.
    auto fail = [&](FGSTATUS status) {
        // The DMA stream is stopped before the unlock; the other way round, another start could
        // claim the stream while its DMA stream still runs.
        VNFG_LOG_EXIT_ERROR("FGSTATUS_COULD_NOT_START", status);
        VNHW_DMAStreamStop(board, &stream.dmaStream);
        stream.Unlock();
        return status;
    };
    const uint32_t channels = control->getStreamChannelCount();
    // A changed stream-channel override reaches this start.
    control->ReadChannelOverwrite();
    control->update_parameters(stream.details);
    if (cameraRecord.simulatedStream) {
        VNLOG(Poco::Message::PRIO_TRACE, "Loading demo image pattern");
        LoadPatternDataDemo(handle);
        VNLOG(Poco::Message::PRIO_TRACE, "Demo image pattern was loaded successfully");
    }
    // Without a device object the board counts as an ordinary one.
    const bool simulatorBoard = grabber.device && grabber.device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR;
    uint32_t controlFrames = 0;
    bool trigger = false;
    double frameRate = kDefaultFrameRate;
    // Other boards keep the defaults: 0 frames, no trigger, 60.0.
    if (simulatorBoard) {
        // MultiFrame with an AcquisitionFrameCount of 10 gives 10, SingleFrame gives 1; another
        // mode, or one that cannot be read, leaves 0.
        char mode[256] = {};
        uint32_t size = sizeof mode;
        if (VNFG_GetCameraValueStringCopy(camera, "AcquisitionMode", mode, &size) == FGSTATUS_OK) {
            const std::string text(mode);
            if (text == "MultiFrame")
                controlFrames = static_cast<uint32_t>(VNFG_GetCameraValueInt(camera, "AcquisitionFrameCount"));
            if (text == "SingleFrame") controlFrames = 1;
        }
        // An unreadable mode keeps the trigger off, and of the readable values just 1 turns it on.
        const int64_t triggerMode = VNFG_GetCameraValueInt(camera, "SimulationTriggerMode");
        if (triggerMode != INT64_MAX) trigger = triggerMode == 1;
        double rate = 0;
        if (VNFG_GetCameraValue(camera, "AcquisitionFrameRate", &rate) == FGSTATUS_OK) frameRate = rate;
    }
    // The steps below address the stream path by this channel, while the DMA calls go through the
    // whole channel list.
    const uint32_t operational = control->getOperationalStreamChannel(resolved.cameraIndex);
    // The stream is disabled before its counters and its logic are reset, so that no running
    // stream is reset under way.
    control->stream_disable(operational);
    LOG_DECODER_STATISTICS("After stream disable", camera, operational);
    control->reset_statistics_counters(operational);
    if (grabber.device) grabber.device->ResetStatistics(cameraRecord.info.masterLink);
    control->stream_reset(operational, true);
    // A simulator board gets each reset as a short pulse, 5 ms long, finished before the format is
    // programmed. Other boards stay in both resets until the format is set and the DMA channels
    // are reset.
    if (simulatorBoard) {
        SleepMilliseconds(5);
        control->stream_reset(operational, false);
        SleepMilliseconds(5);
    }
    VNLOG(Poco::Message::PRIO_TRACE, "Reset the image processing...");
    control->imgProccess_reset(operational, true);
    if (simulatorBoard) {
        SleepMilliseconds(5);
        control->imgProccess_reset(operational, false);
    }
    control->stream_set_control_format(stream.details, controlFrames, trigger, frameRate);
    control->PrepareDmaStart(operational);
    // The DMA channels are reset while the path is still held. Image processing is then released
    // before the stream, so it is ready when the stream comes out of reset.
    if (!simulatorBoard) {
        for (uint32_t i = 0; i < channels; ++i)
            if (VNHW_DMAReset(board, control->getStreamChannel(i)) != HW_OK) return fail(FGSTATUS_COULD_NOT_START);
        VNLOG(Poco::Message::PRIO_TRACE, "Reset the image processing to false...");
        control->imgProccess_reset(operational, false);
        LOG_DECODER_STATISTICS("After enable image processing", camera, operational);
        VNLOG(Poco::Message::PRIO_TRACE, "Reset the stream to false...");
        control->stream_reset(operational, false);
        LOG_DECODER_STATISTICS("After enable reset stream", camera, operational);
    }
    // The stop writes 0 under the same two conditions; keep them alike, or the lock value would
    // outlive the acquisition.
    if (VNFGLib_InitSettings().paramTLParamsLocked != 0 && CameraOffersFeature(camera, "TLParamsLocked"))
        SetCameraValueInt(camera, "TLParamsLocked", 1, false);
    // The acquisition is recorded before the channels run, so that the first
    // frames already count against the limit.
    cameraRecord.requestedFrames = frames;
    // Frames left from an earlier acquisition would otherwise count against the new limit.
    cameraRecord.receivedFrames = 0;
    cameraRecord.acquiringStream = handle;
    // CameraStopAcquire finds the stream through this handle; while it is 0, a stop returns
    // FGSTATUS_OK without touching the channels.
    cameraRecord.acquisitionStreamHandle = handle;
    // The channel is marked acquiring before the channels run too: a short
    // acquisition may reach its frame limit, and stop on the stream-handler
    // thread, before this thread would get to it; a later mark would then
    // overwrite the stop's.
    const FGSTATUS marked = WriteChannelState(grabber, stream, camera, kChannelStateAcquiring);
    // A failed mark is logged and the start goes on. The stop still works then, since it also
    // accepts a stream that is locked.
    if (stream.channelStateDirectAccess != 0)
        VNLOG(Poco::Message::PRIO_DEBUG, "Set Channel state CHANNEL_STATE_ACQUIRING directly 0x%X %s", camera,
              marked == FGSTATUS_OK ? "passed" : "failed");
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "Set Channel state CHANNEL_STATE_ACQUIRING as parameter 0x%X %s", camera,
              marked == FGSTATUS_OK ? "passed" : "failed");
    // Notes each hardware channel's running drop count before new drops can add to it, and
    // releases the total held for the previous acquisition. A count of 100 here and 103 later
    // means 3 drops.
    DroppedFramesMarkStart(board, stream);
    bool started = true;
    // A failure does not end the loop; the branch below stops the whole list, whichever channels
    // came up.
    for (uint32_t i = 0; i < channels; ++i)
        if (VNHW_DMAStart(board, &stream.dmaStream, control->getStreamChannel(i), 0, i) != HW_OK) started = false;
    VNHW_DMAStreamFrameFlush(&stream.dmaStream);
    if (!started) {
        // The handles are cleared and the state is set to stopped before `fail` unlocks the
        // stream, so the next start to claim it does not meet this one's records.
        for (uint32_t i = 0; i < channels; ++i) VNHW_DMAStop(board, control->getStreamChannel(i));
        cameraRecord.acquisitionStreamHandle = 0;
        cameraRecord.acquiringStream = 0;
        WriteChannelState(grabber, stream, camera, kStartChannelStateStopped);
        return fail(FGSTATUS_COULD_NOT_START);
    }
    control->DmaStarted(operational);
    LOG_DECODER_STATISTICS("After stream enable", camera, operational);
    // An unreadable mode is not 0, so the command is then left out.
    const int64_t transferControl = GetGrabberValueEnum(camera, "TransferControlMode");
    // The stop sends AcquisitionStop under the same three conditions, so the two commands stay
    // paired. The command comes last so that the camera's first frames find running channels.
    if ((flags & FG_CALL_GENTL) == 0 && grabber.silentDiscovery == 0 && transferControl == 0) {
        const FGSTATUS command = VNFG_CameraExecuteCommand(camera, "AcquisitionStart");
        // A refused command does not undo the start: the channels run, the stream stays claimed
        // and a stop is still needed.
        if (command != FGSTATUS_OK)
            VNLOG(Poco::Message::PRIO_WARNING, "Execute IMAGE_ACQUISITION_START 0x%X %s", camera, "failed");
        else
            VNLOG(Poco::Message::PRIO_DEBUG, "Execute IMAGE_ACQUISITION_START 0x%X %s", camera, "passed");
    } else {
        VNLOG(Poco::Message::PRIO_DEBUG, "Without executing IMAGE_ACQUISITION_START 0x%X %s", camera,
              marked == FGSTATUS_OK ? "passed" : "failed");
    }
    return FGSTATUS_OK;
}

// Passes FG_CALL_API without the GenTL flag, so this start may send AcquisitionStart itself. The
// exit record rises to error level when the status is not FGSTATUS_OK.
FGSTATUS VNFG_CameraStart(CAMHANDLE camera, STREAM_HANDLE stream, uint32_t frames) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "camHandle 0x%X, streamHandle 0x%X, %u frames",
                                     camera, stream, frames);
    const FGSTATUS status = CameraStartAcquire(camera, stream, frames, FG_CALL_API);
    VNLOG_SCOPE_EXIT(scope, status == FGSTATUS_OK ? scope.priority : Poco::Message::PRIO_ERROR,
                     "Returning status, camHandle 0x%X", camera);
    return status;
}

// The GenTL flag keeps AcquisitionStart from being sent: grabber and DMA are made ready, and
// starting the camera is left to the caller.
FGSTATUS VNFG_CameraStartAcquire_GenTL(CAMHANDLE camera, STREAM_HANDLE stream, uint32_t frames) {
    // Read once, so that the entry and exit records use one level even if the shared value changes
    // during the start.
    const int level = static_cast<int>(s_LogPriorityCameraStartStop);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, level,
                                     "camHandle 0x%X, streamHandle 0x%X, %u frames", camera, stream, frames);
    const FGSTATUS status = CameraStartAcquire(camera, stream, frames, FG_CALL_API | FG_CALL_GENTL);
    VNLOG_SCOPE_EXIT(scope, status == FGSTATUS_OK ? level : Poco::Message::PRIO_ERROR,
                     "Returning status, camHandle 0x%X, (This scope entry log level is %d)", camera, level);
    return status;
}
