#pragma once

// The stream controller of the camera-simulator board. The board plays a
// CoaXPress camera towards another grabber, so in place of a decoder it
// drives the frame sequencer that sends frames out: starting acquisition
// programs the sequencer with the frame geometry and the image header and
// enables it; stopping waits until the sequencer reports done. The sequencer
// is a register block of BAR 0 reached through ReadRegs/WriteRegs.

#include <cstdint>

#include "VNFGLibExport.h"
#include "streams/StreamControl.h"

class VNFG_API StreamControlTessaro : public StreamControl {
public:
    // The frame sequencer and its registers (byte offsets from its base).
    static constexpr uint32_t SEQUENCER_0_CSR_ADDR = 0x200000;
    static constexpr uint32_t SCSR_Control = 0x00;
    static constexpr uint32_t SCSR_Status = 0x04;
    static constexpr uint32_t SCSR_ImgWidth = 0x08;
    static constexpr uint32_t SCSR_ImgHeight = 0x0C;
    static constexpr uint32_t SCSR_FrameRate = 0x10;
    static constexpr uint32_t SCSR_FrameCounter = 0x14;
    static constexpr uint32_t SCSR_ImgPixelCount = 0x18;
    static constexpr uint32_t SCSR_FramesToSend = 0x1C;
    static constexpr uint32_t SCSR_ImageHeader = 0x20;  // six words
    static constexpr uint32_t SCSR_LineHeader = 0x40;
    static constexpr uint32_t SCSR_LineDuration = 0x88;
    static constexpr uint32_t SCSR_FrameDuration = 0x8C;
    static constexpr uint32_t SCSR_ActiveDuration = 0x90;
    static constexpr uint32_t kImageHeaderWords = 6;
    // Control bits: enable, reset and trigger enable; the pixel width code
    // from bit 8, the scan mode from bit 11, and bits always set.
    static constexpr uint32_t kControlEnable = 0x1;
    static constexpr uint32_t kControlReset = 0x2;
    static constexpr uint32_t kControlTrigger = 0x8;
    static constexpr uint32_t kControlWidthShift = 8;
    static constexpr uint32_t kControlScanShift = 11;
    static constexpr uint32_t kControlConstant = 0x1180060;
    // Status bits.
    static constexpr uint32_t kStatusActive = 0x4;
    static constexpr uint32_t kStatusDone = 0x8;
    static constexpr uint32_t kLineHeaderValue = 2;
    static constexpr double kSequencerClock = 125000000.0;

    // `sequencerCapability` is bit 0 of the board's sequencer capabilities
    // (the new sequencer).
    StreamControlTessaro(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                         bool imageProcessingAvailable, bool sequencerCapability);

    FGSTATUS Release() override { return FGSTATUS_OK; }
    uint32_t getStreamChannel(uint32_t) const override { return 0; }
    uint32_t getStreamChannelCount() const override { return 1; }
    uint32_t getOperationalStreamChannel(uint32_t channel) const override { return channel; }
    FGSTATUS stream_check_supported_amount(uint32_t handle, uint32_t* amount) override;
    FGSTATUS stream_reset_decoder_parameters(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS stream_set_control_format(const ImageBufferDetails& details, uint32_t frames, bool trigger,
                                       double frameRate) override;
    FGSTATUS PrepareDmaStart(uint32_t channel) override { return stream_enable(channel); }
    FGSTATUS DmaStarted(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS PrepareDmaStop(uint32_t channel) override;
    FGSTATUS DmaStopped(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS log_debug_info() override;
    FGSTATUS stream_disable(uint32_t channel) override;
    FGSTATUS stream_read_active(uint32_t channel, uint32_t* active) override;
    FGSTATUS stream_test_dma(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS stream_reset(uint32_t channel, bool on) override;
    FGSTATUS configure_stream_decoder(uint32_t, uint32_t, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS set_threshold(uint32_t, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS configure_stream_line_pixels(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return FGSTATUS_OK;
    }
    FGSTATUS read_stream_status(uint32_t, uint32_t*, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS reset_statistics_counters(uint32_t channel) override;
    FGSTATUS reset_latency_counter(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_reset(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_bayer_enable(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_get_bayer_control(uint32_t, uint32_t*) override { return FGSTATUS_OK; }
    FGSTATUS imgProccess_configure(uint32_t, DEBAYER_INFO) override { return FGSTATUS_OK; }
    FGSTATUS update_parameters(ImageBufferDetails&) override { return FGSTATUS_OK; }
    FGSTATUS stream_enable(uint32_t channel) override;
    // The sequencer's done bit; 0xFFFFFFFF and the read's status when the
    // status word cannot be read.
    FGSTATUS stream_read_done(uint32_t channel, uint32_t* done);

    // Frames sent; halved in scan mode 1 (two fields a frame). 0 when the
    // counter cannot be read.
    uint32_t stream_read_frame_counter(uint32_t channel);
    // Writes the camera's float parameter `name`, in sequencer clock ticks,
    // to the sequencer register at `offset`. A parameter that cannot be
    // read leaves the register as it is; nothing is reported.
    void ReflectFloatParameterToHardwareRegister(const char* name, uint32_t offset);

    uint32_t ScanMode() const { return m_scanMode; }

private:
    FGSTATUS ChangeSequencerControl(uint32_t set, uint32_t clear) const;
    FGSTATUS ReadStatusBit(uint32_t bit, uint32_t* out) const;

    uint32_t m_scanMode = 0;
    bool m_sequencerCapability;
};
