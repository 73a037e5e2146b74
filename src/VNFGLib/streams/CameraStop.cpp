// Acquisition stop: ends what the start began for one camera and tells the
// callbacks that the acquisition has ended.

#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/BufferCalls.h"
#include "streams/FGSTREAM.h"
#include "streams/FrameCallback.h"
#include "streams/StopStatistics.h"
#include "streams/StreamControl.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kStopChannelStateStopped = 16;
constexpr uint32_t kStopChannelStateAcquiring = 17;
constexpr uint32_t kChannelStateWaitingTrigger = 18;

// Clears the camera's stop mark on every way out, or earlier by Clear().
class StopMark {
public:
    explicit StopMark(FG_CAMERA_INTERNAL_INFO& camera) : m_camera(camera) { m_camera.stopInProgress = true; }
    ~StopMark() { Clear(); }
    void Clear() { m_camera.stopInProgress = false; }

private:
    FG_CAMERA_INTERNAL_INFO& m_camera;
};

// "MonitorSystemState.StopStatistics", read at every stop: not 0 leaves the
// post-stop statistics out of the log.
uint32_t StopStatisticsBlocked() {
    uint32_t value = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "MonitorSystemState.StopStatistics", value,
                              0, true, nullptr);
    return value;
}

// "LogLevel.Messages.CameraStopAcquire", read at every stop: the level of the
// stop's progress records (a level other than 1, 3, 4, 6, 7, 8 leaves them out).
uint32_t StopProgressLevel() {
    uint32_t value = 8;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "LogLevel.Messages.CameraStopAcquire",
                              value, 8, true, nullptr);
    return value;
}

#define STOP_PROGRESS(...) VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, progress, __VA_ARGS__)

FGSTATUS CouldNotStop(const char* what, unsigned value) {
    VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_COULD_NOT_STOP, %s %u", what, value);
    return FGSTATUS_COULD_NOT_STOP;
}

// The end-of-acquisition calls: every registered callback once more, with a
// zero handle, each call framed by two progress records.
void SignalEnd(FG_HANDLE_INFO& grabber, FG_CAMERA_INTERNAL_INFO& camera, FGSTREAM& stream, STREAM_HANDLE handle,
               CAMHANDLE cameraHandle, int progress) {
    {
        GrabberFrameCallbackSlot::Reader reader(grabber.frameCallback);
        for (const GrabberFrameCallback& entry : reader.List()) {
            STOP_PROGRESS("Calling grabberCallbackFunction on camera 0x%X...", cameraHandle);
            CallUser("grabber", [&] { entry.function(0, entry.context); });
            STOP_PROGRESS("Calling grabberCallbackFunction on camera 0x%X done", cameraHandle);
        }
    }
    const CameraFrameCallback cameraCallback = camera.GetCameraCallback();
    if (cameraCallback.function != nullptr) {
        STOP_PROGRESS("Calling cameraCallbackFunction on camera 0x%X...", cameraHandle);
        CallUser("camera", [&] { cameraCallback.function(cameraCallback.context, 0); });
        STOP_PROGRESS("Calling cameraCallbackFunction on camera 0x%X done", cameraHandle);
    }
    const StreamBufferCallbackFunc bufferCallback = stream.bufferCallback.load();
    if (bufferCallback != nullptr) {
        void* context = stream.bufferContext.load();
        STOP_PROGRESS("Calling streamBufferCallbackFunction on camera 0x%X...", cameraHandle);
        CallUser("stream buffer", [&] { bufferCallback(0, context); });
        STOP_PROGRESS("Calling streamBufferCallbackFunction on camera 0x%X done", cameraHandle);
    }
    const StreamBufferCallbackFuncEx extended = stream.extendedCallback.load();
    if (extended != nullptr) {
        StreamBufferCallbackInfo info{};
        info.version = 1;
        info.streamHandle = handle;
        info.userContext = stream.extendedContext.load();
        info.frameIndex = 0xFFFFFFFF;
        STOP_PROGRESS("Calling streamBufferCallbackFunctionEx on camera 0x%X...", cameraHandle);
        CallUser("extended stream buffer", [&] { extended(&info); });
        STOP_PROGRESS("Calling streamBufferCallbackFunctionEx on camera 0x%X done", cameraHandle);
    }
}

}  // namespace

FGSTATUS CameraStopAcquire(CAMHANDLE camera, FGCallFlags flags) {
    const auto thread = static_cast<unsigned>(syscall(SYS_gettid));
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     CameraStartStopScopeLevel(flags), "threadID: %u (0x%X), camHandle 0x%X, GenTLFlag %s",
                                     thread, thread, camera, (flags & FG_CALL_GENTL) != 0 ? "true" : "false");
    CheckedCamera checked;
    const FGSTATUS check = CheckCamera(camera, &checked);
    if (check != FGSTATUS_OK || !checked.grabber->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    FG_HANDLE_INFO& grabber = *checked.grabber;
    FG_CAMERA_INTERNAL_INFO& cameraRecord = *checked.camera;
    if (!cameraRecord.opened) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_OPENED", FGSTATUS_CAMERA_NOT_OPENED);
        return FGSTATUS_CAMERA_NOT_OPENED;
    }
    // A stop that comes while another stop of the camera runs (an
    // application's stop and the frame-limit stop on the handler thread)
    // waits for it, then finds nothing running: the acquisition's end calls
    // and its stream's release happen once, before either stop returns. A
    // stop from the frame path does not wait: the stop under way may be
    // waiting for that thread to end, and finishes the acquisition itself.
    std::unique_lock<std::recursive_mutex> serial(cameraRecord.stopLock, std::defer_lock);
    if (!InFrameDelivery()) {
        serial.lock();
    } else if (!serial.try_lock()) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Returning FGSTATUS_OK, camera 0x%X is being stopped", camera);
        return FGSTATUS_OK;
    }
    StopMark mark(cameraRecord);
    const STREAM_HANDLE handle = cameraRecord.acquisitionStreamHandle.load();
    const StreamRef stream = handle != 0 ? StreamAt((handle - 1) & 0xFF) : nullptr;
    StreamControl* control = cameraRecord.streamControl.get();
    if (!stream || stream->cameraHandle.load() != camera || control == nullptr) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Returning FGSTATUS_OK, No running stream(s) on camera 0x%X", camera);
        return FGSTATUS_OK;
    }
    const uint32_t statisticsBlocked = StopStatisticsBlocked();
    const int progress = static_cast<int>(StopProgressLevel());
    VNLOG(Poco::Message::PRIO_DEBUG, "BlockMonitorSystemState.StopStatistics: %s, LogLevel.CameraStopAcquire = %u",
          statisticsBlocked != 0 ? "true" : "false", static_cast<unsigned>(progress));
    VNFG_Device& device = *grabber.device;
    device.CollectPreStopStatistics(cameraRecord);
    device.PrintStatistics(cameraRecord.info.masterLink);
    const uint32_t state = ReadChannelState(grabber, *stream, camera);
    if (state != kStopChannelStateAcquiring && state != kChannelStateWaitingTrigger && !stream->IsLocked()) {
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Returning FGSTATUS_OK, Camera is not in ACQUIRING or WAITING_TRIGGER state (at address 0x%lX)",
              static_cast<unsigned long>(stream->channelStateAddress));
        return FGSTATUS_OK;
    }
    STOP_PROGRESS("Camera 0x%x IS in ACQUIRING or WAITING_TRIGGER state (at address 0x%lX)", camera,
                  static_cast<unsigned long>(stream->channelStateAddress));
    const int64_t transferControl = GetGrabberValueEnum(camera, "TransferControlMode");
    if ((flags & FG_CALL_GENTL) == 0 && grabber.silentDiscovery == 0 && transferControl == 0) {
        if (VNFG_CameraExecuteCommand(camera, "AcquisitionStop") != FGSTATUS_OK)
            VNLOG(Poco::Message::PRIO_WARNING, "Failed to ExecuteCommand IMAGE_ACQUISITION_STOP on handle 0x%X",
                  camera);
        else
            STOP_PROGRESS("Succeeded ExecuteCommand IMAGE_ACQUISITION_STOP on camera 0x%X", camera);
    }
    STOP_PROGRESS("stream_disable on camera 0x%X...", camera);
    const uint32_t operational = control->getOperationalStreamChannel(checked.cameraIndex);
    VNHWDMA_STREAM& dma = stream->dmaStream;
    dma.descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    LOG_DECODER_STATISTICS("Before stream disable", camera, operational);
    if (control->stream_disable(operational) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_COULD_NOT_STOP, Failed to stream_disable on handle 0x%X",
              camera);
        return FGSTATUS_COULD_NOT_STOP;
    }
    STOP_PROGRESS("Stream disabled on camera 0x%X", camera);
    control->PrepareDmaStop(operational);
    STOP_PROGRESS("Stopping DMA on camera 0x%X...", camera);
    const VNHWHANDLE board = grabber.hwHandle;
    for (uint32_t i = 0; i < control->getStreamChannelCount(); ++i) {
        const uint32_t channel = control->getStreamChannel(i);
        if (VNHW_DMAStop(board, channel) != HW_OK) return CouldNotStop("Could not stop DMA for channel", channel);
        STOP_PROGRESS("DMA stopped on channel %u", channel);
        STOP_PROGRESS("DMA reset on channel %u...", channel);
        if (VNHW_DMAReset(board, channel) != HW_OK) return CouldNotStop("Could not reset DMA channel", channel);
        STOP_PROGRESS("DMA reset on channel %u done", channel);
    }
    control->DmaStopped(operational);
    // The stop itself works on the channels the start configured, so that a
    // stream-channel override changed during the acquisition cannot leave
    // the running channels going; the changed value holds from here on.
    control->ReadChannelOverwrite();
    if (VNFGLib_InitSettings().paramTLParamsLocked != 0 && CameraOffersFeature(camera, "TLParamsLocked")) {
        STOP_PROGRESS("Start 'TLParamsLocked' parameter invalidate for camera %X", camera);
        SetCameraValueInt(camera, "TLParamsLocked", 0, false);
        STOP_PROGRESS("Finish 'TLParamsLocked' parameter invalidate for camera %X", camera);
    }
    STOP_PROGRESS("DMA stream %d thread terminate", static_cast<int>(dma.dmaChannel));
    if (VNHW_DMAStreamStop(board, &dma) != HW_OK) return CouldNotStop("Could not stop stream", dma.dmaChannel);
    STOP_PROGRESS("DMA stream %d thread stopped", static_cast<int>(dma.dmaChannel));
    STOP_PROGRESS("Changing state to CHANNEL_STATE_STOPPED...on camera 0x%X", camera);
    // Once the stream's handler thread has ended (or is this thread) no frame
    // callback changes a buffer's marks any more.
    for (auto& entry : dma.buffers)
        if (entry.second) entry.second->RemoveFlags(BUFFER_FLAG_QUEUED | BUFFER_FLAG_AUTO);
    const char* const stateWrite =
        stream->channelStateDirectAccess != 0 ? "VNFG_GrabberWriteReg" : "SetGrabberValueEnum";
    STOP_PROGRESS("setting CAMERA_CHANNEL_STATE to CHANNEL_STATE_STOPPED on camera 0x%X via %s", camera, stateWrite);
    WriteChannelState(grabber, *stream, camera, kStopChannelStateStopped);
    STOP_PROGRESS("CAMERA_CHANNEL_STATE set to CHANNEL_STATE_STOPPED on camera 0x%X via %s", camera, stateWrite);
    device.PrintPreStopStatistics(cameraRecord);
    if (statisticsBlocked == 0)
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", PostStopStatisticsText(camera).c_str());
    cameraRecord.receivedFrames = 0;
    // The stream is stopped: the end calls tell the application, which may
    // queue its buffers again at once (in an end call or as soon as it
    // learns of the end) for the next start.
    mark.Clear();
    SignalEnd(grabber, cameraRecord, *stream, handle, camera, progress);
    stream->Unlock();
    return FGSTATUS_OK;
}

FGSTATUS VNFG_CameraStop(CAMHANDLE camera) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "camera 0x%X", camera);
    CheckedCamera checked;
    const FGSTATUS check = CheckOpenCamera(camera, &checked);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    const FGSTATUS status = CameraStopAcquire(camera, FG_CALL_API);
    VNLOG_SCOPE_EXIT(scope, status == FGSTATUS_OK ? scope.priority : Poco::Message::PRIO_ERROR,
                     "Returning status, camHandle 0x%X", camera);
    return status;
}

FGSTATUS VNFG_CameraStopAcquire_GenTL(CAMHANDLE camera) {
    const int level = static_cast<int>(s_LogPriorityCameraStartStop);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, level,
                                     "camera 0x%X", camera);
    const FGSTATUS status = CameraStopAcquire(camera, FG_CALL_API | FG_CALL_GENTL);
    VNLOG_SCOPE_EXIT(scope, status == FGSTATUS_OK ? level : Poco::Message::PRIO_ERROR,
                     "Returning status, camHandle 0x%X, (This scope entry log level is %d)", camera, level);
    return status;
}

#undef STOP_PROGRESS
