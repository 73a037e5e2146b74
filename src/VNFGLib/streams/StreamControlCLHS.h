#pragma once

// The stream controller of a Camera Link HS grabber. The decoder of channel
// c (0 to 7) has its register window at 0x408000 + c * 0x1000 of BAR 0; a
// channel of 8 or more has none (address 0xFFFFFFFF).
//
// The image-acquisition filter of a channel is a bit array in its decoder:
// entry i is bit (i & 15) of the word at decoder + 0x100 + (i >> 4) * 4. The
// grabber's register port serves it as a virtual register page per camera.
// Both filter functions ignore the hardware layer's status; a read that
// fails yields 0.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWHandle.h"

class VNFG_API StreamControlCLHS {
public:
    static constexpr uint32_t kNoDecoder = 0xFFFFFFFF;
    static constexpr uint32_t kFilterWords = 0x100;

    // The base of the channel's decoder window, or kNoDecoder.
    static uint32_t get_decoder_addr(uint32_t channel);

    // *value = the filter bit of entry `index` of `channel`, 0 or 1.
    static void imageAcquisitionFilterReadValue(VNHWHANDLE board, uint32_t channel, uint32_t index, uint32_t* value);
    // Sets (value non-zero) or clears the filter bit by read-modify-write.
    static void imageAcquisitionFilterWriteValue(VNHWHANDLE board, uint32_t channel, uint32_t index, uint32_t value);
};
