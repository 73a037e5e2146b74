/*
 * Stores the reset word a host writes and passes changes of its link bits on to the CoaXPress
 * core. Read lays the stored word and a constant feature word side by side and copies out the
 * requested bytes, so the window is not used.
 */
#include "blocks/SimLinkResetBlock.h"

#include "cxp/SimHostIPCore.h"
#include "WD_Device_Software.h"

#include <algorithm>
#include <cstring>

SimLinkResetBlock::SimLinkResetBlock(std::shared_ptr<SimHostIPCore> core) : m_core(std::move(core)) {}

void SimLinkResetBlock::Read(uint64_t offset, uint32_t bytes, const uint8_t* /*window*/, uint8_t* out) {
    uint32_t words[2];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        words[0] = m_reset;
    }
    words[1] = kFeatureTransceiverReset;
    // The inner minimum keeps the subtraction from wrapping; a read of 8 bytes at offset 4 yields
    // 4.
    const uint64_t length = std::min<uint64_t>(bytes, kLength - std::min(offset, kLength));
    std::memcpy(out, reinterpret_cast<const uint8_t*>(words) + offset, length);
}

void SimLinkResetBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* /*window*/) {
    if (offset > kResetRegister || offset + bytes <= kResetRegister) return;  // the feature word is read-only
    uint32_t value = 0;
    std::memcpy(&value, data, std::min<uint32_t>(bytes, sizeof value));
    std::lock_guard<std::mutex> lock(m_mutex);
    // The register is active low while the core takes a mask of held links: going from 0xFFFFFFFF
    // to 0xFFFFFFFB changes bit 2 and passes 0x04. Rewriting the same link bits leaves the core
    // alone.
    const uint32_t changed = (m_reset ^ value) & ((1u << kLinks) - 1);
    m_reset = value;
    if (changed != 0 && m_core) m_core->HoldLinksInReset(~value & ((1u << kLinks) - 1));
}

std::shared_ptr<SimLinkResetBlock> AttachSimLinkResetBlock(WD_Device_Software& board,
                                                           std::shared_ptr<SimHostIPCore> core) {
    auto block = std::make_shared<SimLinkResetBlock>(std::move(core));
    if (!board.AttachRegisterModel(SimLinkResetBlock::kBar, SimLinkResetBlock::kOffset, SimLinkResetBlock::kLength,
                                   block))
        return nullptr;
    return block;
}
