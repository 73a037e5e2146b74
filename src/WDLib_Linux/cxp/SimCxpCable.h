#pragma once
// A CoaXPress cable between host link `link` of a simulated grabber and connection `connection` of a
// simulated camera-simulator board.
//
// Packets that the grabber's software sends on the link (commands, event acknowledges) go to the
// simulator board's connection; packets that the simulator board sends on the connection
// (acknowledges, heartbeats, events) arrive in the grabber's receive FIFO of the link, and the frames
// its frame sequencer sends arrive as stream data in the link's inbox (SimCxpStreamInbox). The link is
// synchronised while the simulator board's link layer accepts the speed the grabber's host core runs
// the link at. Each end holds the cable; the cable holds its ends weakly, so a board that goes away
// leaves a cable that carries nothing and never synchronises. A cable that is unplugged, or replaced
// at either end, is cut: it carries nothing any more, whoever still holds it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cxp/SimCxpPacket.h"

class SimCameraSimulator;
class SimCxpCommandBlock;
class SimCxpStreamInbox;
class SimHostIPCore;
class WD_Device_Software;

class SimCxpCable {
public:
    // Plugs a new cable into both boards, replacing what either had plugged in at that place. Null,
    // and nothing changes, when `grabber` is not a simulated grabber with a command block, `simulator`
    // is not a simulated camera-simulator board, or the link or connection does not exist.
    static std::shared_ptr<SimCxpCable> Plug(WD_Device_Software& grabber, uint32_t link, WD_Device_Software& simulator,
                                             uint32_t connection);
    // Unplugs the cable found at host link `link` of `grabber` from both boards; false when no cable
    // is plugged in there.
    static bool Unplug(WD_Device_Software& grabber, uint32_t link);

    SimCxpCable(std::weak_ptr<SimCxpCommandBlock> host, std::weak_ptr<SimHostIPCore> hostCore, uint32_t link,
                std::weak_ptr<SimCameraSimulator> camera, uint32_t connection,
                std::weak_ptr<SimCxpStreamInbox> inbox = {});

    uint32_t Link() const { return m_link; }
    uint32_t Connection() const { return m_connection; }
    void Cut() { m_cut.store(true); }

    // Host to camera: a packet the grabber sent on its link.
    void ToCamera(SimCxpPacket packet) const;
    // Camera to host: a packet the simulator board sent on its connection.
    void ToHost(SimCxpPacket packet) const;
    // Camera to host: one frame of stream data the simulator board sent on its connection.
    void FrameToHost(std::vector<uint8_t> frame) const;
    // Whether the camera end synchronises while the host runs the link at speed code `speed`.
    bool CameraSyncsAt(uint32_t speed) const;
    // The speed code the host runs the link at; 0 when the host end has no host core.
    uint32_t HostSpeed() const;

private:
    const std::weak_ptr<SimCxpCommandBlock> m_host;
    const std::weak_ptr<SimHostIPCore> m_hostCore;
    const uint32_t m_link;
    const std::weak_ptr<SimCameraSimulator> m_camera;
    const uint32_t m_connection;
    const std::weak_ptr<SimCxpStreamInbox> m_inbox;
    std::atomic<bool> m_cut{false};
};
