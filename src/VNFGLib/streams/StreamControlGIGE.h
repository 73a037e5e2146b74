#pragma once

// The stream controller of a 10GigE grabber. The decoder of channel c (0 to
// 7) is at 0xC00000 + c * 0x80000 + 0x40000 and is programmed at fixed
// offsets (the register table marks every entry absent): the connection the
// camera streams to, the packet geometry of a frame and an enable word. The
// channel 0xFFFFFFFF addresses every channel of the camera; failures are
// ignored. Configuring the master channel also points the camera's first
// stream channel at the grabber's port.

#include <cstdint>

#include "VNFGLibExport.h"
#include "streams/StreamControl.h"

// The words of the master channel's connection record that the decoder
// needs; all 0 for a controller that serves no camera.
struct GigEStreamConnection {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t hostIpAddress = 0;
    uint32_t cameraIpAddress = 0;
    uint32_t streamPort = 0;
};

// The packet geometry of one frame: 8112 payload bytes and 36 header bytes a
// packet.
struct GigEFrameGeometry {
    uint32_t lineBytes;
    uint32_t frameBytes;
    uint32_t packets;
    uint32_t lastPacket;
};
VNFG_API GigEFrameGeometry GigEPacketGeometry(uint32_t samples, uint32_t height, uint32_t bits);

class VNFG_API StreamControlGIGE : public StreamControl {
public:
    static constexpr uint32_t kPacketPayload = 8112;
    static constexpr uint32_t kPacketSize = 8148;
    static constexpr uint32_t kSupportedStreams = 4;
    // Decoder registers.
    static constexpr uint32_t kConnectionWord0 = 0x04, kConnectionWord1 = 0x08, kHostIp = 0x0C, kSourcePort = 0x10,
                              kCameraIp = 0x14, kDestinationPort = 0x18, kPacketSizeReg = 0x1C, kSamples = 0x20,
                              kLineBytes = 0x24, kLines = 0x28, kLastPacket = 0x2C, kPixelFormat = 0x30,
                              kPackets = 0x34, kTimeout = 0x38, kEnable = 0x3C, kStatus = 0x40, kFrameBytes = 0x4C,
                              kStatisticsReset = 0x100;
    // The camera's bootstrap registers of its first stream channel.
    static constexpr uint32_t kSCP0 = 0x0D00, kSCPS0 = 0x0D04, kSCPD0 = 0x0D08, kSCDA0 = 0x0D18;

    static StreamDecoderRegs Registers();
    static uint32_t get_decoder_addr(uint32_t channel);

    StreamControlGIGE(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                      bool imageProcessingAvailable, const GigEStreamConnection& connection);

    FGSTATUS Release() override { return FGSTATUS_OK; }
    uint32_t getStreamChannel(uint32_t index) const override;
    uint32_t getStreamChannelCount() const override { return static_cast<uint32_t>(m_streamChannelCount); }
    uint32_t getOperationalStreamChannel(uint32_t) const override;
    FGSTATUS stream_check_supported_amount(uint32_t handle, uint32_t* amount) override;
    FGSTATUS stream_reset_decoder_parameters(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS reset_latency_counter(uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS stream_test_dma(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS stream_reset(uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS set_threshold(uint32_t, uint32_t) override { return FGSTATUS_OK; }
    FGSTATUS stream_read_active(uint32_t channel, uint32_t* active) override;
    FGSTATUS stream_read_done(uint32_t channel, uint32_t* done);
    FGSTATUS read_stream_status(uint32_t channel, uint32_t* words, uint32_t flag) override;
    FGSTATUS imgProccess_reset(uint32_t channel, bool on) override;
    FGSTATUS imgProccess_bayer_enable(uint32_t channel, bool on) override;
    FGSTATUS imgProccess_get_bayer_control(uint32_t channel, uint32_t* control) override;
    FGSTATUS imgProccess_configure(uint32_t channel, DEBAYER_INFO info) override;
    FGSTATUS update_parameters(ImageBufferDetails& details) override;

protected:
    uint32_t DecoderOf(uint32_t channel) const override { return get_decoder_addr(channel); }
    FGSTATUS ForChannels(uint32_t channel, int message, const ChannelOperation& operation) override;
    FGSTATUS _stream_enable(uint32_t decoder, uint32_t channel) override;
    FGSTATUS _stream_disable(uint32_t decoder, uint32_t channel) override;
    FGSTATUS _stream_reset(uint32_t, uint32_t, bool) override { return FGSTATUS_OK; }
    FGSTATUS _configure_stream_decoder(uint32_t decoder, uint32_t channel, uint32_t streamId,
                                       uint32_t linkMask) override;
    FGSTATUS _configure_stream_line_pixels(uint32_t decoder, uint32_t channel, uint32_t samples, uint32_t height,
                                           uint32_t pixels, uint32_t pixelFormat, uint32_t bits) override;
    FGSTATUS _reset_statistics_counters(uint32_t decoder, uint32_t channel) override;

private:
    // Writes a decoder word straight to the board; the status is ignored.
    void Put(uint32_t decoder, uint32_t offset, uint32_t value) const;

    GigEStreamConnection m_connection;
};
