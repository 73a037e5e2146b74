#pragma once
// A register model of the simulated board: gives an address range of a BAR
// read and write side effects. Attach one with
// WD_Device_Software::AttachRegisterModel(bar, offset, length, model); the
// board then routes every access that overlaps the range through the model,
// clipped to the range, and keeps plain memory everywhere else.

#include <cstdint>
#include <cstring>

class SimRegisterModel {
public:
    virtual ~SimRegisterModel() = default;

    // A read of `bytes` at `offset` (relative to the range start). `window` is
    // the range's memory on the board; the model writes what the reader gets
    // into `out`. By default the reader gets the memory.
    virtual void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
        std::memcpy(out, window + offset, bytes);
    }

    // A write of `bytes` from `data` at `offset` (relative to the range start).
    // By default the bytes land in the memory.
    virtual void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
        std::memcpy(window + offset, data, bytes);
    }
};
