#pragma once
// The control and status registers of a simulated camera-simulator board (BAR 0, kBase), all 32 bits:
//
//     +0x00  control: bits 0-3 reset state (the reset sequence writes 0, then 7), bits 4-7 speed
//            class, bit 8 test mode, bits 16-23 bit-rate code, bits 24-31 number of connections
//     +0x04  status (read only): bit 8 set while the master connection runs at the configured
//            bit-rate code with a host
//     +0x08  changed addresses (read only): each read takes the oldest camera address that the
//            remote grabber wrote (one entry per 32-bit word), 0xFFFFFFFF when none is left; it keeps
//            the newest kChangedDepth entries
//     +0x0C  stream packet size
//     +0x10  link driver: bits 0-7 output swing (VOD), bits 8-15 pre-emphasis
//     +0x14  CSR capabilities: bit 0 user registers, CRC and image-header injection; bit 1 software
//            bootstrap registers (preset kCsrCapabilities)
//     +0x18  control-packet CRC injection (cycles - 1), also the test error-count selector
//     +0x1C  test error count
//     +0x20, +0x24  test packets sent, low and high word
//     +0x28, +0x2C  test packets received, low and high word
//
// The status bit comes from the board (a callback, called without the registers' lock held). A
// partial read of the changed-address word reads 0xFF bytes and takes nothing; writes to the two
// read-only words are ignored.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "board/SimRegisterModel.h"

class SimCameraSimulatorControl : public SimRegisterModel {
public:
    static constexpr uint64_t kBase = 0x180000;
    static constexpr uint64_t kControl = 0x00;
    static constexpr uint64_t kStatus = 0x04;
    static constexpr uint64_t kChangedAddress = 0x08;
    static constexpr uint64_t kStreamPacketSize = 0x0C;
    static constexpr uint64_t kLinkDriver = 0x10;
    static constexpr uint64_t kCsrCapabilities = 0x14;
    static constexpr uint64_t kLength = 0x30;

    static constexpr uint32_t kCsrUserRegisters = 1u << 0;
    static constexpr uint32_t kCsrSoftwareBootstrap = 1u << 1;
    static constexpr uint32_t kCsrCapabilitiesPreset = kCsrUserRegisters | kCsrSoftwareBootstrap;
    static constexpr uint32_t kStatusHighSpeedLink = 1u << 8;
    static constexpr uint32_t kNoChangedAddress = 0xFFFFFFFF;
    static constexpr size_t kChangedDepth = 1024;

    // Fields of the control word.
    static uint32_t Connections(uint32_t control) { return control >> 24; }
    static uint32_t BitRateCode(uint32_t control) { return (control >> 16) & 0xFF; }

    explicit SimCameraSimulatorControl(std::function<bool()> highSpeedLinkUp);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

    uint32_t Control() const;
    // Records a camera address that the remote grabber wrote.
    void PushChangedAddress(uint32_t address);

private:
    static constexpr size_t kWords = kLength / 4;

    const std::function<bool()> m_highSpeedLinkUp;
    mutable std::mutex m_mutex;
    uint32_t m_words[kWords] = {};
    std::deque<uint32_t> m_changed;
};
