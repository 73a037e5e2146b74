#pragma once

// The settings of the image-processing unit.

#include <cstdint>

// Debug "VN_ConvertFrame" (default 1): the conversion mode of VN_ConvertFrame,
// 0 shift, 1 window. Read once, when the library loads.
uint32_t ConvertFrameModeSetting();

// Conf "VNFGLib.ImageProc.Save10BitsTifAsMSB" (default 1): true when samples
// of 9 to 15 bits are written aligned to the most significant bits unless the
// caller says otherwise. Read at every call.
bool SaveTifAsMSBSetting();
