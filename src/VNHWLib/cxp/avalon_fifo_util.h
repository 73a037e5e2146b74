#pragma once

// Packets through the Avalon FIFO memory cores of the command channels. A
// packet is a run of 32-bit words; the core's other-info sideband marks its
// first word (start of packet), its last word (end of packet, with the number
// of unused bytes of that word) and carries the packet type and an error byte.

#include <cstdint>

#include "VN_HW_DEVICE_REG_SPACE.h"

// One packet in memory. `data` is an area owned by the caller.
struct __attribute__((packed)) AVALON_FIFO_PKT {
    uint8_t type;     // CoaXPress packet type, 0 to 9
    uint8_t error;    // error bits of the sideband
    uint32_t length;  // bytes of data
    uint8_t* data;
};

// Register offsets of one FIFO core, from its base, in the space's BAR.
constexpr uint32_t AVALON_FIFO_DATA_REG = 0;
constexpr uint32_t AVALON_FIFO_OTHER_INFO_REG = 4;
constexpr uint32_t AVALON_FIFO_LEVEL_REG = 8;
constexpr uint32_t AVALON_FIFO_STATUS_REG = 12;
constexpr uint32_t AVALON_FIFO_EVENT_REG = 16;
constexpr uint32_t AVALON_FIFO_IENABLE_REG = 20;
constexpr uint32_t AVALON_FIFO_DEPTH_REG = 24;
constexpr uint32_t AVALON_FIFO_CAPABILITIES_REG = 40;
constexpr uint32_t AVALON_FIFO_HEARTBEAT_THROTTLING_REG = 48;

constexpr uint32_t AVALON_FIFO_STATUS_FULL_MSK = 1u << 0;
constexpr uint32_t AVALON_FIFO_STATUS_EMPTY_MSK = 1u << 1;
constexpr uint32_t AVALON_FIFO_EVENT_ALL = 63;

// The other-info sideband word.
constexpr uint32_t AVALON_FIFO_OTHER_SOP_MSK = 1u << 0;
constexpr uint32_t AVALON_FIFO_OTHER_EOP_MSK = 1u << 1;
constexpr uint32_t AVALON_FIFO_OTHER_EMPTY_OFST = 2;
constexpr uint32_t AVALON_FIFO_OTHER_EMPTY_READ_MSK = 3u << AVALON_FIFO_OTHER_EMPTY_OFST;
constexpr uint32_t AVALON_FIFO_OTHER_TYPE_OFST = 8;
constexpr uint32_t AVALON_FIFO_OTHER_ERROR_OFST = 16;

// Results of the FIFO functions (0 is success).
constexpr int AVALON_FIFO_EVENT_CLEAR_ERROR = -1;
constexpr int AVALON_FIFO_IENABLE_WRITE_ERROR = -2;
constexpr int AVALON_FIFO_FULL = -4;
constexpr int AVALON_FIFO_EMPTY = -5;
constexpr int AVALON_FIFO_NO_PACKET = -6;
constexpr int AVALON_FIFO_LENGTH_EXCEEDED = -7;
constexpr int AVALON_FIFO_BAD_INPUT = -8;

// Reaches the FIFO registers of a register space that does not go through a
// board (see VN_HW_DEVICE_REG_SPACE::fifoPort).
class AvalonFifoRegisterPort {
public:
    virtual ~AvalonFifoRegisterPort() = default;
    virtual uint32_t Read32(uint32_t address) = 0;
    virtual void Write32(uint32_t address, uint32_t value) = 0;
};

uint32_t avalon_fifo_read_status(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask);
uint32_t avalon_fifo_read_ienable(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask);
uint32_t avalon_fifo_read_event(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask);
uint32_t avalon_fifo_read_level(VN_HW_DEVICE_REG_SPACE* space, uint32_t base);
uint32_t avalon_fifo_read_depth(VN_HW_DEVICE_REG_SPACE* space, uint32_t base);
int avalon_fifo_clear_event(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask);
int avalon_fifo_write_ienable(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t value);
// Clears all events, then writes the interrupt enable.
int avalon_fifo_init(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t ienable);
int avalon_fifo_uninit(VN_HW_DEVICE_REG_SPACE* space, uint32_t base);

// One word at a time: AVALON_FIFO_FULL / AVALON_FIFO_EMPTY instead of the
// access when the status register says so.
int avalon_fifo_write_fifo(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t word);
int avalon_fifo_read_fifo(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t* word);
// *word = 0; 0 when the FIFO is empty, else pops one word and returns the
// fill level seen before.
uint32_t avalon_read_fifo(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t* word);
int avalon_fifo_write_other_info(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t value);
uint32_t avalon_fifo_read_other_info(VN_HW_DEVICE_REG_SPACE* space, uint32_t base);

// Writes the packet into the transmit FIFO at `base`: all of it, or nothing
// and AVALON_FIFO_FULL when the FIFO lacks room (AVALON_FIFO_BAD_INPUT for a
// packet with data but no data area). A dump level of 1, 3, 4, 6, 7 or 8
// logs the packet at that priority.
int avalon_fifo_write_packet(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, AVALON_FIFO_PKT* packet, uint32_t dumpLevel);

// Reads one packet from the receive FIFO at `base` into packet->data, which
// holds `capacity` bytes, and fills type, error and length. Words in front
// of a start of packet are dropped. AVALON_FIFO_EMPTY, AVALON_FIFO_NO_PACKET
// (no start, or no end within the fill level), AVALON_FIFO_LENGTH_EXCEEDED
// (a packet of `capacity` bytes or more; the words read are consumed) or
// AVALON_FIFO_BAD_INPUT (no data area). A dump level as above logs the
// packet: verbosity 1 the header line, 2 also hex, 3 also text.
int avalon_fifo_read_packet(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, AVALON_FIFO_PKT* packet, uint32_t capacity,
                            uint32_t dumpLevel, uint32_t verbosity);
