#include "streams/StreamControlCLHS.h"

#include "VNHWRegisters.h"

namespace {

constexpr uint32_t kDecoderBase = 0x408000;
constexpr uint32_t kDecoderStride = 0x1000;
constexpr uint32_t kDecoderChannels = 8;

uint64_t FilterWordAddress(uint32_t decoder, uint32_t index) {
    return uint64_t{decoder} + StreamControlCLHS::kFilterWords + (index >> 4) * 4;
}

uint32_t FilterBit(uint32_t index) { return uint32_t{1} << (index & 15); }

}  // namespace

uint32_t StreamControlCLHS::get_decoder_addr(uint32_t channel) {
    return channel < kDecoderChannels ? kDecoderBase + channel * kDecoderStride : kNoDecoder;
}

void StreamControlCLHS::imageAcquisitionFilterReadValue(VNHWHANDLE board, uint32_t channel, uint32_t index,
                                                        uint32_t* value) {
    uint32_t word = 0;
    const uint32_t decoder = get_decoder_addr(channel);
    if (decoder != kNoDecoder) VNHW_RegisterRead(board, FilterWordAddress(decoder, index), &word, 1);
    *value = (word & FilterBit(index)) != 0 ? 1 : 0;
}

void StreamControlCLHS::imageAcquisitionFilterWriteValue(VNHWHANDLE board, uint32_t channel, uint32_t index,
                                                         uint32_t value) {
    const uint32_t decoder = get_decoder_addr(channel);
    if (decoder == kNoDecoder) return;
    const uint64_t address = FilterWordAddress(decoder, index);
    uint32_t word = 0;
    VNHW_RegisterRead(board, address, &word, 1);
    word = value != 0 ? word | FilterBit(index) : word & ~FilterBit(index);
    VNHW_RegisterWrite(board, address, &word, 1);
}
