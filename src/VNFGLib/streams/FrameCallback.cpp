/*
 * Takes a frame notification from the hardware layer, resolves it through the stream slot to a
 * live record with its grabber and camera, finds the frame's buffer and runs the user callbacks on
 * it. A notification with bits in `reserved` goes to the extended callback alone; a plain one is
 * also counted against the camera's frame limit, which can stop the camera, and may put the buffer
 * back into the queue. A DMA error restarts the camera's stream path instead. The registration
 * calls store functions and contexts in atomics of the stream record, which the dispatch loads
 * anew for each frame.
 */
#include "streams/FrameCallback.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

#include "VNFGLibBoardAccess.h"
#include "VNFrameMemoryDescriptor.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "parameters/GrabberValues.h"
#include "streams/BandwidthTestResult.h"
#include "streams/BufferCalls.h"
#include "streams/DroppedFrames.h"
#include "streams/FGSTREAM.h"
#include "streams/GrabberLogicalRegs.h"
#include "streams/StreamControl.h"
#include "device/DeviceFactory.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger("VNFGLib", "Callbacks", VNLOG_LEVEL_INHERIT);

namespace {

// Frames are handed on in the running state only; the error state leads to a restart of the stream
// path, and a frame met in another state is dropped without being counted.
constexpr uint32_t kStateRunning = 1;
constexpr uint32_t kStateDmaError = 0xFF;

// Latches for messages that could otherwise come with every frame: `exchange(true)` returns false
// to the first caller alone, even when several handler threads arrive together.
std::atomic<bool> s_missingLogged{false};
std::atomic<bool> s_missingExLogged{false};
std::atomic<bool> s_exceptionLogged{false};

// Kept per thread, so that a stop made by an unrelated thread during a delivery is not mistaken
// for one made from inside a callback.
thread_local bool t_delivering = false;

// Marks the thread as delivering a frame for the mark's life.
class DeliveryMark {
public:
    // The former value is kept and put back, so the end of a nested delivery on the same thread
    // leaves the outer one marked.
    DeliveryMark() : m_outer(t_delivering) { t_delivering = true; }
    ~DeliveryMark() { t_delivering = m_outer; }
    DeliveryMark(const DeliveryMark&) = delete;
    DeliveryMark& operator=(const DeliveryMark&) = delete;

private:
    const bool m_outer;
};

// The steady clock does not follow changes of the system time, so a latency taken as a difference
// cannot jump with them.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When a signal cuts the sleep short, nanosleep stores the time left in `remaining`, and the loop
// sleeps just that rest.
void Sleep5ms() {
    timespec remaining{0, 5 * 1000 * 1000};
    while (nanosleep(&remaining, &remaining) != 0) {
    }
}

// The stream of a frame record, with its grabber and camera, all usable:
// the stream handle's check on the live record of the frame's slot.
bool ResolveFrame(const DmaCallbackPapams& params, ResolvedStream* resolved) {
    if (params.stream == nullptr) return false;
    StreamRef stream = StreamAt(params.stream->streamLayerWord);
    // The slot may have been emptied and reserved again since the frame was completed. Comparing
    // the address of the embedded DMA stream rejects a notification that belongs to a former
    // record.
    if (!stream || &stream->dmaStream != params.stream) return false;
    const uint32_t camera = stream->cameraHandle.load(std::memory_order_acquire);
    if (camera == 0 || camera == STREAM_RESERVED) return false;
    // The low byte of a stream handle is the slot plus one: slot 4 gives 5. Slot 0 thus gives 1,
    // and a low byte of 0 names no slot.
    const uint32_t handle = camera | (params.stream->streamLayerWord + 1);
    // The variant without the stream part is enough, as slot and record are already at hand; they
    // are filled in after the grabber and camera have passed.
    if (ResolveStreamCamera(handle, true, resolved) != FGSTATUS_OK) return false;
    resolved->slot = params.stream->streamLayerWord;
    resolved->stream = std::move(stream);
    return true;
}

STREAM_HANDLE HandleOf(const ResolvedStream& resolved) {
    return resolved.stream->cameraHandle.load() | (resolved.slot + 1);
}

// The extended callback's call for a resolved frame.
void DeliverExtended(const ResolvedStream& resolved, const VNFrameMemoryDescriptor& frame,
                     const DmaCallbackPapams& params) {
    FGSTREAM& stream = *resolved.stream;
    const StreamBufferCallbackFuncEx function = stream.extendedCallback.load();
    if (function == nullptr) return;
    // Without event bits the frame goes to whatever callback is registered; with them, one bit
    // must be among the registered flags. With flags 1, an event of 1 passes and an event of 2 is
    // dropped.
    if (params.reserved != 0 && (params.reserved & stream.extendedFlags.load()) == 0) return;
    const STREAM_HANDLE handle = HandleOf(resolved);
    StreamBufferCallbackInfo info{};
    info.version = 1;
    info.streamHandle = handle;
    // The stream handle fills the upper 32 bits and the frame's sequence number is added below, so
    // StreamOfBuffer and BufferIdOf can take the two apart again.
    info.streamBufferHandle = MakeBufferHandle(handle, params.sequence);
    info.userContext = stream.extendedContext.load();
    // The frame as the application reads it: a software-debayered stream
    // hands over its converted image, not the raw frame.
    info.buffer = VNFG_StreamGetPtr(handle, params.sequence);
    info.instantFps = frame.GetInstantFPS();
    info.frameIndex = params.sequence;
    info.frameFlags = params.reserved;
    VNLOG(Poco::Message::PRIO_DEBUG, "Buffer: %d, Flags: %X", static_cast<int>(params.sequence), params.reserved);
    // `info` lives on this stack frame, so the callback may use the pointer during the call only
    // and has to copy what it wants to keep.
    CallUser("extended stream buffer", [&] { function(&info); });
}

}  // namespace

// One latch serves all callback kinds: after the first exception in the process, later ones are
// swallowed silently, whichever callback throws them.
void ReportUserCallbackException(const char* name) {
    if (!s_exceptionLogged.exchange(true))
        VNLOG(Poco::Message::PRIO_ERROR, "The %s callback threw an exception; the frame dispatch goes on", name);
}

// Serves the extended callback alone: no frame is counted, no queue mark changes and no limit is
// tested. The callback test comes before the buffer search, so a stream without such a callback
// never logs a missing frame here.
void VNFG_CallbackFuncEx(const DmaCallbackPapams& params) {
    ResolvedStream resolved;
    if (!ResolveFrame(params, &resolved)) return;
    FGSTREAM& stream = *resolved.stream;
    if (stream.extendedCallback.load() == nullptr) return;
    const std::shared_ptr<VNFrameMemoryDescriptor> frame = FindBuffer(stream, params.sequence);
    if (!frame) {
        if (!s_missingExLogged.exchange(true))
            VNLOG(Poco::Message::PRIO_WARNING, "Frame with id %zu doesn't exist", static_cast<size_t>(params.sequence));
        return;
    }
    DeliverExtended(resolved, *frame, params);
}

bool InFrameDelivery() { return t_delivering; }

void VNFG_CallbackFunc(const DmaCallbackPapams& params) {
    // Declared first and so destroyed last: the mark covers every callback and also the camera
    // stops made below, which run on this same thread.
    const DeliveryMark delivering;
    ResolvedStream resolved;
    if (!ResolveFrame(params, &resolved)) return;
    // `resolved` holds a shared reference until the function returns, so this reference stays
    // valid even if a callback deletes the stream.
    FGSTREAM& stream = *resolved.stream;
    FG_HANDLE_INFO& grabber = *resolved.grabber;
    FG_CAMERA_INTERNAL_INFO& camera = *resolved.camera;
    const std::shared_ptr<VNFrameMemoryDescriptor> frame = FindBuffer(stream, params.sequence);
    if (!frame) {
        if (!s_missingLogged.exchange(true))
            VNLOG(Poco::Message::PRIO_WARNING, "Frame with id %zu doesn't exist", static_cast<size_t>(params.sequence));
        return;
    }
    const CAMHANDLE cameraHandle = stream.cameraHandle.load();
    // No decoder counts a simulated stream's frames: the camera's
    // received-frame counter is counted here (a failed access is ignored).
    if (params.stream->simulated) {
        const uint64_t counter = Calculate_RX_FRAME_COUNTER_ADDR(cameraHandle & 0xFFFF0000u, cameraHandle);
        uint32_t received = 0;
        // The write depends on the read: after a failed read `received` is still 0, and writing it
        // back would set the counter to 1.
        if (GrabberLogicalRead(grabber, counter, &received) == FGSTATUS_OK)
            GrabberLogicalWrite(grabber, counter, received + 1);
    }
    // An event with flags is no completed frame: leaving here keeps it out of the frame limit, and
    // its buffer keeps its queue mark.
    if (params.reserved != 0) {
        DeliverExtended(resolved, *frame, params);
        return;
    }
    const STREAM_HANDLE handle = HandleOf(resolved);
    if (grabber.device && grabber.device->BoardClass() != BOARD_CLASS_CAMERA_SIMULATOR) {
        const float rate = static_cast<float>(params.stream->instantFrameRate.load());
        uint32_t word = 0;
        // The register takes the bit pattern of the float, not a rounded integer: a rate of 30.0
        // is written as 0x41F00000.
        std::memcpy(&word, &rate, sizeof word);
        // An unknown camera's address is no logical address and is skipped.
        GrabberLogicalWrite(grabber, Calculate_CAMERA_FPS_ADDR(cameraHandle & 0xFFFF0000u, cameraHandle), word);
    }
    const uint32_t state = params.stream->state.load();
    // The frame that reports the error reaches no callback and is not counted.
    if (state == kStateDmaError) {
        reset_stream_not_aligned_frame(grabber.hwHandle, camera, camera.info.masterLink);
        return;
    }
    if (state != kStateRunning) return;
    // `fetch_add` returns the old count, so `received` is this frame's own number, starting at 1.
    // The limit tests below use this local value, which later frames cannot change.
    const uint32_t received = camera.receivedFrames.fetch_add(1) + 1;
    camera.frameSeen = 1;
    // The acquisition's last frame: frames dropped after it are not its losses.
    const uint32_t asked = camera.requestedFrames;
    // A limit of 0 means no limit. With 100, frame 100 sets the mark, and it does so before the
    // callbacks run, so that their duration adds no drops.
    if (asked != 0 && received >= asked) DroppedFramesMarkEnd(grabber.hwHandle, stream);
    {
        // The reader lives in this block only, so it is gone before the stream and camera
        // callbacks and the stop below.
        GrabberFrameCallbackSlot::Reader reader(grabber.frameCallback);
        for (const GrabberFrameCallback& entry : reader.List())
            CallUser("grabber", [&] { entry.function(handle, entry.context); });
    }
    // Loaded once, so the pointer tested is the pointer called, even if an unregistration clears
    // the field in between.
    const StreamBufferCallbackFunc bufferCallback = stream.bufferCallback.load();
    const bool extended = stream.extendedCallback.load() != nullptr;
    // A delivered frame leaves the input queue whatever callbacks there are,
    // so that an INPUT buffer can always be queued again.
    frame->RemoveFlags(BUFFER_FLAG_QUEUED);
    if (bufferCallback != nullptr || extended) {
        const int64_t interrupt = frame->GetLatestInterruptTimePoint();
        // Taken before the stream callbacks, so their own run time is not part of the latency,
        // while that of the grabber callbacks is. An interrupt time of 0 means there is nothing to
        // measure from.
        if (interrupt != 0) frame->SetLatestCallbackLatency(SteadyMilliseconds() - interrupt);
        if (bufferCallback != nullptr) {
            void* context = stream.bufferContext.load();
            CallUser("stream buffer", [&] { bufferCallback(MakeBufferHandle(handle, params.sequence), context); });
        }
        // DeliverExtended loads the function again, so if the buffer callback just above has
        // unregistered the extended one, no call follows.
        if (extended) DeliverExtended(resolved, *frame, params);
    }
    const CameraFrameCallback cameraCallback = camera.GetCameraCallback();
    if (cameraCallback.function != nullptr)
        CallUser("camera", [&] { cameraCallback.function(cameraCallback.context, handle); });
    // Read again after the callbacks, so a limit changed meanwhile counts here, while `received`
    // stays the number of this frame.
    const uint32_t limit = camera.requestedFrames;
    if (limit != 0 && grabber.device && grabber.device->BandwidthTestCamera() == cameraHandle) {
        const FGHANDLE grabberHandle = cameraHandle & 0xFFFF0000u;
        // Written ahead of the finish below, so that it cannot overwrite a status set there.
        SetGrabberValueEnum_ByValueName(grabberHandle, "BandwidthTestStatus", "Running", true);
        if (received >= limit) {
            if (grabber.device->BandwidthTestInProgress()) {
                // Ending the test closes its camera, which stops it.
                FinishBandwidthTest(grabber, resolved.grabberIndex, stream);
                return;
            }
            VNFG_CameraStop(cameraHandle);
        }
    } else if (limit != 0 && received >= limit) {
        // The stop took every queue mark off: nothing returns to the queue,
        // and the stream is the application's again.
        VNFG_CameraStop(cameraHandle);
        return;
    }
    // The flags are read after the callbacks, so a change made by them counts. A buffer without
    // the automatic flag stays out of the queue until something else queues it.
    if ((frame->GetFlags() & BUFFER_FLAG_AUTO) != 0)
        BufferToQueue(resolved, MakeBufferHandle(handle, params.sequence), VN_ACQ_QUEUE_AUTO, true);
}

// The order matters: the stream channel is disabled first, then the DMA channels are reset, then
// the stream and image processing blocks, and DMA starts again only when these are out of reset.
// The resets cover all DMA channels of the camera, not just the one given.
void reset_stream_not_aligned_frame(VNHWHANDLE device, FG_CAMERA_INTERNAL_INFO& camera, unsigned channel) {
    StreamControl* control = camera.streamControl.get();
    if (control == nullptr) return;
    const uint32_t operational = control->getOperationalStreamChannel(channel);
    control->stream_disable(operational);
    const uint32_t channels = control->getStreamChannelCount();
    VNLOG(Poco::Message::PRIO_ERROR, "NonAlignedFrameReset: Camera with %u channels will stop dma", channels);
    for (uint32_t i = 0; i < channels; ++i) VNHW_DMAReset(device, control->getStreamChannel(i));
    // The reset is held for 5 ms and, once released, given another 5 ms before the next step.
    control->stream_reset(operational, true);
    Sleep5ms();
    control->stream_reset(operational, false);
    Sleep5ms();
    if (control->isImageProcessingAvailable()) {
        control->imgProccess_reset(operational, true);
        Sleep5ms();
        control->imgProccess_reset(operational, false);
    }
    const uint32_t active = camera.acquisitionStreamHandle.load();
    // Undoes the slot-plus-one coding: a low byte of 5 gives slot 4. With no acquiring stream the
    // handle is 0, which gives 255, beyond the last slot, and StreamAt returns null.
    const StreamRef stream = StreamAt((active - 1) & 0xFF);
    control->PrepareDmaStart(operational);
    VNLOG(Poco::Message::PRIO_ERROR, "NonAlignedFrameReset: Camera CLHS with %u channels will restart dma", channels);
    if (!stream) return;
    // Cleared before the first channel starts; done later, it could wipe out the number of a frame
    // that has already arrived.
    stream->dmaStream.latestSequenceNumber.store(VNHWDMA_STREAM::kNone);
    for (uint32_t i = 0; i < channels; ++i)
        VNHW_DMAStart(device, &stream->dmaStream, control->getStreamChannel(i), 0, i);
    control->DmaStarted(operational);
}

// ---- registration -------------------------------------------------------------

FGSTATUS VNFG_StreamBufferCallbackRegister(STREAM_HANDLE handle, StreamBufferCallbackFunc userFunc, void* userContext) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle: 0x%X userFunc: %p, userContext: %p", handle,
                    reinterpret_cast<void*>(userFunc), userContext);
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    FGSTREAM& stream = *resolved.stream;
    if (stream.bufferCallback.load() != nullptr)
        VNLOG(Poco::Message::PRIO_WARNING, "%sRegistering userFunc: 0x%p, user context 0x%p", "Re-",
              reinterpret_cast<void*>(userFunc), userContext);
    else
        VNLOG(Poco::Message::PRIO_INFORMATION, "%sRegistering userFunc: 0x%p, user context 0x%p", "",
              reinterpret_cast<void*>(userFunc), userContext);
    // The context is stored before the function, and the dispatch loads them the other way round,
    // so one that sees the new function also finds its context. A null function clears both.
    stream.bufferContext.store(userFunc != nullptr ? userContext : nullptr);
    stream.bufferCallback.store(userFunc);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_StreamBufferCallbackUnregister(STREAM_HANDLE handle, StreamBufferCallbackFunc userFunc) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle: 0x%X userFunc: %p", handle, reinterpret_cast<void*>(userFunc));
    ResolvedStream resolved;
    // The camera checks are left out, so a callback can be removed after the camera was closed or
    // lost. A handle that no longer resolves counts as success, as there is nothing left to
    // remove. `userFunc` is logged but not compared: whatever is registered goes.
    if (ResolveStream(handle, false, &resolved) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Stream 0x%X already deleted", handle);
        return FGSTATUS_OK;
    }
    resolved.stream->bufferCallback.store(nullptr);
    resolved.stream->bufferContext.store(nullptr);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_StreamBufferCallbackRegisterEx(const VNFG_StreamBufferCallbackOptions* options) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (options == nullptr || options->version != 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "'version' of 'StreamBufferCallbackOptions' must be 1");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    VNLOG_SCOPE_MSG(scope, "streamHandle: 0x%X userFunc: %p, userContext: %p", options->streamHandle,
                    reinterpret_cast<void*>(options->userFunc), options->userContext);
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(options->streamHandle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    // Bit 0 is the one flag accepted: a value of 3 leaves 2 after masking and is refused.
    if ((options->flags & ~1u) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wrong value 0x%X in VNFG_StreamBufferCallbackOptions::flags", options->flags);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // Bit 0 asks for frame-start events, which the grabber has to support; flags of 0 register on
    // any grabber.
    if ((options->flags & 1u) != 0 && resolved.grabber->frameStartCallbackSupported != 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "Grabber %u", resolved.grabberIndex);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_FRAMESTART_NOT_SUPPORTED", FGSTATUS_FRAMESTART_NOT_SUPPORTED);
        return FGSTATUS_FRAMESTART_NOT_SUPPORTED;
    }
    FGSTREAM& stream = *resolved.stream;
    stream.extendedContext.store(options->userContext);
    stream.extendedFlags.store(options->flags);
    // Stored last, since the dispatch treats a non-null function as the sign that context and
    // flags are ready.
    stream.extendedCallback.store(options->userFunc);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_StreamBufferCallbackUnregisterEx(const VNFG_StreamBufferCallbackOptions* options) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (options == nullptr || options->version != 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "'version' of 'StreamBufferCallbackOptions' must be 1");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    ResolvedStream resolved;
    // Of the options only `version` and `streamHandle` are used here; function, context and flags
    // may hold anything.
    if (ResolveStream(options->streamHandle, false, &resolved) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Stream 0x%X already deleted", options->streamHandle);
        return FGSTATUS_OK;
    }
    FGSTREAM& stream = *resolved.stream;
    // The reverse of the registration: the function goes first, so a dispatch starting now stops
    // at the null test before it needs context or flags.
    stream.extendedCallback.store(nullptr);
    stream.extendedContext.store(nullptr);
    stream.extendedFlags.store(0);
    return FGSTATUS_OK;
}
