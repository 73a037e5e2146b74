#pragma once

// The simulated camera's address space (32-bit byte addresses; values
// big-endian as CoaXPress stores them) and the camera-simulator board's
// registers (BAR 0, 32-bit, host order).
//
//   0x00000000-0x00005FFF  CoaXPress bootstrap area
//   0x00006000-0x1FEFD7A7  user area (the camera description's registers)
//   0x1FEFD7A8-0x1FFFFFFF  the simulator's own registers, the XML location
//                          text and the XML file

#include <cstdint>

namespace Tessaro {

// Bootstrap registers the library gives behaviour to.
constexpr uint32_t XML_URL_ADDRESS_REG = 0x0018;
constexpr uint32_t XML_MANIFEST_SELECTOR_REG = 0x000C;
constexpr uint32_t DEVICE_LINKRESET_REG = 0x4000;
constexpr uint32_t DEVICE_LINKID_REG = 0x4004;
constexpr uint32_t MASTER_HOST_LINKID_REG = 0x4008;
constexpr uint32_t STREAM_PACKET_SIZE_MAX_REG = 0x4010;
constexpr uint32_t DEVICE_LINKCONFIG_REG = 0x4014;
constexpr uint32_t DEVICE_LINKCONFIG_DFLT_REG = 0x4018;
constexpr uint32_t TEST_MODE_REG = 0x401C;
constexpr uint32_t TEST_ERROR_COUNT_SELECTOR_REG = 0x4020;
constexpr uint32_t TEST_ERROR_COUNT_REG = 0x4024;
constexpr uint32_t TEST_PACKET_COUNT_TX_REG = 0x4028;
constexpr uint32_t TEST_PACKET_COUNT_TX_LOW_REG = 0x402C;
constexpr uint32_t TEST_PACKET_COUNT_RX_REG = 0x4030;
constexpr uint32_t TEST_PACKET_COUNT_RX_LOW_REG = 0x4034;
constexpr uint32_t ELECTRICAL_COMPLIANCE_TEST_REG = 0x4038;
constexpr uint32_t FEATURE_CONTROL_REG = 0x4040;
constexpr uint32_t VERSION_USED_REG = 0x4048;

// Regions.
constexpr uint32_t BOOTSTRAP_AREA_END = 0x6000;
constexpr uint32_t MAX_USER_AVAILABLE_ADDRESS = 0x1FEFD7A7;
constexpr uint32_t DEVICE_MOVING_FRAMES = 0x1FEFD7A8;
constexpr uint32_t LAST_ADDRESS = 0x1FFFFFFF;

// The simulator's registers with behaviour in the library.
constexpr uint32_t XML_FILE_ADDR = 0x1FF00000;
constexpr uint32_t TESSARO_XML_LOCATION_ADDR = 0x1FEFFC00;
constexpr uint32_t VOD_ADDRESS = 0x1FEFDB98;
constexpr uint32_t PREEMPHASIS_ADDRESS = 0x1FEFDB94;
constexpr uint32_t LINKDISCOVERY_ADDRESS = 0x1FEFDB90;
constexpr uint32_t DEVICE_TEMPERATURE_ADDRESS = 0x1FEFD85C;
constexpr uint32_t HEARTBEAT_PERIOD_ADDRESS = 0x1FEFD7EC;
constexpr uint32_t TESSAROXML_MACOM_CHIP_SELECT_ADDRESS = 0x1FEFD7DC;
constexpr uint32_t TESSAROXML_MACOM_REG_ADDRESS = 0x1FEFD7D8;
constexpr uint32_t TESSAROXML_MACOM_VALUE_ADDRESS = 0x1FEFD7D4;
constexpr uint32_t DEVICE_USERID_ADDRESS = 0x1FEFD7B0;

// Board registers (BAR 0).
constexpr uint32_t IO_OUTPUT_ENABLE_REG = 0x000;
constexpr uint32_t IO_OUTPUT_ENABLE_LOW_REG = 0x004;
constexpr uint32_t IO_OUTPUT_ENABLE_HIGH_REG = 0x008;
constexpr uint32_t IO_LINE_SOURCE_BASE = 0x100;
constexpr uint32_t USER_REGISTER_ADDRESS_PORT = 0x2000;
constexpr uint32_t USER_REGISTER_DATA_PORT = 0x2004;
constexpr uint32_t BOOTSTRAP_MIRROR_OFFSET = 0x100000;
constexpr uint32_t SIMULATOR_CONTROL_ADDR = 0x180000;
constexpr uint32_t SIMULATOR_CSR_STATUS_ADDR = 0x180004;
constexpr uint32_t SIMULATOR_CHANGED_ADDR = 0x180008;
constexpr uint32_t SIMULATOR_STREAM_PACKET_SIZE_ADDR = 0x18000C;
constexpr uint32_t SIMULATOR_LINK_DRIVER_ADDR = 0x180010;
constexpr uint32_t SIMULATOR_CSR_CAPABILITIES_ADDR = 0x180014;
constexpr uint32_t SIMULATOR_CONTROL_CRC_INJECTION_ADDR = 0x180018;
constexpr uint32_t SIMULATOR_TEST_ERROR_COUNT_ADDR = 0x18001C;
constexpr uint32_t SIMULATOR_TEST_PACKETS_TX_LOW_ADDR = 0x180020;
constexpr uint32_t SIMULATOR_TEST_PACKETS_TX_HIGH_ADDR = 0x180024;
constexpr uint32_t SIMULATOR_TEST_PACKETS_RX_LOW_ADDR = 0x180028;
constexpr uint32_t SIMULATOR_TEST_PACKETS_RX_HIGH_ADDR = 0x18002C;
constexpr uint32_t STREAM_STATE_ADDR = 0x200004;
constexpr uint32_t STREAM_FRAME_COUNTER_ADDR = 0x200014;
constexpr uint32_t IMAGE_HEADER_READ_ADDR = 0x200020;
constexpr uint32_t IMAGE_HEADER_INJECTION_ADDR = 0x200060;
constexpr uint32_t VIDEO_CRC_INJECTION_ADDR = 0x200080;
constexpr uint32_t IMAGE_HEADER_COUNT_ADDR = 0x200084;
constexpr uint32_t SEQUENCER_CAPABILITIES_ADDR = 0x200094;
constexpr uint32_t LED_REGISTER_ADDR = 0x300008;

// Fields of SIMULATOR_CONTROL_ADDR.
constexpr uint32_t CONTROL_RESET_DONE = 1u << 0;
constexpr uint32_t CONTROL_KEPT_MASK = 0x0000FF0F;  // bits 0-3 and 8-15
constexpr uint32_t CONTROL_SPEED_CLASS_SHIFT = 4;
constexpr uint32_t CONTROL_TEST_MODE = 1u << 8;
constexpr uint32_t CONTROL_BIT_RATE_SHIFT = 16;
constexpr uint32_t CONTROL_CONNECTIONS_SHIFT = 24;
// Speed class of the bit-rate codes 0x50 and 0x58, and of every other code.
constexpr uint32_t SPEED_CLASS_HIGH = 0x9;
constexpr uint32_t SPEED_CLASS_LOW = 0x4;

// Bits of the CSR capabilities word.
constexpr uint32_t CSR_USER_REGISTERS = 1u << 0;
constexpr uint32_t CSR_SOFTWARE_BOOTSTRAP = 1u << 1;
// The CSR status bit of an established high-speed link.
constexpr uint32_t CSR_STATUS_HIGH_SPEED_LINK = 1u << 8;
// Bit 2 of STREAM_STATE_ADDR: the stream is active.
constexpr uint32_t STREAM_ACTIVE = 1u << 2;

// Board capability bits (the hardware layer's system capabilities).
constexpr uint64_t CAPABILITY_NEW_SEQUENCER = uint64_t{1} << 14;
constexpr uint64_t CAPABILITY_SOFTWARE_COMMAND_CONTROLLER = uint64_t{1} << 17;

// A register that a board without the function answers.
constexpr uint32_t INVALID_REGISTER_1 = 0xDEADFACE;
constexpr uint32_t INVALID_REGISTER_2 = 0xDEADBEEF;

// Whether address + length stays at or below the space's last address, as
// the simulator calls require; the sum does not wrap, so a huge length is
// refused too.
inline bool InRange(uint32_t address, uint32_t length) { return uint64_t{address} + length <= LAST_ADDRESS; }

inline uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }

}  // namespace Tessaro
