/*
 * Names LED enum values for logs and changes the link bytes of the two LED registers. Setting is a
 * read-modify-write: set_leds_value fetches both registers through read_led_value, swaps in the
 * new byte for each masked link and writes both back. Links outside the mask therefore get back
 * the bytes that were read.
 */
#include "grabber/GrabberLeds.h"

#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "streams/VNFG_regs_interface.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kLinksPerRegister = 4;
constexpr uint32_t kColourShift = 4;
constexpr uint32_t kLinkByteMask = 0xFF;

uint32_t LedOffsetOf(bool upper) { return upper ? kLedUpperLinksOffset : kLedLowerLinksOffset; }

}  // namespace

const char* LED_BEH_NAME(_led_beh behaviour) {
    switch (behaviour) {
    case LED_BEH_STEADY: return "LED_BEH_STEADY";
    case LED_BEH_FAST_FLASH: return "LED_BEH_FAST_FLASH";
    case LED_BEH_SLOW_FLASH: return "LED_BEH_SLOW_FLASH";
    case LED_BEH_SLOW_PULSE: return "LED_BEH_SLOW_PULSE";
    case LED_BEH_UNDEFINED: return "LED_BEH_UNDEFINED";
    }
    // Reached for a number outside the enum, such as 4, which a cast can still store in it.
    return "INVALID LED_BEH value";
}

const char* LED_COL_NAME(_led_col colour) {
    switch (colour) {
    case LED_COL_OFF: return "LED_COL_OFF";
    case LED_COL_GREEN: return "LED_COL_GREEN";
    case LED_COL_RED: return "LED_COL_RED";
    case LED_COL_ORANGE: return "LED_COL_ORANGE";
    case LED_COL_ALT_GREEN_RED: return "LED_COL_ALT_GREEN_RED";
    case LED_COL_ALT_GREEN_ORANGE: return "LED_COL_ALT_GREEN_ORANGE";
    case LED_COL_ALT_RED_ORANGE: return "LED_COL_ALT_RED_ORANGE";
    case LED_COL_ALT_GREEN_RED_ORANGE: return "LED_COL_ALT_GREEN_RED_ORANGE";
    case LED_COL_UNDEFINED: return "LED_COL_UNDEFINED";
    }
    return "INVALID LED_COL value";
}

uint32_t read_led_value(unsigned int grabberIndex, int upper) {
    uint32_t value = 0;
    if (ReadRegs(grabberIndex, kLedRegistersBase, LedOffsetOf(upper != 0), 1, &value) != FGSTATUS_OK) return 0;
    return value;
}

void set_leds_value(unsigned int grabberIndex, unsigned int linkMask, _led_beh behaviour, _led_col colour) {
    // The mask is (1u << 8) - 1 = 0xFF, so 0x1FF becomes 0xFF, while 0x100 becomes 0 and returns
    // before a register is touched.
    linkMask &= (1u << kLedLinks) - 1;
    if (linkMask == 0) return;
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, static_cast<int>(VNFGLib_LoadSettings().logLevelSetLeds),
               "Setting LEDs for iHandle %u: ledMask 0x%x, led_beh 0x%x (%s), led_color 0x%x (%s)", grabberIndex,
               linkMask, static_cast<unsigned>(behaviour), LED_BEH_NAME(behaviour), static_cast<unsigned>(colour),
               LED_COL_NAME(colour));
    uint32_t registers[2] = {read_led_value(grabberIndex, 0), read_led_value(grabberIndex, 1)};
    // Slow flash (2) in green (1) gives 2 | 1 << 4 = 0x12; the byte mask keeps larger enum values
    // out of the next link's byte.
    const uint32_t code =
        (static_cast<uint32_t>(behaviour) | static_cast<uint32_t>(colour) << kColourShift) & kLinkByteMask;
    for (uint32_t link = 0; link < kLedLinks; ++link) {
        if ((linkMask & (1u << link)) == 0) continue;
        // Link 5 lands in registers[1] at shift 8: the bits under 0xFF00 are cleared first, then
        // 0x12 goes in as 0x1200.
        const uint32_t shift = (link % kLinksPerRegister) * 8;
        uint32_t& reg = registers[link / kLinksPerRegister];
        reg = (reg & ~(kLinkByteMask << shift)) | code << shift;
    }
    WriteRegs(grabberIndex, kLedRegistersBase, kLedLowerLinksOffset, 1, &registers[0]);
    WriteRegs(grabberIndex, kLedRegistersBase, kLedUpperLinksOffset, 1, &registers[1]);
}
