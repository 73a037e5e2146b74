/*
 * Keeps the LED registers in a byte array under a mutex: board writes fill it, and both board
 * reads and the Register accessor answer from it. A map from board address to weak pointer lets
 * SimLedBlockOf find the block that AttachSimLedBlock installed, without keeping that block alive.
 */
#include "blocks/SimLedBlock.h"

#include <cstring>
#include <iterator>
#include <map>

#include "WD_Device_Software.h"

namespace {

std::mutex s_ledBlocksMutex;
std::map<const WD_Device_Software*, std::weak_ptr<SimLedBlock>> s_ledBlocks;

}  // namespace

uint32_t SimLedBlock::Register(bool upper) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    uint32_t value = 0;
    std::memcpy(&value, m_bytes + (upper ? 4 : 0), sizeof value);
    return value;
}

uint64_t SimLedBlock::Writes() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_writes;
}

void SimLedBlock::Read(uint64_t offset, uint32_t bytes, const uint8_t* /*window*/, uint8_t* out) {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::memcpy(out, m_bytes + offset, bytes);
}

void SimLedBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::memcpy(m_bytes + offset, data, bytes);
    // The window gets the same bytes, so the board's backing memory agrees with m_bytes although
    // Read does not consult it.
    std::memcpy(window + offset, data, bytes);
    ++m_writes;
}

std::shared_ptr<SimLedBlock> AttachSimLedBlock(WD_Device_Software& board) {
    auto block = std::make_shared<SimLedBlock>();
    if (!board.AttachRegisterModel(SimLedBlock::kBar, SimLedBlock::kOffset, SimLedBlock::kLength, block))
        return nullptr;
    std::lock_guard<std::mutex> guard(s_ledBlocksMutex);
    // Entries whose block is gone are dropped at each attach; erase returns the next iterator, so
    // the walk survives the removal.
    for (auto entry = s_ledBlocks.begin(); entry != s_ledBlocks.end();)
        entry = entry->second.expired() ? s_ledBlocks.erase(entry) : std::next(entry);
    s_ledBlocks[&board] = block;
    return block;
}

std::shared_ptr<SimLedBlock> SimLedBlockOf(const WD_Device_Software& board) {
    std::lock_guard<std::mutex> guard(s_ledBlocksMutex);
    const auto entry = s_ledBlocks.find(&board);
    return entry != s_ledBlocks.end() ? entry->second.lock() : nullptr;
}
