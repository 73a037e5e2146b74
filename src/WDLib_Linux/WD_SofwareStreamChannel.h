#pragma once
// One simulated DMA channel. Writing "start fetch" (0x110) to its dispatcher's
// control register starts a thread that produces frames: it fills the buffer
// of the current sequence number (when filling is on), writes the sequence
// register, counts the frame and raises the channel's interrupt; "stop fetch"
// (0x200) ends the thread. The channel's dispatcher also keeps count of the
// descriptors queued to it (SimDispatcherFetch): every frame takes one.

#include "WD_DeviceOwner.h"

#include <cstdint>
#include <memory>

class SimDispatcherFetch;
class SimInterruptLine;

class WD_SofwareStreamChannel {
public:
    // Dispatcher registers in BAR 2, relative to the dispatcher base.
    static constexpr uint32_t kDispatcherBar = 2;
    static constexpr uint64_t kControlRegister = 0x04;
    static constexpr uint64_t kSequenceRegister = 0x10;
    static constexpr uint64_t kFirstDescriptorHighRegister = 0x18;
    static constexpr uint32_t kResetDispatcher = 0x2;
    static constexpr uint32_t kStartFetch = 0x110;
    static constexpr uint32_t kStopFetch = 0x200;

    // position: the channel's place in the device's DMA-controller list.
    // sequenceRegister and frameCounter point into the board memory.
    WD_SofwareStreamChannel(SimInterruptLine& line, const WD_DeviceOwner* owner, size_t position,
                            const WD_SimDmaChannel& placement, uint32_t* sequenceRegister, uint32_t* frameCounter);
    ~WD_SofwareStreamChannel();
    WD_SofwareStreamChannel(const WD_SofwareStreamChannel&) = delete;
    WD_SofwareStreamChannel& operator=(const WD_SofwareStreamChannel&) = delete;

    // Reacts to a write of the dispatcher's control register; ignores others.
    uint32_t WriteAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer);

    void start_dma();
    void stop_dma();
    bool IsRunning() const;
    const WD_SimDmaChannel& Placement() const;
    // The descriptor fetch of the channel's dispatcher; the board attaches it
    // over the dispatcher's status word.
    const std::shared_ptr<SimDispatcherFetch>& Fetch() const;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> m_pimpl;
};
