#pragma once
// The register space of the camera that a simulated camera-simulator board plays: 32-bit byte
// addresses 0 to 0x1FFFFFFF, bytes as on the wire (CoaXPress registers big-endian).
//
// The bootstrap area (0 to 0x5FFF) is one block of memory that the board also shows in BAR 0 at
// kMirrorBase (attach the space there as the mirror's register model). The rest is the user area,
// kept in 4096-byte blocks: a block exists from the first write into it, zero-filled; reading a block
// never written gives zeros and allocates nothing.
//
// Safe to use from several threads: every access holds the space's lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "board/SimRegisterModel.h"

class SimCameraRegisterSpace : public SimRegisterModel {
public:
    static constexpr uint64_t kBootstrapAreaSize = 0x6000;
    static constexpr uint64_t kAddressLimit = 0x20000000;  // first address beyond the space
    static constexpr uint64_t kBlockSize = 0x1000;
    // Where BAR 0 shows the bootstrap area.
    static constexpr uint64_t kMirrorBase = 0x100000;

    SimCameraRegisterSpace();

    // False, and nothing is moved, when [address, address + size) leaves the space.
    bool ReadBytes(uint64_t address, uint8_t* data, uint32_t size) const;
    bool WriteBytes(uint64_t address, const uint8_t* data, uint32_t size);

    // How many user-area blocks exist.
    size_t UserBlocks() const;

    // The mirror window in BAR 0: offsets are bootstrap-area addresses.
    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    using Block = std::array<uint8_t, kBlockSize>;

    static bool InSpace(uint64_t address, uint32_t size) {
        return address <= kAddressLimit && size <= kAddressLimit - address;
    }

    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_bootstrap;
    std::map<uint64_t, std::unique_ptr<Block>> m_blocks;  // by block base address
};
