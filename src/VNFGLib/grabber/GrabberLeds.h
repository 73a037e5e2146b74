#pragma once

// The link LEDs of a grabber board: two 32-bit registers of BAR 0, one byte
// per link (links 0 to 3 in the first, 4 to 7 in the second, link i in byte
// i mod 4); in a link's byte bits 0 to 3 hold the behaviour and bits 4 to 7
// the colour.

#include <cstdint>

#include "VNFGLibExport.h"

constexpr uint32_t kLedRegistersBase = 0x300000;
constexpr uint32_t kLedLowerLinksOffset = 8;   // links 0 to 3
constexpr uint32_t kLedUpperLinksOffset = 12;  // links 4 to 7
constexpr uint32_t kLedLinks = 8;

enum _led_beh : uint32_t {
    LED_BEH_STEADY = 0,
    LED_BEH_FAST_FLASH = 1,
    LED_BEH_SLOW_FLASH = 2,
    LED_BEH_SLOW_PULSE = 3,
    LED_BEH_UNDEFINED = 127,
};

enum _led_col : uint32_t {
    LED_COL_OFF = 0,
    LED_COL_GREEN = 1,
    LED_COL_RED = 2,
    LED_COL_ORANGE = 3,
    LED_COL_ALT_GREEN_RED = 4,
    LED_COL_ALT_GREEN_ORANGE = 5,
    LED_COL_ALT_RED_ORANGE = 6,
    LED_COL_ALT_GREEN_RED_ORANGE = 7,
    LED_COL_UNDEFINED = 127,
};

VNFG_API const char* LED_BEH_NAME(_led_beh behaviour);
VNFG_API const char* LED_COL_NAME(_led_col colour);

// The LED register of links 0 to 3 (upper 0) or 4 to 7; 0 when unreadable.
VNFG_API uint32_t read_led_value(unsigned int grabberIndex, int upper);
// Gives every link of the mask (bits 0 to 7; higher bits ignored) the
// behaviour and colour, then writes both registers; a mask of 0 writes
// nothing. Register failures are not reported.
VNFG_API void set_leds_value(unsigned int grabberIndex, unsigned int linkMask, _led_beh behaviour, _led_col colour);
