#pragma once

// A CoaXPress 2.0 event as an application hands it to the camera-simulator
// board (VNHW_GenerateCxpEvent): the number of 32-bit words of event data,
// then the data itself. The board sends wordCount * 4 bytes of `data`.

#include <cstdint>

// The most event data one event carries: what a receiving grabber passes
// on to its event callbacks.
constexpr uint32_t VN_CXPEVENT_MAX_DATA = 1024;

#pragma pack(push, 1)
struct _VN_CXPEVENT_PACK {
    uint16_t wordCount;
    uint8_t data[VN_CXPEVENT_MAX_DATA];
};
#pragma pack(pop)
