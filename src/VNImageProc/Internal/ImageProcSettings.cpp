/*
 * Fetches the unit's settings through VNSettings: the conversion mode is kept from load time on,
 * while the TIFF setting is fetched anew at each call.
 */
#include "ImageProcSettings.h"

#include "VNSettings.h"

namespace {

uint32_t ReadConvertFrameMode() {
    uint32_t mode = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VN_ConvertFrame", mode, 1, true,
                              "Frame conversion for display: 0 shift, 1 window");
    return mode;
}

// Read when the library loads.
const uint32_t convertFrameMode = ReadConvertFrameMode();

}  // namespace

uint32_t ConvertFrameModeSetting() { return convertFrameMode; }

bool SaveTifAsMSBSetting() {
    uint32_t value = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNFGLib.ImageProc.Save10BitsTifAsMSB",
                              value, 1, true,
                              "Shift 10, 12 and 14 bit values of saved TIF images to make them MSBs in 16 bit  format");
    // Any value other than 1, such as 2, turns the alignment off.
    return value == 1;
}
