#pragma once

// The link arbiter, which routes camera links to DMA channels. A board has
// either one arbiter block whose channel is chosen through its Select
// register (single-base mode), or one block per channel (per-channel mode,
// the descriptor's "bases"). All registers are 32-bit words in BAR 0.
//
//     "base"                          number or "0x..." text, single-base
//                                     mode only
//     "Mask" "Select" "LinkOrder" "ResetAddr"   register offsets, number or
//                                     "0x..." text
//     "bases"                         array of "0x..." texts, per channel

#include <json/json.h>

#include <cstdint>
#include <vector>

#include "AbstractHWController.h"

class ArbiterController : public AbstractHWController {
public:
    static constexpr uint64_t kDefaultBase = 0x400000;
    static constexpr uint32_t kDefaultMaskOffset = 0x3C;
    static constexpr uint32_t kDefaultSelectOffset = 0x40;
    static constexpr uint32_t kDefaultLinkOrderOffset = 0x4C;
    static constexpr uint32_t kDefaultResetOffset = 0x50;

    // singleBase, perChannel: the system capabilities "ArbiterConfigured" and
    // "ArbiterConfiguredPerChannel".
    ArbiterController(VNHW_HANDLE_STRUCT& record, bool singleBase, bool perChannel, const Json::Value& section);

    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // Holds (reset true) or releases the channel.
    VNHWSTATUS ResetChannel(uint32_t channel, bool reset);
    VNHWSTATUS GetChannelMask(uint32_t channel, uint32_t* mask);
    // The links whose data the channel takes.
    VNHWSTATUS SetChannelMask(uint32_t channel, uint32_t mask);
    VNHWSTATUS SetLinkOrder(uint32_t channel, uint32_t order);

    const std::vector<uint64_t>& Bases() const { return m_bases; }
    bool PerChannel() const { return m_perChannel; }

private:
    void ReadOffsets(const Json::Value& section, bool withSelect);
    void ReadChannelBases(const Json::Value& section);
    // The address of register `offset` of the channel's block; in
    // single-base mode this first selects the channel.
    VNHWSTATUS Address(uint32_t channel, uint32_t offset, uint64_t* address);
    VNHWSTATUS Write(uint64_t address, uint32_t value);

    std::vector<uint64_t> m_bases{kDefaultBase};
    bool m_perChannel;
    uint32_t m_maskOffset = kDefaultMaskOffset;
    uint32_t m_selectOffset = kDefaultSelectOffset;
    uint32_t m_linkOrderOffset = kDefaultLinkOrderOffset;
    uint32_t m_resetOffset = kDefaultResetOffset;
};
