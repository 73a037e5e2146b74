#pragma once

// VN_ConvertFrame in an explicit mode: what the exported call runs with the
// mode read when the library loaded. Any mode other than shift and window
// converts nothing (histograms are still reset) and returns FGSTATUS_OK.

#include <cstdint>

#include "ConvertFrame.h"

enum ConvertFrameMode : uint32_t {
    CONVERT_FRAME_SHIFT = 0,
    CONVERT_FRAME_WINDOW = 1,
};

template <class T>
FGSTATUS ConvertFrameInMode(VN_ConvertFrame_Params const& params, uint32_t mode);
