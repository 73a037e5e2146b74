// Announcing and revoking frame buffers, queueing them to the hardware and
// linking their descriptor chains.

#include <memory>

#include "DEVICE_INFO_DATA.h"
#include "DMAController.h"
#include "DMALayout_Abstract.h"
#include "SimulatedStreamClock.h"
#include "StreamFrameSectionChecker.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHWHandleCheck.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

// Keeps a stream's map of frame buffers and passes those buffers to whatever completes them: the
// queue manager, or the simulated clock when the stream has one. Announcing picks an id and enters
// a shared descriptor object in the map; queueing and revoking then work on that object, and
// linking walks the map in id order. Frames queued on a stopped hardware stream wait for a later
// flush. No function here locks the map, so callers must keep changes to it from overlapping.
VNLOGGER_BIND_FILE();

namespace {

constexpr uint64_t kBufferIdCount = 0x10000;  // ids are the descriptors' 16-bit sequence numbers

// The smallest id the map does not hold; kBufferIdCount when all are taken.
uint64_t SmallestFreeId(const std::map<uint64_t, std::shared_ptr<VNFrameMemoryDescriptor>>& buffers) {
    // The map iterates in ascending key order, so the first key that differs from the running
    // count marks a gap: keys 0, 1, 3 stop at 2. An empty map gives 0, and an id freed by a revoke
    // is handed out again.
    uint64_t id = 0;
    for (const auto& entry : buffers) {
        if (entry.first != id) break;
        ++id;
    }
    return id;
}

// A channel beyond the controller list, such as kNone, or one with an empty slot counts as the
// board reading the buffer; the index test must come first because it guards the two lookups after
// it.
VNFrameMemoryDescriptor::Direction ChannelDirection(const VNHW_HANDLE_STRUCT& record, uint32_t channel) {
    const bool writesHost =
        channel < record.dmaControllers.size() && record.dmaControllers[channel] &&
        record.dmaControllers[channel]->channel.direction == StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
    return writesHost ? VNFrameMemoryDescriptor::DIRECTION_BOARD_WRITES_BUFFER
                      : VNFrameMemoryDescriptor::DIRECTION_BOARD_READS_BUFFER;
}

}  // namespace

VNHWSTATUS VNHW_BufferAnnounce(const VNHW_BufferAnnounceParams& params, uint64_t* bufferId) {
    VNHWDMA_STREAM* stream = params.stream;
    if (stream == nullptr || bufferId == nullptr) return HW_INCOMPATIBLE_BUFFER;
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(params.handle, &found);
    if (status != HW_OK) return status;
    VNHW_HANDLE_STRUCT& record = *found;
    if (params.layout) {
        params.layout->LayoutLogEnable(DMALayout_Abstract::LayoutLogDescriptors, record.logDescriptorConstruction);
        params.layout->SetFrameStartInterrupt((params.frameStartWord & 1u) != 0);
    }
    const uint64_t id = SmallestFreeId(stream->buffers);
    if (id >= kBufferIdCount) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "All %lu buffer ids are in use; Exit, Returning error HW_ALLOCATION_FAILED (0x%X)",
              static_cast<unsigned long>(kBufferIdCount), HW_ALLOCATION_FAILED);
        return HW_ALLOCATION_FAILED;
    }
    auto frame = std::make_shared<VNFrameMemoryDescriptor>(*record.boardEntry->driverTable, record.driverDevice);
    // The id is taken before Init runs, so the failure branch has to erase the entry again. A
    // failed announce then leaves the map as it was and *bufferId unwritten.
    stream->buffers.emplace(id, frame);
    // A simulated stream's buffers are kept as any stream's: its clock
    // completes them by id, and they are written as if by the board.
    const VNFrameMemoryDescriptor::Direction direction = stream->simulated
                                                             ? VNFrameMemoryDescriptor::DIRECTION_BOARD_WRITES_BUFFER
                                                             : ChannelDirection(record, stream->dmaChannel);
    const VN_RESULT result =
        frame->Init(id, direction, params.chunks, params.chunkCount, params.flags,
                    params.privateData, stream->deviceAddress, stream->descriptorOptions.load(), params.layout);
    if (result != 0) {
        stream->buffers.erase(id);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_MEMORY_ERROR (0x%X)", HW_MEMORY_ERROR);
        return HW_MEMORY_ERROR;
    }
    *bufferId = id;
    return HW_OK;
}

VNHWSTATUS VNHW_BufferRevoke(VNHWDMA_STREAM* stream, std::shared_ptr<VNFrameMemoryDescriptor> frame) {
    if (stream == nullptr || !frame) return HW_OK;
    // Take the frame out of the queue and the clock before Uninit, so that neither still holds a
    // buffer that has been torn down.
    if (StreamFrameQueueManager* manager = stream->QueueManager()) manager->Remove(frame.get());
    if (stream->simulatedClock) stream->simulatedClock->Remove(frame->GetId());
    frame->Uninit();
    const auto found = stream->buffers.find(frame->GetId());
    // Compare the object as well as the id: ids are reused, and a stale frame must not erase a
    // newer buffer announced under the same number. The by-value parameter keeps the frame alive
    // past the erase.
    if (found != stream->buffers.end() && found->second == frame) stream->buffers.erase(found);
    return HW_OK;
}

VNHWSTATUS VNHW_DMAStreamFrameToQueue(VNHWHANDLE handle, VNHWDMA_STREAM* stream,
                                      std::shared_ptr<VNFrameMemoryDescriptor> frame) {
    (void)handle;
    if (stream == nullptr || !frame) return HW_OK;
    // The clock takes ids rather than descriptor objects and needs no flush.
    if (stream->simulatedClock) {
        stream->simulatedClock->Queue(frame->GetId());
        return HW_OK;
    }
    StreamFrameQueueManager* manager = stream->QueueManager();
    if (manager == nullptr) return HW_OK;
    manager->Add(frame);
    // While stopped, the frame only joins the software queue.
    if (stream->IsRunning()) manager->flush();
    return HW_OK;
}

VNHWSTATUS VNHW_DMAStreamFrameFlush(VNHWDMA_STREAM* stream) {
    if (stream == nullptr || stream->simulated) return HW_OK;
    if (StreamFrameQueueManager* manager = stream->QueueManager()) manager->flush();
    return HW_OK;
}

VNHWSTATUS VNHW_DMAStreamLinkFrameContinuously(VNHWHANDLE handle, VNHWDMA_STREAM* stream) {
    (void)handle;
    if (stream == nullptr || stream->buffers.empty()) return HW_OK;
    const bool noWrap = (stream->descriptorOptions.load() & VNHWDMA_STREAM::OPTION_NO_WRAP) != 0;
    for (auto it = stream->buffers.begin(); it != stream->buffers.end(); ++it) {
        auto next = std::next(it);
        const bool last = next == stream->buffers.end();
        // The last buffer links back to the first: ids 0, 1, 4 give 0 to 1, 1 to 4 and 4 to 0, and
        // a single buffer links to itself. Only this closing link can carry the no-wrap flag.
        if (last) next = stream->buffers.begin();
        it->second->LinkToNext(next->second, last && noWrap);
    }
    // Set once every link is made; the atomic OR leaves the other option bits untouched.
    stream->descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_LINKED_CHAINS);
    return HW_OK;
}
