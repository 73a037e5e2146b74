#include "WD_Device_Software.h"

#include "board/SimBoardKinds.h"
#include "board/SimBoardModel.h"
#include "cxp/SimCxpCommandBlock.h"
#include "cxp/SimCxpLinks.h"
#include "dma/SimDispatcherFetch.h"
#include "interrupts/SimInterruptLine.h"
#include "blocks/SimIoLineBlock.h"
#include "blocks/SimLedBlock.h"
#include "blocks/SimMemoryModule.h"
#include "blocks/SimMemoryTestEngine.h"
#include "interrupts/SimMetaQueue.h"
#include "board/SimPinnedMemory.h"
#include "board/SimRegisterModel.h"
#include "flash/SimSerialFlashModel.h"
#include "WD_DeviceOwner.h"
#include "WD_SofwareStreamChannel.h"
#include "WD_Status.h"

#include "VNLogger.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

VNLOGGER_BIND_FILE();

namespace {

// Registers the board presets in the block behind BARs 1 to 5 (the capability
// word is the kind's, SimBoardKinds.cpp). The feature register is the DMA
// capability word: every board has the FIFO bit, a board with frame metadata
// adds the meta and image id bits.
constexpr uint64_t kFeatureRegister = 0x8018;
constexpr uint32_t kFeaturePreset = 2;
constexpr uint32_t kDmaCapabilityMeta = 1u << 0;
constexpr uint32_t kDmaCapabilityImageId = 1u << 3;

// The board's DMA channels, as its descriptor describes them: dispatcher
// bases in BAR 2 and interrupt numbers, in channel order.
constexpr WD_SimDmaChannel kDmaChannels[] = {{0, 0x10000}, {1, 0x10200}};

struct AttachedModel {
    uint64_t offset;
    uint64_t length;
    std::shared_ptr<SimRegisterModel> model;
};

// A block's memory is mapped from the system: its pages read as zero and cost
// memory and time only once they are touched.
class BlockMemory {
public:
    explicit BlockMemory(uint64_t size) : m_size(size) {
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        m_memory = static_cast<uint8_t*>(memory);
    }
    ~BlockMemory() { munmap(m_memory, m_size); }
    BlockMemory(const BlockMemory&) = delete;
    BlockMemory& operator=(const BlockMemory&) = delete;

    uint8_t* get() const { return m_memory; }
    uint64_t size() const { return m_size; }

private:
    const uint64_t m_size;
    uint8_t* m_memory = nullptr;
};

struct RegisterBlock {
    explicit RegisterBlock(uint64_t size) : memory(size) {}

    BlockMemory memory;
    std::vector<AttachedModel> models;  // sorted by offset, not overlapping

    uint8_t* At(uint64_t offset) { return memory.get() + offset; }
    bool Contains(uint64_t offset, uint64_t bytes) const {
        return offset <= memory.size() && bytes <= memory.size() - offset;
    }
    uint32_t* Word(uint64_t offset) { return reinterpret_cast<uint32_t*>(At(offset)); }

    // The first model that ends after `offset`: the models are sorted and do not overlap, so their ends are too.
    std::vector<AttachedModel>::const_iterator FirstEndingAfter(uint64_t offset) const {
        return std::partition_point(models.begin(), models.end(),
                                    [offset](const AttachedModel& m) { return m.offset + m.length <= offset; });
    }
    void Read(uint64_t offset, uint32_t bytes, uint8_t* out);
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data);
    bool Attach(uint64_t offset, uint64_t length, std::shared_ptr<SimRegisterModel> model);
};

void RegisterBlock::Read(uint64_t offset, uint32_t bytes, uint8_t* out) {
    SimCopyAtomically(out, At(offset), bytes);
    const uint64_t end = offset + bytes;
    for (auto m = FirstEndingAfter(offset); m != models.end() && m->offset < end; ++m) {
        const uint64_t first = std::max(offset, m->offset);
        const uint64_t last = std::min(end, m->offset + m->length);
        if (first >= last) continue;
        m->model->Read(first - m->offset, static_cast<uint32_t>(last - first), At(m->offset), out + (first - offset));
    }
}

void RegisterBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data) {
    const uint64_t end = offset + bytes;
    uint64_t cursor = offset;
    for (auto position = FirstEndingAfter(offset); position != models.end() && position->offset < end; ++position) {
        const AttachedModel& m = *position;
        const uint64_t first = std::max(cursor, m.offset);
        const uint64_t last = std::min(end, m.offset + m.length);
        if (first >= last) continue;
        SimCopyAtomically(At(cursor), data + (cursor - offset), first - cursor);
        m.model->Write(first - m.offset, static_cast<uint32_t>(last - first), data + (first - offset), At(m.offset));
        cursor = last;
    }
    SimCopyAtomically(At(cursor), data + (cursor - offset), end - cursor);
}

bool RegisterBlock::Attach(uint64_t offset, uint64_t length, std::shared_ptr<SimRegisterModel> model) {
    if (!model || length == 0 || !Contains(offset, length)) return false;
    auto position = models.begin();
    while (position != models.end() && position->offset < offset) ++position;
    const bool overlapsPrevious =
        position != models.begin() && std::prev(position)->offset + std::prev(position)->length > offset;
    const bool overlapsNext = position != models.end() && offset + length > position->offset;
    if (overlapsPrevious || overlapsNext) return false;
    models.insert(position, AttachedModel{offset, length, std::move(model)});
    return true;
}

}  // namespace

struct WD_Device_Software::WD_Device_Software_Pimpl {
    WD_DeviceOwner* owner;
    uint32_t productId = 0;
    std::shared_ptr<SimBoardModel> kindModel;
    WD_DMA* dma = nullptr;
    RegisterBlock blockA{SimBoardRegisterSpace(productId)};  // BAR 0
    RegisterBlock blockB{WD_Device_Software::kBlockSize};    // BARs 1 to 5
    SimInterruptLine line{blockB.Word(SimInterruptStatus::kOffset)};
    // Built with the board and not changed afterwards, so register writes
    // walk it without a lock.
    std::vector<std::unique_ptr<WD_SofwareStreamChannel>> channels;

    explicit WD_Device_Software_Pimpl(WD_DeviceOwner* deviceOwner)
        : owner(deviceOwner), productId(deviceOwner != nullptr ? deviceOwner->WD_ProductId() : 0) {}

    RegisterBlock& Block(uint32_t bar) { return bar == 0 ? blockA : blockB; }
    void CreateChannels(const void* board);
};

// Each dispatcher reports the capacity of its hardware queue (the frame-queue
// layer sizes its credits from it), plays its descriptor fetch over its
// status word, counts the frames it drops beside its sequence register and
// counts its frames in BAR 0.
void WD_Device_Software::WD_Device_Software_Pimpl::CreateChannels(const void* board) {
    for (size_t k = 0; k < sizeof kDmaChannels / sizeof kDmaChannels[0]; ++k) {
        const WD_SimDmaChannel& placement = kDmaChannels[k];
        const uint64_t base = placement.dispatcherBase;
        *blockB.Word(base + kDispatcherQueueRegister) = kDispatcherQueueDepth << 16;
        const WD_SofwareStreamChannel::Registers registers{
            blockB.Word(base + WD_SofwareStreamChannel::kSequenceRegister),
            blockB.Word(base + WD_SofwareStreamChannel::kDroppedFramesRegister),
            blockA.Word(kFrameCounterBase + kFrameCounterStride * k)};
        channels.emplace_back(new WD_SofwareStreamChannel(line, board, k, placement, registers));
        blockB.Attach(base + SimDispatcherFetch::kStatusRegister, SimDispatcherFetch::kLength,
                      channels.back()->Fetch());
    }
}

void WD_Device_Software::AnnounceFrameMetadata() {
    RegisterBlock& b = m_pimpl->blockB;
    *b.Word(kFeatureRegister) |= kDmaCapabilityMeta | kDmaCapabilityImageId;
    for (const auto& channel : m_pimpl->channels) {
        const uint64_t window = channel->Placement().dispatcherBase + WD_SofwareStreamChannel::kMetaWindow;
        auto queue = std::make_shared<SimMetaQueue>(WD_SofwareStreamChannel::kMetaWindow);
        b.Attach(window, SimMetaQueue::kLength - WD_SofwareStreamChannel::kMetaWindow, queue);
        channel->UseMetaQueue(std::move(queue));
    }
}

WD_Device_Software::WD_Device_Software(WD_PCI_CARD_INFO* cardInfo, WD_DeviceOwner* owner)
    : m_pimpl(new WD_Device_Software_Pimpl(owner)), m_cardInfo(cardInfo) {
    RegisterBlock& b = m_pimpl->blockB;
    m_pimpl->CreateChannels(this);
    *b.Word(kFeatureRegister) |= kFeaturePreset;
    b.Attach(SimInterruptStatus::kOffset, SimInterruptStatus::kLength, m_pimpl->line.Status());

    struct Preset {
        uint32_t bar;
        uint64_t offset;
        uint32_t value;
    };
    const Preset presets[] = {
        {2, 0x6408, 160},
        {0, 0x40100C, 8},
        {0, 0x400020, 8},
        {2, 0x501C, 6},
        {2, 0x5020, 3},
        {2, 0x502C, 6},
        {2, 0x5024, static_cast<uint32_t>(std::stoul("9400"))},
    };
    for (const Preset& preset : presets) WDC_WriteAddrBlock(preset.bar, preset.offset, 4, &preset.value);
    AttachSimSerialFlash(*this);
    AttachSimLedBlock(*this);
    AttachSimIoLineBlock(*this);
    AttachSimMemoryTestEngines(*this);
    AttachSimMemoryModule(*this);
    AttachSimBoardKind(*this, m_pimpl->line);
}

// The link blocks' threads raise interrupts on the line, which goes before the blocks;
// the channels stop before the board forgets the memory pinned for it.
WD_Device_Software::~WD_Device_Software() {
    if (m_pimpl->kindModel) m_pimpl->kindModel->Stop();
    StopSimCxpCommandBlock(*this);
    m_pimpl->channels.clear();
    SimPinnedMemory::Forget(this);
    SimCxpLinksForget(*this);
}

uint32_t WD_Device_Software::WDC_ReadAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer) {
    RegisterBlock& block = m_pimpl->Block(bar);
    if (!block.Contains(offset, bytes)) return WD_SIM_OUT_OF_MEMORY;
    if (buffer == nullptr && bytes != 0) return WD_NULL_ARGUMENT;
    block.Read(offset, bytes, static_cast<uint8_t*>(buffer));
    return WD_STATUS_SUCCESS;
}

uint32_t WD_Device_Software::WDC_WriteAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer) {
    RegisterBlock& block = m_pimpl->Block(bar);
    if (!block.Contains(offset, bytes)) return WD_SIM_OUT_OF_MEMORY;
    if (buffer == nullptr && bytes != 0) return WD_NULL_ARGUMENT;
    block.Write(offset, bytes, static_cast<const uint8_t*>(buffer));
    for (auto& channel : m_pimpl->channels) channel->WriteAddrBlock(bar, offset, bytes, buffer);
    return WD_STATUS_SUCCESS;
}

uint32_t WD_Device_Software::WDC_IntEnable(WD_TRANSFER*, uint32_t, uint32_t, INT_HANDLER handler, void* data, int) {
    // The channels exist with the board; enabling again only replaces the handler.
    m_pimpl->line.Enable(handler, data);
    return WD_STATUS_SUCCESS;
}

uint32_t WD_Device_Software::WDC_IntDisable() {
    m_pimpl->line.Disable();  // the channels keep producing frames, unsignalled
    return WD_STATUS_SUCCESS;
}

bool WD_Device_Software::WDC_IntIsEnabled() const { return m_pimpl->line.IsEnabled(); }

uint32_t WD_Device_Software::WDC_CardCleanupSetup(WD_TRANSFER*, uint32_t, int) { return WD_STATUS_SUCCESS; }

void WD_Device_Software::SetDma(WD_DMA* dma) { m_pimpl->dma = dma; }

WD_DMA* WD_Device_Software::Dma() const { return m_pimpl->dma; }

bool WD_Device_Software::AttachRegisterModel(uint32_t bar, uint64_t offset, uint64_t length,
                                             std::shared_ptr<SimRegisterModel> model) {
    return m_pimpl->Block(bar).Attach(offset, length, std::move(model));
}

uint32_t WD_Device_Software::ProductId() const { return m_pimpl->productId; }

const std::shared_ptr<SimBoardModel>& WD_Device_Software::KindModel() const { return m_pimpl->kindModel; }

void WD_Device_Software::SetKindModel(std::shared_ptr<SimBoardModel> model) { m_pimpl->kindModel = std::move(model); }

uint64_t WD_Device_Software::BlockSize(uint32_t bar) const { return m_pimpl->Block(bar).memory.size(); }

size_t WD_Device_Software::ChannelCount() const { return m_pimpl->channels.size(); }

WD_SofwareStreamChannel* WD_Device_Software::Channel(size_t position) const {
    return position < m_pimpl->channels.size() ? m_pimpl->channels[position].get() : nullptr;
}
