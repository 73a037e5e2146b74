/*
 * Assembles a channel's 32-bit error-correction counter from four byte-wide registers. The
 * constructor takes base and BAR from the descriptor section, and each query picks an offset table
 * by counter type and reads it within the channel's block.
 */
#include "TranscieverReconfigControllerAltera.h"

#include "DescriptorMember.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace {

// Registers of one counter, read in this order: most significant byte first.
constexpr uint32_t kCorrectedOffsets[] = {0x37C, 0x378, 0x374, 0x370};
constexpr uint32_t kCorruptedOffsets[] = {0x38C, 0x388, 0x384, 0x380};

}  // namespace

TranscieverReconfigControllerAltera::TranscieverReconfigControllerAltera(VNHW_HANDLE_STRUCT& record,
                                                                         const Json::Value& section)
    : TranscieverReconfigController(record, section) {
    m_baseAddress = DescriptorMember::Value32(section, "base", kDefaultBase);
    m_bar = static_cast<uint32_t>(DescriptorMember::Int(section, "bar", kDefaultBar));
}

VNHWSTATUS TranscieverReconfigControllerAltera::GetFECCounterValue(uint64_t channel, FECCounterType type,
                                                                   uint32_t* value) {
    // An unknown type selects no table, so nothing is read and the counter stays 0.
    const uint32_t* offsets = type == Corrected ? kCorrectedOffsets : type == Corrupted ? kCorruptedOffsets : nullptr;
    uint32_t counter = 0;
    if (offsets != nullptr) {
        // With the default base, channel 2 starts at 0x62000. The channel number is not checked
        // against a limit here.
        const uint64_t block = m_baseAddress + channel * kChannelStride;
        for (int i = 0; i < 4; ++i) {
            // Cleared for each register, so a read that stores nothing contributes a zero byte.
            uint32_t word = 0;
            VNHW_RegisterRead_blockEx(VNHWHANDLE(m_record.handle), m_bar, block + offsets[i], &word, sizeof(word));
            // Bytes 0, 0, 1, 2 give 0x102, which is 258.
            counter = counter << 8 | word;
        }
    }
    if (value != nullptr) *value = counter;
    return HW_OK;
}
