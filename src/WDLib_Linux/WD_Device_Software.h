#pragma once
// The simulated board behind the simulator's driver table: BAR 0 and the other
// BARs (which share one block) are blocks of memory (kBlockSize bytes, or
// kLargeBlockSize for the BAR 0 of a board kind that needs it), register
// models can give address ranges side effects, and simulated DMA channels produce frames
// on threads of their own once interrupts are enabled and a channel's
// dispatcher is told to fetch. The product id of the record that opens the
// board picks its kind (SimBoardKinds.h). The driver device handle of a
// simulated board is the address of its WD_Device_Software.

#include "WD_Types.h"

#include <cstdint>
#include <memory>

class SimBoardModel;
class SimRegisterModel;
class WD_DeviceOwner;
class WD_SofwareStreamChannel;

class WD_Device_Software {
public:
    static constexpr uint64_t kBlockSize = 0x800000;
    static constexpr uint64_t kLargeBlockSize = 0x1000000;
    // Capacity every dispatcher's hardware queue reports (bits 31-16 of its
    // queue register at dispatcher base + 0x0C).
    static constexpr uint32_t kDispatcherQueueDepth = 128;
    static constexpr uint64_t kDispatcherQueueRegister = 0x0C;
    // Frame counter of channel k in BAR 0: kFrameCounterBase + k * kFrameCounterStride.
    static constexpr uint64_t kFrameCounterBase = 0x402014;
    static constexpr uint64_t kFrameCounterStride = 0x1000;

    WD_Device_Software(WD_PCI_CARD_INFO* cardInfo, WD_DeviceOwner* owner);
    ~WD_Device_Software();
    WD_Device_Software(const WD_Device_Software&) = delete;
    WD_Device_Software& operator=(const WD_Device_Software&) = delete;

    uint32_t WDC_ReadAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer);
    uint32_t WDC_WriteAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer);
    uint32_t WDC_IntEnable(WD_TRANSFER* transfers, uint32_t count, uint32_t options, INT_HANDLER handler, void* data,
                           int useKernelPlugin);
    uint32_t WDC_IntDisable();
    bool WDC_IntIsEnabled() const;
    uint32_t WDC_CardCleanupSetup(WD_TRANSFER* transfers, uint32_t count, int force);

    // The record last pinned through this board.
    void SetDma(WD_DMA* dma);
    WD_DMA* Dma() const;

    // Routes accesses to [offset, offset + length) of the bar's block through
    // the model. BARs 1 to 5 share one block, so a model attached through any
    // of them serves all five. Ranges must lie inside the block and must not
    // overlap an attached one; false otherwise.
    bool AttachRegisterModel(uint32_t bar, uint64_t offset, uint64_t length, std::shared_ptr<SimRegisterModel> model);

    // Bytes of the block behind `bar`.
    uint64_t BlockSize(uint32_t bar) const;
    // The product id the opening record named (0 when it named none).
    uint32_t ProductId() const;
    // The model of the board kind's link block; null for a kind without one.
    // The board stops it before anything else when it goes.
    const std::shared_ptr<SimBoardModel>& KindModel() const;
    void SetKindModel(std::shared_ptr<SimBoardModel> model);

    // The board's DMA engine leaves each frame's metadata (sequence number,
    // time stamp, image id) in a meta queue per channel, and its DMA
    // capability word says so (meta and image id bits). Called while the
    // board is built, before its channels run.
    void AnnounceFrameMetadata();

    WD_PCI_CARD_INFO* CardInfo() const { return m_cardInfo; }
    size_t ChannelCount() const;
    WD_SofwareStreamChannel* Channel(size_t position) const;

private:
    struct WD_Device_Software_Pimpl;
    std::unique_ptr<WD_Device_Software_Pimpl> m_pimpl;
    WD_PCI_CARD_INFO* m_cardInfo;
};
