#pragma once

// The stream controller of a Camera Link HS grabber. The decoder of channel
// c (0 to 7) has its register window at 0x408000 + c * 0x1000 of BAR 0; a
// channel of 8 or more has none. The channel 0xFFFFFFFF addresses every
// channel of the camera in list order, stopping at the first failure.
//
// The image-acquisition filter of a channel is a bit array in its decoder:
// entry i is bit (i & 15) of the word at decoder + 0x100 + (i >> 4) * 4. The
// grabber's register port serves it as a virtual register page per camera.
// Both filter functions ignore the hardware layer's status; a read that
// fails yields 0.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWHandle.h"
#include "streams/StreamControl.h"

class VNFG_API StreamControlCLHS : public StreamControl {
public:
    static constexpr uint32_t kNoDecoder = 0xFFFFFFFF;
    static constexpr uint32_t kFilterWords = 0x100;
    static constexpr uint32_t kStatisticsReset = 0x2C;
    static constexpr uint32_t kMasterChannel = 0x80;
    static constexpr uint32_t kSkipRowMarker = 0x400;
    static constexpr uint32_t kSupportedStreams = 4;

    // The decoder register table of the board.
    static StreamDecoderRegs Registers();

    // `sectionMode` (0 to 3): how the camera's lanes split a frame.
    StreamControlCLHS(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                      bool imageProcessingAvailable, uint32_t sectionMode);

    // The base of the channel's decoder window, or kNoDecoder.
    static uint32_t get_decoder_addr(uint32_t channel);

    // *value = the filter bit of entry `index` of `channel`, 0 or 1.
    static void imageAcquisitionFilterReadValue(VNHWHANDLE board, uint32_t channel, uint32_t index, uint32_t* value);
    // Sets (value non-zero) or clears the filter bit by read-modify-write.
    static void imageAcquisitionFilterWriteValue(VNHWHANDLE board, uint32_t channel, uint32_t index, uint32_t value);

    FGSTATUS Release() override { return FGSTATUS_OK; }
    uint32_t getStreamChannel(uint32_t index) const override;
    uint32_t getStreamChannelCount() const override { return static_cast<uint32_t>(m_streamChannelCount); }
    uint32_t getStreamHorizontalSections() const override;
    uint32_t getStreamVerticalSections() const override;
    uint32_t getOperationalStreamChannel(uint32_t) const override { return kNoChannel; }
    FGSTATUS stream_check_supported_amount(uint32_t handle, uint32_t* amount) override;
    FGSTATUS stream_reset_decoder_parameters(uint32_t handle) override;
    uint64_t getStreamLogicalChunkSize(uint64_t size) const override { return size; }
    FGSTATUS stream_read_active(uint32_t channel, uint32_t* active) override;
    FGSTATUS stream_read_done(uint32_t channel, uint32_t* done);
    FGSTATUS imgProccess_get_bayer_control(uint32_t channel, uint32_t* control) override;

protected:
    uint32_t DecoderOf(uint32_t channel) const override { return get_decoder_addr(channel); }
    FGSTATUS ForChannels(uint32_t channel, int message, const ChannelOperation& operation) override;
    FGSTATUS _stream_reset(uint32_t decoder, uint32_t channel, bool on) override;
    FGSTATUS _configure_stream_decoder(uint32_t decoder, uint32_t channel, uint32_t streamId,
                                       uint32_t linkMask) override;
    FGSTATUS _set_threshold(uint32_t decoder, uint32_t channel, uint32_t value) override;
    FGSTATUS _configure_stream_line_pixels(uint32_t decoder, uint32_t channel, uint32_t samples, uint32_t height,
                                           uint32_t pixels, uint32_t pixelFormat, uint32_t bits) override;
    FGSTATUS _read_stream_status(uint32_t decoder, uint32_t channel, uint32_t* words, uint32_t flag) override;
    FGSTATUS _reset_statistics_counters(uint32_t decoder, uint32_t channel) override;

    uint32_t m_sectionMode;
};
