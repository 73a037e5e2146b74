#pragma once

// The command controller of the camera-simulator board: the camera's end of
// the CoaXPress control channels. Commands that a host grabber sends arrive
// on the receive FIFOs and are answered by the packet layer through the
// bootstrap-memory hooks of the register space. What this controller adds is
// the sending side of a camera:
//  - heartbeats on channel 0, from a thread of their own, at a period set by
//    SetHeartbeatPeriod (0 stops the thread) and held back while paused;
//  - CoaXPress 2.0 events on channel 0, tagged from the channel's counter;
//  - RemotePortTransfer, which sends one untagged memory command and waits
//    for nothing.
// Acknowledges, heartbeats and events that reach the simulator's receive
// FIFOs are dropped: the register space has no receive hook.
//
// The heartbeat thread writes channel 0's transmit FIFO under the channel's
// port lock, as every other sender does. Uninit and destruction stop it.

#include <cstdint>
#include <memory>

#include "CommandController.h"
#include "cxp_control_packet.h"

class CommandControllerTessaroPimpl;

class CommandControllerTessaro : public CommandController {
public:
    // Channels the simulator has when its firmware does not tell.
    static constexpr uint32_t kSimulatorChannels = 4;
    // The channel of heartbeats and events.
    static constexpr uint32_t kMasterChannel = 0;

    CommandControllerTessaro(VNHW_HANDLE_STRUCT& record, const Json::Value& element);
    ~CommandControllerTessaro() override;

    VNHWSTATUS Init() override;
    // Stops the heartbeats, then releases the interrupt and the links.
    VNHWSTATUS Uninit() override;

    // Sends one untagged CMD_MEM_WR (direction HostToDevice, with `size`
    // bytes of `buffer`) or CMD_MEM_RD with tag 0; burstCount, timeout8ns,
    // checkStatus and options are not used. HW_WRONG_PARAMETER for what
    // cannot be sent (see CommandControllerTxHandler).
    VNHWSTATUS RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t burstCount,
                                  uint32_t timeout8ns, HostTransferDirection direction, bool checkStatus,
                                  void* options) override;
    // Microseconds between heartbeats: 0 stops them (joining the thread),
    // another value starts the thread or changes the sleep after the current
    // one. HW_WRONG_PARAMETER, and nothing changes, for a negative or
    // non-finite period.
    VNHWSTATUS SetHeartbeatPeriod(double periodUs) override;
    // While paused the thread keeps its pace but sends nothing.
    VNHWSTATUS SetHeartbeatPaused(bool paused) override;
    // Sends the event's wordCount * 4 data bytes with the next tag of
    // channel 0. HW_WRONG_PARAMETER, and nothing is sent, for no event or
    // more words than the event record holds.
    VNHWSTATUS GenerateCxpEvent(_VN_CXPEVENT_PACK* event) override;

private:
    std::unique_ptr<CommandControllerTessaroPimpl> m_tessaro;
};

// Sends one packet through the packet layer. HW_OK once it was handed to
// the packet layer (a full FIFO is only logged there); HW_WRONG_PARAMETER,
// nothing sent, for an address or size beyond 32 bits, a channel outside
// the register space, a command size beyond its 24-bit field, or command
// write data that is missing or does not fit one packet.
VNHWSTATUS CommandControllerTxHandler(VN_HW_DEVICE_REG_SPACE* space, uint32_t channel, uint8_t packetType,
                                      CMD_CODES command, const uint8_t* data, uint64_t address, uint64_t size,
                                      uint8_t tag);
