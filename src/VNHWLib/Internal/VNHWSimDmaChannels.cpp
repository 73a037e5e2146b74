// The device record's answers to the simulated board about its DMA channels.

#include "DMAController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHW_DMA_STATE.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace {

// The DMA channel that the controller at `position` feeds: the one its
// interrupt number maps to; -1 when none.
int32_t FedChannel(const VNHW_HANDLE_STRUCT& record, size_t position) {
    // An entry can exist and still be empty, so the bounds test alone does not allow the
    // dereference.
    if (position >= record.dmaControllers.size() || !record.dmaControllers[position]) return -1;
    const uint32_t number = record.dmaControllers[position]->interruptNumber;
    if (number >= record.dmaChannelMap.size()) return -1;
    const int32_t channel = record.dmaChannelMap[number];
    // With 16 channels, a map entry of 15 is returned unchanged, while 16 or a negative entry
    // becomes -1. Callers therefore need only a sign test before they index the stream slots.
    return channel >= 0 && static_cast<size_t>(channel) < VNHW_DMA_STATE::kChannels ? channel : -1;
}

}  // namespace

// Empty entries are counted too, so WD_SimDmaChannelAt can return false for a position below this
// count.
size_t VNHW_HANDLE_STRUCT::WD_SimDmaChannelCount() const { return dmaControllers.size(); }

bool VNHW_HANDLE_STRUCT::WD_SimDmaChannelAt(size_t position, WD_SimDmaChannel& channel) const {
    if (position >= dmaControllers.size() || !dmaControllers[position]) return false;
    channel.interruptNumber = dmaControllers[position]->interruptNumber;
    channel.dispatcherBase = dmaControllers[position]->dispatcherBase;
    return true;
}

size_t VNHW_HANDLE_STRUCT::WD_SimStreamFrameCount(size_t position) const {
    const int32_t channel = FedChannel(*this, position);
    if (channel < 0) return 0;
    // The reader keeps VNHW_DetachStream waiting until this function returns, so the buffer map
    // stays valid during the lookup. Counting changes the record, hence the const_cast.
    VNHW_StreamSlotReader reader(const_cast<VNHW_HANDLE_STRUCT&>(*this), static_cast<size_t>(channel));
    return reader.get() != nullptr ? reader.get()->buffers.size() : 0;
}

bool VNHW_HANDLE_STRUCT::WD_SimStreamFrame(size_t position, uint16_t bufferId, WD_SimFrame& frame) const {
    const int32_t channel = FedChannel(*this, position);
    if (channel < 0) return false;
    VNHW_StreamSlotReader reader(const_cast<VNHW_HANDLE_STRUCT&>(*this), static_cast<size_t>(channel));
    if (reader.get() == nullptr) return false;
    const auto found = reader.get()->buffers.find(bufferId);
    // An unknown id and an uninitialized buffer both end here, before anything is written to the
    // caller's frame.
    if (found == reader.get()->buffers.end() || !found->second->IsInitialized()) return false;
    frame.data = found->second->GetBufferPtr();
    frame.bytes = found->second->GetBufferSize();
    return true;
}
