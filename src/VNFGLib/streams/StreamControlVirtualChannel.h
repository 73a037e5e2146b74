#pragma once

// The stream controller of a virtual camera: a camera that the device's own
// scan adds, with no decoder of its own. Its one stream channel is its first
// link; every operation that would program the hardware succeeds and does
// nothing. Only its initialisation and destruction reset the decoder and
// arbiter channel, as the base controller does.

#include "streams/StreamControl.h"

class VNFG_API StreamControlVirtualChannel : public StreamControl {
public:
    using StreamControl::StreamControl;

    FGSTATUS Release() override { return FGSTATUS_OK; }
    uint32_t getStreamChannel(uint32_t index) const override {
        return index == 0 && m_streamChannelCount > 0 ? m_streamChannels[0] : kNoChannel;
    }
    uint32_t getOperationalStreamChannel(uint32_t channel) const override { return channel; }
    FGSTATUS stream_check_supported_amount(uint32_t, uint32_t* amount) override {
        *amount = 1;
        return FGSTATUS_OK;
    }
    FGSTATUS stream_reset_decoder_parameters(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS stream_set_control_format(const ImageBufferDetails&, uint32_t, bool, double) override {
        return FGSTATUS_OK;
    }
    FGSTATUS PrepareDmaStart(uint32_t channel) override { return stream_enable(channel); }
    FGSTATUS DmaStarted(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS log_debug_info() override { return FGSTATUS_OK; }
    FGSTATUS stream_disable(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS stream_read_active(uint32_t, uint32_t*) override { return FGSTATUS_OK; }
    FGSTATUS stream_test_dma(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS stream_reset(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS configure_stream_decoder(uint32_t, uint32_t, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS set_threshold(uint32_t, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS configure_stream_line_pixels(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return FGSTATUS_OK;
    }
    FGSTATUS read_stream_status(uint32_t, uint32_t*, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS reset_statistics_counters(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS reset_latency_counter(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_reset(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_bayer_enable(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_get_bayer_control(uint32_t, uint32_t*) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_configure(uint32_t, DEBAYER_INFO) override { return FGSTATUS_OK; }
    FGSTATUS stream_enable(uint32_t) override { return FGSTATUS_OK; }
};
