#pragma once

// Base of the command controllers: the CoaXPress control channels of a board
// whose firmware leaves the channel to software. A channel is a transmit and
// a receive FIFO in BAR 2; an FPGA interrupt announces received packets.
// The controller keeps the channel table, brings the channel interrupt up
// and down, serves its interrupts, holds the per-channel transmit locks and
// ties links and their interrupts to the calling process.
//
// Descriptor: the first element of "CommandInterrupts" describes the
// controller, each further element one more channel (AddChannelDescription):
//
//     "interrupt_base"   "0x..." BAR 2 address of the interrupt control register
//     "interrupt"        integer, interrupt number of the controller
//     "command_base"     "0x..." channel block; "command_base_tx" when empty
//     "command_base_tx" "command_base_rx"   "0x..." FIFO bases of a channel
//
// Capability word (command base + 0x28): bit 0, the channels are described
// by the descriptor; bit 1, the board can share the grabber between
// processes and the controller's interrupt is served directly.

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "DMAController.h"
#include "HostIPController.h"
#include "VN_HW_DEVICE_REG_SPACE.h"

struct VNHWMSG_DETAILS;
struct _VN_CXPEVENT_PACK;
class CommandControllerPimpl;

class CommandController : public InterruptController {
public:
    static constexpr uint32_t kFifoBar = 2;
    static constexpr uint32_t kCapabilitiesOffset = 0x28;
    static constexpr uint32_t kChannelCountOffset = 0x2C;
    static constexpr uint32_t kFifoCapabilitiesOffset = 0x28;
    static constexpr uint32_t kChannelStride = 0x80;
    static constexpr uint32_t kRxFromTx = 0x40;
    static constexpr uint32_t kNotImplemented = 0xDEADFACE;
    static constexpr uint32_t kChannelsFromDescriptor = 1u << 0;
    static constexpr uint32_t kInterProcessSharing = 1u << 1;
    static constexpr uint32_t kRxInterruptEnable = 4;
    static constexpr uint32_t kMaxChannels = VN_HW_CXP_CHANNELS;
    static constexpr uint32_t kInterruptNumbers = 32;

    CommandController(VNHW_HANDLE_STRUCT& record, const Json::Value& element);
    ~CommandController() override;

    // Brings the channel interrupt up and locks every link to this process,
    // except in the service and on a board shared with it.
    VNHWSTATUS Init() override;
    // Releases the interrupt and the links of this process.
    VNHWSTATUS Uninit() override;
    bool SupportsInterProcessGrabberSharing() const override;
    void ProcessInterrupt(int n) override;
    int GenericMsgHandler(VNHWMSG_DETAILS* message) override;

    virtual VNHWSTATUS RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size,
                                          uint64_t burstCount, uint32_t timeout8ns, HostTransferDirection direction,
                                          bool checkStatus, void* options) = 0;
    virtual int RxMsgHandler(VN_RX_DATA* received);
    virtual VNHWSTATUS SetHeartbeatPeriod(double period);
    virtual VNHWSTATUS SetHeartbeatPaused(bool paused);
    virtual VNHWSTATUS GetHeartbeatsThrottling(uint32_t* value);
    virtual VNHWSTATUS SetHeartbeatsThrottling(uint32_t value);
    virtual VNHWSTATUS GenerateCxpEvent(_VN_CXPEVENT_PACK* event);
    virtual void RegisterKnownAddress(const std::string& name, int64_t address);
    virtual void LockLinksToProcess(uint32_t mask);
    virtual void UnlockLinksFromProcess(uint32_t mask);
    virtual VNHWSTATUS INT3ServiceActivate();
    virtual VNHWSTATUS INT3ServiceDectivate();

    // Adds a channel from an element with "interrupt", "command_base_tx" and
    // "command_base_rx"; a malformed element makes the controller invalid.
    void AddChannelDescription(const Json::Value& element);
    void EnableProcessAllCommandsInQueue(bool all);
    void LockChannel(uint32_t channel);
    void UnlockChannel(uint32_t channel);

    uint32_t CommandBase() const { return m_commandBase; }
    uint32_t ChannelCount() const { return m_channelCount; }
    uint32_t LinksMask() const;
    // The channel of an interrupt number, -1 when none.
    int32_t ChannelOfInterrupt(uint32_t interrupt) const;
    VN_HW_DEVICE_REG_SPACE& RegisterSpace() { return m_space; }

protected:
    VN_HW_DEVICE_REG_SPACE m_space;
    uint32_t m_commandBase = 0xFFFFFFFF;
    // Preset by the variants; Init takes the board's value when it has one.
    uint32_t m_channelCount = kMaxChannels;

private:
    VNHWSTATUS InitHardware();
    void ProcessChannel(uint32_t channel);
    bool SharedWithService() const;
    // In a process other than the service that shares the board with it, the
    // block's interrupt, served directly (capability bit 1), reaches this
    // process too: it serves that interrupt itself for the links it locked
    // that have no interrupt of their own, reading only their receive FIFOs.
    bool ServesBlockInterrupt() const;
    uint32_t LinksWithoutOwnInterrupt() const;
    void ProcessLockedLinks();

    std::unique_ptr<CommandControllerPimpl> m_pimpl;
};

// The port-lock callbacks of the register space: they lock and unlock the
// channel's transmit lock of the command controller of the device `handle`
// points at. 0, or HW_NOT_FOUND / HW_DEVICE_NOT_OPEN / HW_CANNOT_LOAD_LIBRARY
// for a handle that names no usable board.
int HW_LOCK_PORT_IMPL(VNHWHANDLE* handle, unsigned channel, AVALON_FIFO_PKT* packet, int dumpLevel);
int HW_UNLOCK_PORT_IMPL(VNHWHANDLE* handle, unsigned channel);
