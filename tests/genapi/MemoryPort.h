/*
 * Lets node map tests run against a vector of bytes in place of a device. Nodes reach the bytes
 * through Read and Write, which check the range and count the transfer, while a test reaches the
 * same bytes through the public vector or the big-endian helpers, unchecked and uncounted. That
 * second way lets a test change a register without the node map noticing.
 */
#pragma once
// A port over plain memory, for tests: counts transfers, records the last
// write and can refuse access.

#include "GenApi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vn_test {

class MemoryPort : public GenApi::IPort {
public:
    explicit MemoryPort(std::size_t size = 0x10000) : memory(size, 0) {}

    GenApi::EAccessMode GetAccessMode() const override { return mode; }

    void Read(void* buffer, int64_t address, int64_t length) override {
        // Checking before counting keeps a refused transfer out of the counter.
        Check(address, length);
        ++reads;
        std::memcpy(buffer, memory.data() + address, static_cast<std::size_t>(length));
    }

    void Write(const void* buffer, int64_t address, int64_t length) override {
        Check(address, length);
        ++writes;
        lastWriteAddress = address;
        lastWriteLength = length;
        std::memcpy(memory.data() + address, buffer, static_cast<std::size_t>(length));
    }

    uint32_t Get32BE(std::size_t address) const {
        return (uint32_t{memory[address]} << 24) | (uint32_t{memory[address + 1]} << 16) |
               (uint32_t{memory[address + 2]} << 8) | uint32_t{memory[address + 3]};
    }

    void Set32BE(std::size_t address, uint32_t value) {
        memory[address] = static_cast<uint8_t>(value >> 24);
        memory[address + 1] = static_cast<uint8_t>(value >> 16);
        memory[address + 2] = static_cast<uint8_t>(value >> 8);
        memory[address + 3] = static_cast<uint8_t>(value);
    }

    std::vector<uint8_t> memory;
    // Only reported through GetAccessMode; Read and Write do not consult it.
    GenApi::EAccessMode mode = GenApi::RW;
    int reads = 0;
    int writes = 0;
    int64_t lastWriteAddress = -1;
    int64_t lastWriteLength = 0;

private:
    void Check(int64_t address, int64_t length) const {
        if (address < 0 || length < 0 || static_cast<std::size_t>(address + length) > memory.size())
            throw GenICam::GenericException("address outside the test memory", "MemoryPort", 0);
    }
};

}  // namespace vn_test
