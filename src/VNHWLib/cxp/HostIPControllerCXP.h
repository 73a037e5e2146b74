#pragma once

// The CoaXPress host IP core of a grabber whose firmware runs the control
// channel itself. Software reaches a link through a window of core registers
// (BAR 0): one window per link when the core says so ("ControlPerLink"),
// else one window shared by all links, the link chosen through its
// link-select register.
//
//     "host_ip_bases" or "bases"       array of "0x..." window bases
//     "supported_speeds"               array of "0x..." speed codes
//     "COAXPRESS_VERSIONS_SUPPORTED"   "0x..." version mask
//
// A camera register transfer is cut into chunks of at most the chunk limit
// (from the camera's burst count) and 1024 bytes; each chunk is one command:
// address, data words (write), command word, then the command register is
// polled until its busy bit clears and the status register's acknowledge
// code decides. Outcomes: HW_OK; HW_TIMEOUT when every attempt timed out or
// was told to wait; 0x1400 + code for a camera refusal 0x40..0x47, or 0x80
// when every attempt ended in a CRC error; HW_OPERATION_BLOCKED for any
// other code; HW_WRONG_CHANNEL for a link without a window,
// HW_WRONG_PARAMETER for a missing buffer or a burst count of 0,
// HW_UNKNOWN_ERROR when the core's registers cannot be reached.

#include <json/json.h>

#include <cstdint>
#include <memory>

#include "HostIPController.h"

class HostIPControllerCXPPimpl;

class HostIPControllerCXP : public HostIPController {
public:
    // Registers of a link's window.
    static constexpr uint32_t kLinkSelect = 0;
    static constexpr uint32_t kStatus = 8;
    static constexpr uint32_t kCommandTimeout = 0x18;
    static constexpr uint32_t kCommandAddress = 0x24;
    static constexpr uint32_t kCommand = 0x28;
    static constexpr uint32_t kCapabilities = 0x3FC;
    static constexpr uint32_t kDataWindow = 0x400;

    static constexpr uint32_t kDefaultBase = 0x400000;
    static constexpr uint32_t kDefaultBaseCount = 8;
    // Command register: command codes, the fixed bits 8-11, the word count
    // in bits 16-31 and the busy bit that reads set while the command runs.
    static constexpr uint32_t kCommandWrite = 1;
    static constexpr uint32_t kCommandRead = 2;
    static constexpr uint32_t kCommandFixedBits = 0x0F00;
    static constexpr uint32_t kCommandWordsShift = 16;
    static constexpr uint32_t kCommandBusy = 1u << 2;
    // Status register: the acknowledge code of the last command.
    static constexpr uint32_t kStatusAckShift = 8;
    static constexpr uint32_t kStatusAckMask = 0xFF;
    static constexpr uint32_t kDataWindowBytes = 1024;

    static constexpr uint32_t kControlPerLink = 1u << 0;
    static constexpr uint32_t kTriggerStats = 1u << 1;
    // Command time-out in units of 8 ns when no setting overrides it (0.4 s).
    static constexpr uint32_t kDefaultCommandTimeout = 50000000;
    static constexpr uint32_t kDefaultVersions = 2;  // CoaXPress 1.1

    // A HostIPControllerCXP on a grabber ("Host" classification), a plain
    // HostIPController on any other board. capabilityRegister: the system
    // capability "HostIPController", the core has its capability register.
    static std::unique_ptr<HostIPController> CreateInstance(VNHW_HANDLE_STRUCT& record, bool capabilityRegister,
                                                            const Json::Value& section);

    HostIPControllerCXP(VNHW_HANDLE_STRUCT& record, bool capabilityRegister, const Json::Value& section);
    ~HostIPControllerCXP() override;

    // Writes the command time-out into every link's window.
    void Reset() override;

    VNHWSTATUS ChannelControlRead(uint32_t channel, uint32_t offset, uint32_t* value) override;
    VNHWSTATUS ChannelControlWrite(uint32_t channel, uint32_t offset, uint32_t value) override;
    VNHWSTATUS RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t burstCount,
                                  uint32_t timeout8ns, HostTransferDirection direction, bool checkStatus) override;
    // True for every speed when the descriptor lists none.
    bool IsSpeedSupported(uint32_t speed) const override;

    uint32_t CxpVersionsSupported() const;
    bool ControlPerLink() const;
    uint32_t LinkBase(uint32_t channel) const;
    uint32_t LinkCount() const;

    // Largest chunk of one command for a camera's burst count: 96 when the
    // count is unknown (0xFFFFFFFF), the count itself up to 32, else the
    // count less the 32 bytes of packet overhead, at most 1024.
    static uint64_t ChunkLimit(uint64_t burstCount);

private:
    std::unique_ptr<HostIPControllerCXPPimpl> m_pimpl;
};
