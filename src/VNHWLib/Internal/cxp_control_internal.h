#pragma once

// Pieces shared by the source files of the CoaXPress packet layer.

#include <cstdint>

#include "VN_HW_DEVICE_REG_SPACE.h"
#include "cxp_control_packet.h"

// What a received packet may fill: the largest event (its header, 2048 data
// bytes and the CRC word) and one word more, since a read refuses a packet that
// reaches its capacity.
constexpr uint32_t CXP_RX_PACKET_AREA_SIZE =
    CXP_EVENT_DATA_OFFSET + CXP_EVENT_MAX_DATA + CXP_CRC_WORD_SIZE + CXP_TAG_WORD_SIZE;
static_assert(CXP_RX_PACKET_AREA_SIZE > CXP_PACKET_AREA_SIZE, "every packet the grabber sends is received");

// A receive area with four bytes in front of the packet data, so that an
// untagged acknowledge can be handed on in the tagged layout (the four bytes
// stand where the tag would be and hold no tag).
struct alignas(4) CxpRxPacketArea {
    uint8_t tagSlot[CXP_TAG_WORD_SIZE];
    uint8_t data[CXP_RX_PACKET_AREA_SIZE];
};

inline bool CxpValidChannel(int channel) { return channel >= 0 && channel < int(VN_HW_CXP_CHANNELS); }

// The name the address-naming hook gives, or "?".
const char* CxpAddressName(uint32_t address);

// Senders of cxp_control_tx_handler, one per packet kind.
void CxpSendControlCommand(VN_HW_DEVICE_REG_SPACE* space, int channel, uint8_t packetType, CMD_CODES command,
                           const uint8_t* data, uint32_t address, uint32_t size, uint8_t tag);
void CxpSendHeartbeat(VN_HW_DEVICE_REG_SPACE* space, int channel);
void CxpSendEvent(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* data, uint32_t size, uint8_t tag);
