#pragma once

// The board's default MAC address: a locally administered unicast address
// (first byte 0x02). A board's links take it plus the link index.

#include <cstdint>

constexpr uint64_t VN_DEFAULT_MAC_ADDRESS = 0x02564E000000;
