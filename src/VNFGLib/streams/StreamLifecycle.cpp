// Stream creation, its DMA layout and deletion.

#include <mutex>
#include <string>

#include "DMALayouts.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWInfo.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "streams/BufferCalls.h"
#include "streams/FGSTREAM.h"
#include "streams/StreamControl.h"
#include "device/DeviceFactory.h"

// Creates, lays out and deletes streams. Creation resolves the camera, reserves a slot, allocates
// the DMA stream on the board, reads the image geometry and only then picks a DMA layout from it.
// The public calls wrap StreamCreate and StreamDelete; the create-and-alloc call also announces
// and links buffers, under a guard that deletes the stream if a step fails. Deletion frees the DMA
// side first and gives the slot back last.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint64_t kDeviceDataAddress = 0x20000;
// Used when the caller passes 0 frames and FramesPerStream cannot be read or is not positive.
constexpr uint32_t kDefaultFrames = 16;

// The fallback is both the starting value and the default handed to the lookup, so it also comes
// back when the lookup leaves `value` alone.
uint32_t LifecycleConfSetting(const char* key, uint32_t fallback) {
    uint32_t value = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, fallback, true, nullptr);
    return value;
}

// Frees a stream's DMA stream and marks it deleted unless released: the
// guard of the creating calls.
class StreamHandleReleaser {
public:
    explicit StreamHandleReleaser(STREAM_HANDLE handle) : m_handle(handle) {}
    ~StreamHandleReleaser() {
        // 0xFFFFFFFF stands for no stream to guard. The delete status is dropped here; the
        // creating call returns the error that ended it.
        if (!m_released && m_handle != 0xFFFFFFFF) StreamDelete(m_handle);
    }
    // To be called once nothing can fail any more; from then on the stream belongs to the caller.
    void Release() { m_released = true; }

private:
    STREAM_HANDLE m_handle;
    bool m_released = false;
};

// True for any channel direction other than board-writes-host. Without a device, or with a channel
// past the end of the board's list, the answer is false and the host-to-board flag stays unset.
bool BoardReadsHost(const FG_HANDLE_INFO& grabber, uint32_t channel) {
    if (!grabber.device) return false;
    const VNHWINFO& info = grabber.device->HardwareInfo();
    return channel < info.dmaChannels.size() &&
           info.dmaChannels[channel].direction != StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
}

}  // namespace

// Builds a stream with a layout but no buffers. The argument checks come before StreamReserve and
// so have nothing to undo; a failed DMA allocation gives the slot back itself. The caller's handle
// is written only after that allocation succeeded.
FGSTATUS StreamCreate(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, int /*streamIndex*/) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStreamCamera(camera, true, &resolved);
    // Camera index 0xFF is refused even if the handle resolves, and is reported as an unknown
    // handle.
    if (check != FGSTATUS_OK || CameraIndexOfHandle(camera) == 0xFF) {
        const FGSTATUS status = check != FGSTATUS_OK ? check : FGSTATUS_UNKNOWN_HANDLE;
        VNFG_LOG_EXIT_ERROR(StreamCheckName(status), status);
        return status;
    }
    if (pStreamHandle == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    FG_HANDLE_INFO& grabber = *resolved.grabber;
    FG_CAMERA_INTERNAL_INFO& cameraRecord = *resolved.camera;
    StreamControl* control = cameraRecord.streamControl.get();
    if (control == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_STREAM_NOT_CREATED", FGSTATUS_STREAM_NOT_CREATED);
        return FGSTATUS_STREAM_NOT_CREATED;
    }
    uint32_t slot = 0;
    StreamRef stream;
    if (!StreamReserve(&slot, &stream)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Wasn't able to find enough space for stream");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MAX_CONNECTIONS", FGSTATUS_MAX_CONNECTIONS);
        return FGSTATUS_MAX_CONNECTIONS;
    }
    // This setting is overruled at the end of creation for a camera simulator board, where the
    // field is set to 0.
    stream->channelStateDirectAccess = LifecycleConfSetting("FGSTREAM.ChannelStateDirectAccess", 1);
    stream->checkBufferParametersChange = LifecycleConfSetting("FGSTREAM.AllowCheckBufferParametersChange", 1) != 0;
    VNHWDMA_STREAM& dma = stream->dmaStream;
    // The stream's channels follow the stream-channel override as it is now.
    control->ReadChannelOverwrite();
    const uint32_t channels = control->getStreamChannelCount();
    // The list must be filled before VNHW_DMAStreamAlloc receives the record. Channel 0 of the
    // stream control also becomes the stream's dmaChannel.
    for (uint32_t i = 0; i < channels; ++i) dma.channelList.push_back(control->getStreamChannel(i));
    dma.dmaChannel = control->getStreamChannel(0);
    // A single channel gives a mask with just its bit, so channel 5 gives 0x20; several channels
    // use the camera's link mask. The & 31 keeps the shift below 32, beyond which it would be
    // undefined.
    stream->channelMask = channels <= 1 ? 1u << (dma.dmaChannel & 31) : cameraRecord.info.linkMask;
    dma.simulated = cameraRecord.simulatedStream;
    // A plain store sets the starting options; the steps further down add their flags with
    // fetch_or and would be lost if they ran before it.
    dma.descriptorOptions.store(STREAM_FLAG_STREAM_LAYER);
    const VNHWSTATUS allocated = VNHW_DMAStreamAlloc(grabber.hwHandle, &dma);
    if (allocated != HW_OK) {
        // Copied before the DMA record is freed and its slot released, because the error text
        // below still needs it.
        const uint32_t dmaChannel = dma.dmaChannel;
        // The board keeps no reference to the stream and the slot is free
        // again.
        VNHW_DMAFreeBuffer(grabber.hwHandle, &dma);
        StreamRelease(slot);
        // A channel the board has no DMA controller for is no memory shortage:
        // the stream cannot run on this board, and the camera's last error says why.
        if (allocated == HW_WRONG_CHANNEL) {
            cameraRecord.lastErrorDescription =
                "Channel " + std::to_string(dmaChannel) + " of the stream has no DMA controller on this board";
            VNFG_LOG_EXIT_ERROR("FGSTATUS_CANNOT_START_HW_STREAM", FGSTATUS_CANNOT_START_HW_STREAM);
            return FGSTATUS_CANNOT_START_HW_STREAM;
        }
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    // The frame path finds the stream record by its slot.
    dma.streamLayerWord = slot;
    // Adding 1 keeps the first stream's handle apart from the camera's own: slot 0 gives camera |
    // 1, slot 3 gives camera | 4. DeleteCameraStreams rebuilds handles by the same rule.
    const STREAM_HANDLE handle = camera | (slot + 1);
    // From here on DeleteCameraStreams can match the stream to its camera. The release order makes
    // the fields written above visible to a thread that sees this value through an acquiring load.
    stream->cameraHandle.store(camera, std::memory_order_release);
    *pStreamHandle = handle;
    ImageBufferDetails details;
    // A geometry that cannot be read does not fail the creation; StreamCreateLayout has defaults
    // for fields left at zero.
    if (FillImageBufferDetails(handle, details, dma.requiredAlignment) == FGSTATUS_OK) {
        AdoptImageBufferDetails(*stream, details);
    } else {
        // What the features gave until the failure lays the stream out; the
        // image descriptions stay empty.
        const std::lock_guard<std::mutex> guard(stream->geometryLock);
        stream->details = details;
        stream->frameSize = details.alignedFrameSize;
    }
    // Has to come before StreamCreateLayout, which reads this flag to choose the direction of the
    // layout.
    if (BoardReadsHost(grabber, dma.dmaChannel)) dma.descriptorOptions.fetch_or(STREAM_FLAG_HOST_TO_BOARD);
    if (grabber.device && grabber.device->BandwidthTestInProgress()) {
        dma.descriptorOptions.fetch_or(STREAM_FLAG_BANDWIDTH_TEST);
        if (grabber.device->BandwidthTestCyclicBuffers())
            dma.descriptorOptions.fetch_or(STREAM_FLAG_BANDWIDTH_TEST_CYCLIC);
    }
    StreamCreateLayout(handle);
    dma.deviceAddress = kDeviceDataAddress;
    stream->channelStateAddress = Calculate_CAMERA_CHANNEL_STATE_ADDR(static_cast<int>(resolved.cameraIndex));
    if (grabber.device && grabber.device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR)
        stream->channelStateDirectAccess = 0;
    return FGSTATUS_OK;
}

// Picks the layout class from stream.details and the host-to-board flag, so both must be set
// beforehand. Simulator boards and host-to-board streams take the first branch; the rest go
// through the weave tests and get a plain layout when none applies.
FGSTATUS StreamCreateLayout(STREAM_HANDLE handle) {
    ResolvedStream resolved;
    if (ResolveStream(handle, false, &resolved) != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    FGSTREAM& stream = *resolved.stream;
    const ImageBufferDetails& d = stream.details;
    // Built whole before it replaces the stream's layout.
    std::shared_ptr<DMALayout_Abstract> layout;
    // A known height of one or two rows forces a single segment. With SegmentsPerBuffer 4, rows =
    // 2 gives 1, while rows = 1080 and rows = 0 (not known) both give 4. A zero count becomes 1.
    const uint64_t segments = (d.rows == 0 || d.rows >= 3) ? (d.SegmentsPerBuffer != 0 ? d.SegmentsPerBuffer : 1) : 1;
    const uint64_t sections = d.buffSegmentSections != 0 ? d.buffSegmentSections : 1;
    const uint64_t row = d.rowSize != 0 ? d.rowSize : 4096;
    const bool simulatorBoard =
        resolved.grabber->device && resolved.grabber->device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR;
    const bool toBoard = (stream.dmaStream.descriptorOptions.load() & STREAM_FLAG_HOST_TO_BOARD) != 0;
    using DmaLayout = DMALayout_Abstract;
    if (simulatorBoard || toBoard) {
        // Both layouts of this branch get 1 where the weaves below get `segments`. The interlaced
        // one works by the row size, the plain one by a fixed 4096.
        if (d.ScanMode == 1)
            layout =
                std::make_shared<DMALayout_InterlaceWeave>(row, 1, sections, DmaLayout::LAYOUT_BOARD_READS_HOST);
        else
            layout = std::make_shared<DMALayout_Normal>(4096, 1, sections, DmaLayout::LAYOUT_BOARD_READS_HOST);
        stream.layout = std::move(layout);
        return FGSTATUS_OK;
    }
    // The three tests are not exclusive and the last match wins: with weave deinterlacing and two
    // horizontal sections, the horizontal layout is the one kept. Reordering them would change the
    // choice.
    if (d.DeinterlacingMode == DEINTERLACING_WEAVE)
        layout =
            std::make_shared<DMALayout_DeinterlaceWeave>(row, segments, sections, DmaLayout::LAYOUT_BOARD_WRITES_HOST);
    if (d.buffSegmentSections > 1)
        layout =
            std::make_shared<DMALayout_LineSectionWeave>(row, segments, sections, DmaLayout::LAYOUT_BOARD_WRITES_HOST);
    // The row is divided among the sections, so 8192 bytes in 2 sections give 4096 each; the
    // integer division drops a remainder. The horizontal count is passed in place of `sections`.
    if (d.buffHorizontalSections > 1)
        layout = std::make_shared<DMALayout_HorizontalSectionWeave>(
            row / d.buffHorizontalSections, segments, d.buffHorizontalSections, DmaLayout::LAYOUT_BOARD_WRITES_HOST);
    if (!layout) {
        const StreamControl* control = resolved.camera->streamControl.get();
        // The stream control derives the chunk from the row size; a camera without one gets 4096.
        const uint64_t chunk = control != nullptr ? control->getStreamLogicalChunkSize(row) : 4096;
        layout = std::make_shared<DMALayout_Normal>(chunk, 1, sections, DmaLayout::LAYOUT_BOARD_WRITES_HOST);
    }
    stream.layout = std::move(layout);
    return FGSTATUS_OK;
}

// Unlike VNFG_StreamCreateAndAlloc, this call insists on queuedBuffersSupported being 1, and it
// leaves the stream without buffers.
FGSTATUS VNFG_StreamCreate(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, int streamIndex) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camera 0x%X, streamIndex %d", camera, streamIndex);
    FG_HANDLE_INFO* grabber = DecodeGrabberHandle(camera);
    if (grabber == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (grabber->queuedBuffersSupported != 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "Grabber %u", GrabberIndexOfHandle(camera));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED", FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED);
        return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    }
    return StreamCreate(camera, pStreamHandle, streamIndex);
}

// Success means that every requested frame was announced and linked. After a failure past
// creation, *pStreamHandle still holds the handle of the stream being deleted, so the caller must
// go by the status.
FGSTATUS VNFG_StreamCreateAndAlloc(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, uint32_t frames, int streamIndex) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camera 0x%X, %u frames, streamIndex %d", camera, frames, streamIndex);
    const FGSTATUS created = StreamCreate(camera, pStreamHandle, 0);
    if (created != FGSTATUS_OK) return created;
    // StreamCreate has already refused a null pStreamHandle, which is what allows the dereference.
    // Each early return below now deletes the stream.
    StreamHandleReleaser releaser(*pStreamHandle);
    uint32_t count = frames;
    if (count != 0) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Using passed value of 'frames' %d", count);
    } else {
        const int64_t value = GetGrabberValueInt(camera, "FramesPerStream");
        // INT64_MAX is taken as a value that could not be read. Zero and negative numbers fall
        // back to 16 as well.
        if (value == INT64_MAX || value <= 0) {
            count = kDefaultFrames;
            VNLOG(Poco::Message::PRIO_WARNING, "Couldn't read cameara parameter '%s', using default value %d",
                  "FramesPerStream", count);
        } else {
            count = static_cast<uint32_t>(value);
            VNLOG(Poco::Message::PRIO_INFORMATION, "Using camera's parameter '%s' %d", "FramesPerStream", count);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        // One failed frame gives up the whole stream: the return runs the guard, which deletes it
        // together with the frames announced so far.
        const FGSTATUS status = BufferAllocAndAnnounce(*pStreamHandle, 0, nullptr, nullptr, false);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
    }
    ResolvedStream resolved;
    ResolveStream(*pStreamHandle, false, &resolved);
    // Linking waits until the loop has announced the last frame. A stream that no longer resolves
    // and a failed link give the same status.
    if (!resolved.stream ||
        VNHW_DMAStreamLinkFrameContinuously(resolved.grabber->hwHandle, &resolved.stream->dmaStream) != HW_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    releaser.Release();
    return FGSTATUS_OK;
}

// Deleting twice is no error: a handle that does not resolve returns FGSTATUS_OK. A locked or busy
// stream is left in place for a later try, while other hardware failures are reported but the
// record is released all the same.
FGSTATUS StreamDelete(STREAM_HANDLE handle) {
    ResolvedStream resolved;
    if (ResolveStream(handle, false, &resolved) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Stream 0x%X already deleted", handle);
        return FGSTATUS_OK;
    }
    FGSTREAM& stream = *resolved.stream;
    if (stream.IsLocked()) {
        VNLOG(Poco::Message::PRIO_ERROR, "streamHandle 0x%X", handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_STREAM_IS_LOCKED", FGSTATUS_STREAM_IS_LOCKED);
        return FGSTATUS_STREAM_IS_LOCKED;
    }
    FGSTATUS kept = FGSTATUS_OK;
    const VNHWSTATUS freed = VNHW_DMAFreeBuffer(resolved.grabber->hwHandle, &stream.dmaStream);
    switch (freed) {
    case HW_OK:
        VNLOG(Poco::Message::PRIO_INFORMATION, "Successful delete of stream with streamHandle 0x%X", handle);
        break;
    case HW_BUSY:
        VNLOG(Poco::Message::PRIO_ERROR, "UnSuccessful delete of stream with streamHandle 0x%X - channel is busy",
              handle);
        // Leaves before any cleanup, since a busy channel may still be using the buffers; the
        // record and the slot have to stay.
        return FGSTATUS_BUSY;
    case HW_NOT_FOUND:
        VNLOG(Poco::Message::PRIO_ERROR,
              "UnSuccessful delete of stream with streamHandle 0x%X - hardware not found", handle);
        // Kept for the return value only; the cleanup below still runs, so the slot is not lost
        // along with the hardware.
        kept = FGSTATUS_HARDWARE_ERROR;
        break;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "UnSuccessful delete of stream with streamHandle 0x%X - unknown error", handle);
        VNLOG(Poco::Message::PRIO_DEBUG, "Hardware status of the failed delete: 0x%X", freed);
        kept = FGSTATUS_HARDWARE_ERROR;
    }
    // Cleared before the slot is released, so that DeleteCameraStreams no longer matches this
    // stream to its camera.
    stream.cameraHandle.store(0, std::memory_order_release);
    // Runs after the DMA side was asked to free the stream; the map may hold empty pointers.
    for (auto& entry : stream.dmaStream.buffers)
        if (entry.second) entry.second->Uninit();
    // Comes last because `stream` refers to the record kept in this slot.
    StreamRelease(resolved.slot);
    return kept;
}

FGSTATUS VNFG_StreamDelete(STREAM_HANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle 0x%X", handle);
    return StreamDelete(handle);
}

// Goes through all slots and carries on after a failure, so one locked stream does not keep the
// others alive. The first error is returned: OK, BUSY, LOCKED gives BUSY.
FGSTATUS DeleteCameraStreams(CAMHANDLE camera) {
    FGSTATUS first = FGSTATUS_OK;
    for (uint32_t slot = 0; slot < VN_MAX_STREAMS; ++slot) {
        const StreamRef stream = StreamAt(slot);
        if (!stream || stream->cameraHandle.load() != camera) continue;
        const FGSTATUS deleted = StreamDelete(camera | (slot + 1));
        if (deleted == FGSTATUS_OK) continue;
        VNLOG(Poco::Message::PRIO_ERROR, "Deleting stream 0x%X of camera 0x%X failed: 0x%X", camera | (slot + 1),
              camera, deleted);
        if (first == FGSTATUS_OK) first = deleted;
    }
    return first;
}
