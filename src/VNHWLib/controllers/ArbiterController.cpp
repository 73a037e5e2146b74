/*
 * Drives an arbiter block in one of two layouts: a separate base for each channel, or one shared
 * base with a select register that picks the channel. Construction collects bases and offsets from
 * the descriptor, and each channel operation asks Address where its register lies before it
 * accesses it. With a shared base, Address itself writes the select register, so it must directly
 * precede the access, and calls for different channels must not interleave.
 */
#include "ArbiterController.h"

#include "DescriptorMember.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

ArbiterController::ArbiterController(VNHW_HANDLE_STRUCT& record, bool singleBase, bool perChannel,
                                     const Json::Value& section)
    : AbstractHWController(record, section), m_perChannel(perChannel) {
    if (singleBase) {
        // The block stays at the default base; the descriptor's base is kept
        // beside it.
        uint64_t base = 0;
        if (DescriptorMember::ParseValue(DescriptorMember::Member(section, "base"), &base)) m_bases.push_back(base);
        ReadOffsets(section, true);
    }
    // If both flags are set, a 'bases' array replaces the bases gathered above.
    if (perChannel) {
        ReadChannelBases(section);
        ReadOffsets(section, false);
    }
}

void ArbiterController::ReadOffsets(const Json::Value& section, bool withSelect) {
    // Each field is passed in as its own fallback value.
    m_maskOffset = DescriptorMember::Value32(section, "Mask", m_maskOffset);
    if (withSelect) m_selectOffset = DescriptorMember::Value32(section, "Select", m_selectOffset);
    m_linkOrderOffset = DescriptorMember::Value32(section, "LinkOrder", m_linkOrderOffset);
    m_resetOffset = DescriptorMember::Value32(section, "ResetAddr", m_resetOffset);
}

void ArbiterController::ReadChannelBases(const Json::Value& section) {
    const Json::Value& bases = DescriptorMember::Member(section, "bases");
    if (!bases.isArray()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'bases' not found or is not an array");
        return;
    }
    // Cleared only once the array is known to exist; otherwise the list stays as it was.
    m_bases.clear();
    for (const Json::Value& entry : bases) {
        if (!entry.isString()) {
            VNLOG(Poco::Message::PRIO_ERROR, "an entry in 'host_ip_bases' is not string");
            // The position in the list is the channel number, so skipping an entry would shift the
            // later ones. For "0x100", 5, "0x300" only channel 0 is kept, and Address refuses
            // channel 1.
            break;
        }
        const uint64_t base = HexString2Uint64(entry.asString());
        VNLOG(Poco::Message::PRIO_INFORMATION, "Found Arbiter base of hw device 0x%X: 0x%X", m_record.handle,
              static_cast<uint32_t>(base));
        m_bases.push_back(base);
    }
}

// Does not ask for a valid placement as the base class does: registers are reached through
// m_bases, not through bar and base address.
VNHWSTATUS ArbiterController::Init() {
    m_status = HW_OK;
    return m_status;
}

VNHWSTATUS ArbiterController::Write(uint64_t address, uint32_t value) {
    uint32_t word = value;
    const VNHWSTATUS status = VNHW_RegisterWriteEx(VNHWHANDLE(m_record.handle), address, &word, 1);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", status);
    return status;
}

// With bases 0x1000 and 0x2000, channel 1 and offset 0x8 give 0x2008. On failure `address` is left
// unwritten.
VNHWSTATUS ArbiterController::Address(uint32_t channel, uint32_t offset, uint64_t* address) {
    if (m_perChannel) {
        if (channel >= m_bases.size()) {
            VNLOG(Poco::Message::PRIO_ERROR, "channel %u exceeds number of configured channels %zu", channel,
                  m_bases.size());
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_CHANNEL (0x%X)", HW_WRONG_CHANNEL);
            return HW_WRONG_CHANNEL;
        }
        *address = m_bases[channel] + offset;
        return HW_OK;
    }
    // The shared layout needs at least one base. The returned address is the same for every
    // channel; only this write tells them apart.
    const VNHWSTATUS status = Write(m_bases[0] + m_selectOffset, channel);
    if (status != HW_OK) return status;
    *address = m_bases[0] + offset;
    return HW_OK;
}

VNHWSTATUS ArbiterController::ResetChannel(uint32_t channel, bool reset) {
    uint64_t address = 0;
    const VNHWSTATUS status = Address(channel, m_resetOffset, &address);
    // Writes the level once and does not undo it, so a reset pulse takes two calls, true and then
    // false.
    return status == HW_OK ? Write(address, reset ? 1 : 0) : status;
}

VNHWSTATUS ArbiterController::GetChannelMask(uint32_t channel, uint32_t* mask) {
    uint64_t address = 0;
    // In the shared layout even this read changes the board's select register.
    VNHWSTATUS status = Address(channel, m_maskOffset, &address);
    if (status != HW_OK) return status;
    status = VNHW_RegisterReadEx(VNHWHANDLE(m_record.handle), address, mask, 1);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", status);
    return status;
}

VNHWSTATUS ArbiterController::SetChannelMask(uint32_t channel, uint32_t mask) {
    uint64_t address = 0;
    const VNHWSTATUS status = Address(channel, m_maskOffset, &address);
    // Replaces the whole word; to change single bits, start from GetChannelMask.
    return status == HW_OK ? Write(address, mask) : status;
}

VNHWSTATUS ArbiterController::SetLinkOrder(uint32_t channel, uint32_t order) {
    uint64_t address = 0;
    const VNHWSTATUS status = Address(channel, m_linkOrderOffset, &address);
    return status == HW_OK ? Write(address, order) : status;
}
