/*
 * Stores the camera's registers in a fixed bootstrap array and a sparse map of user blocks. Reads
 * and writes first check the whole range, then walk it in pieces that each stay within one storage
 * area. The BAR 0 mirror goes through the same two methods, so both views see the same bytes.
 */
#include "camerasimulator/SimCameraRegisterSpace.h"

#include <algorithm>
#include <cstring>

SimCameraRegisterSpace::SimCameraRegisterSpace() : m_bootstrap(kBootstrapAreaSize, 0) {}

bool SimCameraRegisterSpace::ReadBytes(uint64_t address, uint8_t* data, uint32_t size) const {
    if (!InSpace(address, size) || (size > 0 && data == nullptr)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t end = address + size;
    // Eight bytes at 0x5FFC are split into four from the bootstrap array and four from the block
    // at 0x6000. The bootstrap area ends on a block boundary, so no block overlaps it.
    for (uint64_t at = address; at < end;) {
        uint8_t* out = data + (at - address);
        if (at < kBootstrapAreaSize) {
            const uint64_t part = std::min(end, kBootstrapAreaSize) - at;
            std::memcpy(out, m_bootstrap.data() + at, part);
            at += part;
            continue;
        }
        // Masking needs kBlockSize to be a power of two: 0x7234 gives block 0x7000.
        const uint64_t base = at & ~(kBlockSize - 1);
        const uint64_t part = std::min(end, base + kBlockSize) - at;
        const auto found = m_blocks.find(base);
        if (found == m_blocks.end())
            std::memset(out, 0, part);
        else
            std::memcpy(out, found->second->data() + (at - base), part);
        at += part;
    }
    return true;
}

bool SimCameraRegisterSpace::WriteBytes(uint64_t address, const uint8_t* data, uint32_t size) {
    if (!InSpace(address, size) || (size > 0 && data == nullptr)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t end = address + size;
    for (uint64_t at = address; at < end;) {
        const uint8_t* in = data + (at - address);
        if (at < kBootstrapAreaSize) {
            const uint64_t part = std::min(end, kBootstrapAreaSize) - at;
            std::memcpy(m_bootstrap.data() + at, in, part);
            at += part;
            continue;
        }
        const uint64_t base = at & ~(kBlockSize - 1);
        const uint64_t part = std::min(end, base + kBlockSize) - at;
        std::unique_ptr<Block>& block = m_blocks[base];
        // The braces zero the block, so bytes around this write still read as 0.
        if (!block) block.reset(new Block{});
        std::memcpy(block->data() + (at - base), in, part);
        at += part;
    }
    return true;
}

size_t SimCameraRegisterSpace::UserBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

void SimCameraRegisterSpace::Read(uint64_t offset, uint32_t bytes, const uint8_t*, uint8_t* out) {
    // The window argument stays unused because the bytes live in m_bootstrap.
    ReadBytes(offset, out, bytes);
}

void SimCameraRegisterSpace::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t*) {
    WriteBytes(offset, data, bytes);
}
