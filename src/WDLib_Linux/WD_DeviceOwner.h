#pragma once
// What the driver entry points need to know of the device record that opened a
// board. The hardware layer's device record implements it; tests use fakes.
// Every operation has a neutral default so that an owner implements only what
// it has.

#include <cstddef>
#include <cstdint>

// Placement of one DMA channel, as the simulator needs it.
struct WD_SimDmaChannel {
    uint32_t interruptNumber;  // bit of the channel in the pending-interrupt word
    uint32_t dispatcherBase;   // byte offset of the channel's dispatcher in BAR 2
};

// A frame buffer the simulator may fill.
struct WD_SimFrame {
    void* data;
    uint64_t bytes;
};

class WD_DeviceOwner {
public:
    virtual ~WD_DeviceOwner() = default;

    // True when the device node is to be opened without the exclusive lock.
    virtual bool WD_NoExclusiveLock() const { return false; }

    // BAR address-filter check of a register write (the device record's
    // IsBarRangeAccessFiltered). A refused write does not reach the board; a
    // write into a range with faked content is copied there instead, at most
    // fakedBytes bytes.
    struct WriteFilterResult {
        bool refused = false;
        void* fakedContent = nullptr;
        size_t fakedBytes = 0;
    };
    virtual WriteFilterResult WD_CheckWriteFilter(uint32_t bar, uint64_t offset, uint32_t bytes, void const* data) {
        (void)bar, (void)offset, (void)bytes, (void)data;
        return {};
    }

    // DMA channels of the device, in the order of its DMA-controller list.
    virtual size_t WD_SimDmaChannelCount() const { return 0; }
    virtual bool WD_SimDmaChannelAt(size_t position, WD_SimDmaChannel& channel) const {
        (void)position, (void)channel;
        return false;
    }

    // The stream of a channel is the device's DMA stream of the DMA channel that
    // the controller's interrupt number maps to. WD_SimStreamFrameCount gives
    // the number of buffers announced on it (0 when no stream is attached);
    // WD_SimStreamFrame the buffer whose id is bufferId. The simulator calls
    // both from the channel's thread while the channel runs.
    virtual size_t WD_SimStreamFrameCount(size_t position) const {
        (void)position;
        return 0;
    }
    virtual bool WD_SimStreamFrame(size_t position, uint16_t bufferId, WD_SimFrame& frame) const {
        (void)position, (void)bufferId, (void)frame;
        return false;
    }
};
