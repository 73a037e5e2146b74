#pragma once
// What the driver entry points need to know of the device record that opened a
// board. The hardware layer's device record implements it; tests use fakes.
// Every operation has a neutral default so that an owner implements only what
// it has.

#include <cstddef>
#include <cstdint>

class WD_DeviceOwner {
public:
    virtual ~WD_DeviceOwner() = default;

    // True when the device node is to be opened without the exclusive lock.
    virtual bool WD_NoExclusiveLock() const { return false; }

    // The product id of the board being opened; the simulator builds the
    // board kind it names. 0 when unknown.
    virtual uint32_t WD_ProductId() const { return 0; }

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
};
