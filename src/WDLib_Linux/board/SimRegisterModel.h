#pragma once
// A register model of the simulated board: gives an address range of a BAR
// read and write side effects. Attach one with
// WD_Device_Software::AttachRegisterModel(bar, offset, length, model); the
// board then routes every access that overlaps the range through the model,
// clipped to the range, and keeps plain memory everywhere else.

#include <cstdint>
#include <cstring>

// Channel threads change registers while other threads read and write the
// same memory, so every copy in or out of a board's register memory is made of
// atomic accesses: whole words where the access is word aligned, bytes elsewhere.
inline void SimCopyAtomically(uint8_t* to, const uint8_t* from, uint64_t bytes) {
    const bool aligned = reinterpret_cast<uintptr_t>(to) % 4 == 0 && reinterpret_cast<uintptr_t>(from) % 4 == 0;
    uint64_t i = 0;
    if (aligned) {
        for (; i + 4 <= bytes; i += 4)
            __atomic_store_n(reinterpret_cast<uint32_t*>(to + i),
                             __atomic_load_n(reinterpret_cast<const uint32_t*>(from + i), __ATOMIC_RELAXED),
                             __ATOMIC_RELAXED);
    }
    for (; i < bytes; ++i) __atomic_store_n(to + i, __atomic_load_n(from + i, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}

class SimRegisterModel {
public:
    virtual ~SimRegisterModel() = default;

    // A read of `bytes` at `offset` (relative to the range start). `window` is
    // the range's memory on the board; the model writes what the reader gets
    // into `out`. By default the reader gets the memory.
    virtual void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
        SimCopyAtomically(out, window + offset, bytes);
    }

    // A write of `bytes` from `data` at `offset` (relative to the range start).
    // By default the bytes land in the memory.
    virtual void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
        SimCopyAtomically(window + offset, data, bytes);
    }
};
