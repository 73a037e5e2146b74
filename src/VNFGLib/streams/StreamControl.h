#pragma once

// A camera's stream controller: the register-level driver of the camera's
// receive path in the grabber (stream decoders, the link arbiter, the
// per-channel image-processing block and the host-side flush). Every opened
// camera owns one, built by CreateStreamControl for the board kind. This
// class is the base and the CoaXPress grabber's controller; the board kinds
// derive from it and replace the register table or the operations.
//
// Registers are 32-bit words reached through ReadRegs/WriteRegs with the
// controller's grabber index; a table entry of kAbsentRegister is a register
// the board lacks, whose accesses succeed without touching the board.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNHWHandle.h"
#include "streams/ImageBufferDetails.h"

class ArbiterController;

// Byte offsets of a decoder's registers from its base, and the bits of its
// control word.
struct StreamDecoderRegs {
    uint32_t control = 0x00;
    uint32_t statistics0 = 0x08;
    uint32_t statistics1 = 0x0C;
    uint32_t statistics2 = 0x10;
    uint32_t statistics3 = 0x14;
    uint32_t decoderConfig = 0x18;
    uint32_t lineSamples = 0x1C;
    uint32_t pixelFormat = 0xFFFFFFFF;
    uint32_t lineBytes = 0xFFFFFFFF;
    uint32_t statistics4 = 0x20;
    uint32_t threshold = 0x24;
    uint32_t statistics5 = 0x2C;
    uint32_t statistics6 = 0x30;
    uint32_t arbiterSelect = 0x34;
    uint32_t latencyReset = 0x38;
    uint32_t imageProcessingApply = 0x40;
    uint32_t enableBit = 0x1;
    uint32_t resetBit = 0x2;
    uint32_t testDmaBit = 0x4;
    uint32_t linescanBit = 0;
};

class VNFG_API StreamControl {
public:
    static constexpr uint32_t kNoChannel = 0xFFFFFFFF;
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kDecoderStride = 0x1000;
    // The image-processing block of channel c: kImageProcessingBase + c * 0x100.
    static constexpr uint32_t kImageProcessingBase = 0x500000;
    static constexpr uint32_t kImageProcessingStride = 0x100;
    static constexpr uint32_t kIpControl = 0x00;
    static constexpr uint32_t kIpRowsPerSection = 0x08;
    static constexpr uint32_t kIpSamplesPerLine = 0x0C;
    static constexpr uint32_t kIpPixelInterface = 0x10;
    static constexpr uint32_t kIpSegments = 0x14;
    static constexpr uint32_t kIpLineWidth = 0x8C;
    static constexpr uint32_t kIpLink = 0x90;
    static constexpr uint32_t kIpResetBit = 0x1;
    static constexpr uint32_t kIpBayerBit = 0x2;
    static constexpr uint32_t kHostIpFlush = 0x54;
    static constexpr uint32_t kCsrStreamAmount = 0x0C;
    static constexpr uint32_t kStatusWords = 14;

    StreamControl(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                  bool imageProcessingAvailable, const StreamDecoderRegs& regs = StreamDecoderRegs());
    virtual ~StreamControl();
    StreamControl(const StreamControl&) = delete;
    StreamControl& operator=(const StreamControl&) = delete;

    virtual FGSTATUS Init(uint32_t channel);
    virtual FGSTATUS Uninit(uint32_t channel);
    virtual FGSTATUS Release();
    virtual uint32_t getStreamChannel(uint32_t index) const;
    virtual uint32_t getStreamChannelCount() const { return 1; }
    virtual uint32_t getStreamHorizontalSections() const { return 1; }
    virtual uint32_t getStreamVerticalSections() const { return 1; }
    virtual uint32_t getOperationalStreamChannel(uint32_t channel) const;
    virtual FGSTATUS stream_check_supported_amount(uint32_t handle, uint32_t* amount);
    virtual FGSTATUS stream_reset_decoder_parameters(uint32_t handle);
    virtual FGSTATUS stream_set_control_format(const ImageBufferDetails& details, uint32_t frames, bool trigger,
                                               double frameRate);
    virtual uint64_t getStreamLogicalChunkSize(uint64_t size) const;
    virtual FGSTATUS PrepareDmaStart(uint32_t channel);
    virtual FGSTATUS DmaStarted(uint32_t channel);
    virtual FGSTATUS PrepareDmaStop(uint32_t channel);
    virtual FGSTATUS DmaStopped(uint32_t channel);
    virtual FGSTATUS log_debug_info();
    virtual FGSTATUS stream_disable(uint32_t channel);
    virtual FGSTATUS stream_read_active(uint32_t channel, uint32_t* active);
    virtual FGSTATUS stream_test_dma(uint32_t channel, bool on);
    virtual FGSTATUS stream_reset(uint32_t channel, bool on);
    virtual FGSTATUS stream_flush_buffers();
    virtual FGSTATUS configure_stream_decoder(uint32_t channel, uint32_t streamId, uint32_t linkMask);
    virtual FGSTATUS set_threshold(uint32_t channel, uint32_t value);
    virtual FGSTATUS configure_stream_line_pixels(uint32_t channel, uint32_t samples, uint32_t height, uint32_t pixels,
                                                  uint32_t pixelFormat, uint32_t bits);
    virtual FGSTATUS read_stream_status(uint32_t channel, uint32_t* words, uint32_t flag);
    virtual FGSTATUS reset_statistics_counters(uint32_t channel);
    virtual FGSTATUS reset_latency_counter(uint32_t channel);
    virtual bool isImageProcessingAvailable() const { return m_imageProcessingAvailable; }
    virtual FGSTATUS imgProccess_reset(uint32_t channel, bool on);
    virtual FGSTATUS imgProccess_bayer_enable(uint32_t channel, bool on);
    virtual FGSTATUS imgProccess_get_bayer_control(uint32_t channel, uint32_t* control);
    virtual FGSTATUS imgProccess_configure(uint32_t channel, DEBAYER_INFO info);
    virtual FGSTATUS update_parameters(ImageBufferDetails& details);
    virtual FGSTATUS stream_enable(uint32_t channel);

    CAMHANDLE get_handle() const { return m_cameraHandle; }
    // kAbsentRegister on a board without a decoder controller.
    uint32_t get_decoder_addr(uint8_t channel) const {
        return m_decoderBase == 0xFFFFFFFF ? 0xFFFFFFFF : m_decoderBase + channel * kDecoderStride;
    }
    uint32_t GrabberIndex() const { return m_grabberIndex; }
    // Reads the debug stream-channel override again. Stream creation,
    // acquisition start and stop and update_parameters call it, so that a
    // changed setting reaches the next configuration; the channel lookups
    // between two configurations keep the value of the last one.
    void ReadChannelOverwrite();
    // The link order word of the controller's channels (one link number per
    // nibble, repeated to fill the word).
    uint32_t LinkOrder() const;

protected:
    using ChannelOperation = std::function<FGSTATUS(uint32_t decoder, uint32_t channel)>;
    // The decoder base of a channel in this board's layout.
    virtual uint32_t DecoderOf(uint32_t channel) const;
    // Runs `operation` for the channel's decoder; the board kinds also
    // accept the channel 0xFFFFFFFF for every channel of the camera.
    virtual FGSTATUS ForChannels(uint32_t channel, int message, const ChannelOperation& operation);

    virtual FGSTATUS _stream_enable(uint32_t decoder, uint32_t channel);
    virtual FGSTATUS _stream_disable(uint32_t decoder, uint32_t channel);
    virtual FGSTATUS _stream_read_active(uint32_t decoder, uint32_t channel, uint32_t* active);
    virtual FGSTATUS _stream_read_done(uint32_t decoder, uint32_t channel, uint32_t* done);
    virtual FGSTATUS _stream_test_dma(uint32_t decoder, uint32_t channel, bool on);
    virtual FGSTATUS _stream_reset(uint32_t decoder, uint32_t channel, bool on);
    virtual FGSTATUS _configure_stream_decoder(uint32_t decoder, uint32_t channel, uint32_t streamId,
                                               uint32_t linkMask);
    virtual FGSTATUS _set_threshold(uint32_t decoder, uint32_t channel, uint32_t value);
    virtual FGSTATUS _configure_stream_line_pixels(uint32_t decoder, uint32_t channel, uint32_t samples,
                                                   uint32_t height, uint32_t pixels, uint32_t pixelFormat,
                                                   uint32_t bits);
    virtual FGSTATUS _read_stream_status(uint32_t decoder, uint32_t channel, uint32_t* words, uint32_t flag);
    virtual FGSTATUS _reset_statistics_counters(uint32_t decoder, uint32_t channel);
    virtual FGSTATUS _reset_latency_counter(uint32_t decoder, uint32_t channel);
    virtual FGSTATUS _imgProccess_reset(uint32_t decoder, uint32_t channel, bool on);
    virtual FGSTATUS _imgProccess_bayer_enable(uint32_t decoder, uint32_t channel, bool on);
    virtual FGSTATUS _imgProccess_get_bayer_control(uint32_t decoder, uint32_t channel, uint32_t* control);
    virtual FGSTATUS _imgProccess_configure(uint32_t decoder, uint32_t channel, DEBAYER_INFO info);
    virtual FGSTATUS _ResetConfiguration(uint32_t channel);

    // Logs "Exit, Returning error _status" as message `message` when
    // `status` failed; the status passes through.
    static FGSTATUS LogFailure(int message, FGSTATUS status);
    FGSTATUS Read(uint32_t base, uint32_t offset, uint32_t* word) const;
    FGSTATUS Write(uint32_t base, uint32_t offset, uint32_t word) const;
    // Reads the control word, applies set and clear masks, writes it back.
    FGSTATUS ChangeControl(uint32_t decoder, uint32_t set, uint32_t clear) const;
    static uint32_t ImageProcessingBlock(uint32_t channel) {
        return kImageProcessingBase + channel * kImageProcessingStride;
    }
    // The FG_STREAM_AMOUNT register of this controller's grabber, or of
    // another grabber of the board; 0 when it cannot be read.
    uint32_t StreamAmount() const;
    uint32_t StreamAmountOf(uint32_t grabberIndex) const;
    // The master-link channel, resolved once, for the shared-board mode.
    uint32_t MasterLinkChannel() const;
    // The camera handle names an open camera record of a grabber whose
    // board is open.
    static bool CameraValid(CAMHANDLE camera);
    bool SharedBoardMode() const;

    std::atomic<bool> m_initialized{false};
    VNHWHANDLE m_hwHandle;
    CAMHANDLE m_cameraHandle;
    uint8_t m_grabberIndex = 0xFF;
    bool m_imageProcessingAvailable;
    StreamDecoderRegs m_regs;
    uint8_t m_streamChannels[kMaxChannels] = {};
    uint64_t m_streamChannelCount;
    uint32_t m_channelMask = 0;
    bool m_interProcessSharing = false;
    uint32_t m_decoderBase = 0xFFFFFFFF;
    uint32_t m_hostIpBase = 0xFFFFFFFF;
    ArbiterController* m_arbiter = nullptr;
    uint32_t m_csrBase = 0xFFFFFFFF;
    uint32_t m_streamCheckActiveTimeout = 1000;
    // The stream channel a debug setting forces (all ones: none), read when
    // the controller is made and again at each configuration
    // (ReadChannelOverwrite). The lookups keep this copy rather than read the
    // setting: the frame path asks for the channel with every frame pointer
    // it hands out. Atomic, as a configuration may re-read it while a
    // delivery thread looks the channel up.
    std::atomic<uint32_t> m_channelOverwrite{0xFFFFFFFF};
    mutable std::atomic<uint32_t> m_masterLinkChannel{0xFFFFFFFF};
};

// The link order word of `count` channels (only the first eight are used).
VNFG_API uint32_t StreamLinkOrder(const uint8_t* channels, uint64_t count);

// Emergency stop of every grabber of the process: each camera's stream
// channel disabled and reset, then DMA channels 0 to 15 of each open board
// reset. For an application's last resort; nothing inside the library calls
// it.
VNFG_API void reset_all_on_exeption();

// A point of a camera's start or stop at which the decoder's statistics
// could be logged (`text` names the moment); it logs nothing.
VNFG_API void LOG_DECODER_STATISTICS(const char* text, CAMHANDLE camera, uint32_t channel);

// Builds the camera's stream controller for its board kind and keeps it in
// the camera record (replacing the one it held).
VNFG_API FGSTATUS CreateStreamControl(CAMHANDLE camera);

// Logical register addresses of a camera's channel state and frame rate (the
// received-frame counter's is public: VNFGLibBoardAccess.h).
VNFG_API uint64_t Calculate_CAMERA_CHANNEL_STATE_ADDR(int cameraIndex);
VNFG_API uint64_t Calculate_CAMERA_FPS_ADDR(FGHANDLE grabber, CAMHANDLE camera);
