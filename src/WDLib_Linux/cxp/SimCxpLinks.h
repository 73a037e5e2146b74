#pragma once
// What is plugged into each host link of a simulated grabber (8 links): a connection of a simulated
// camera, or a cable to a connection of a simulated camera-simulator board (SimCxpCable).
//
// The link table of a simulated board is made with the board (SimCxpLinksCreate, called by the board's
// command-block model). The demo board starts with one single-connection camera on link 0; tests connect
// what they need.
//
// Each link also has the inbox of the stream data that a cable brings (SimCxpStreamInbox); the grabber's
// DMA channel k takes its frames from link k's inbox while a cable is plugged in there
// (SimCxpLinkFrameSource), and makes its own frames otherwise.

#include <cstdint>
#include <memory>
#include <mutex>

#include "cxp/SimCxpCamera.h"
#include "cxp/SimCxpStreamInbox.h"
#include "dma/SimFrameSource.h"

class SimCxpCable;
class WD_Device_Software;

class SimCxpLinks {
public:
    static constexpr uint32_t kLinkCount = 8;

    SimCxpLinks();

    // At most one of `camera` and `cable` is set.
    struct Peer {
        std::shared_ptr<SimCxpCamera> camera;
        uint32_t connection = 0;
        std::shared_ptr<SimCxpCable> cable;
    };
    // Plugs connection `connection` of `camera` into host link `hostLink`; a link outside 0..7 is ignored.
    void Connect(uint32_t hostLink, std::shared_ptr<SimCxpCamera> camera, uint32_t connection);
    // Plugs the host end of `cable` into host link `hostLink`; a link outside 0..7 is ignored.
    void ConnectCable(uint32_t hostLink, std::shared_ptr<SimCxpCable> cable);
    void Disconnect(uint32_t hostLink);
    // Unplugs host link `hostLink` when `cable` is what is plugged in there.
    void DisconnectCable(uint32_t hostLink, const SimCxpCable* cable);
    Peer At(uint32_t hostLink) const;  // an empty peer when nothing is plugged in
    // The stream data that arrived on link `hostLink`; null for a link outside 0..7.
    std::shared_ptr<SimCxpStreamInbox> Inbox(uint32_t hostLink) const;

private:
    mutable std::mutex m_mutex;
    Peer m_peers[kLinkCount];
    std::shared_ptr<SimCxpStreamInbox> m_inboxes[kLinkCount];
};

// The rate of the frames the board's DMA channels make themselves: one every
// "VNHWLib.Demo_Device.StreamThreadFramePeriod" microseconds (0 as fast as
// they go). The board's camera on link 0 runs at it until the host sets a
// rate of its own.
double SimCxpBoardFrameRate();

// The frames of host link `hostLink` of `links` for a DMA channel: the link's inbox while a cable is
// plugged in there, the channel's own frames otherwise.
std::shared_ptr<SimFrameSource> SimCxpLinkFrameSource(std::shared_ptr<SimCxpLinks> links, uint32_t hostLink);

// The link table of a simulated board, made with the board. The demo board starts with one
// single-connection camera on link 0; tests connect what they need.
std::shared_ptr<SimCxpLinks> SimCxpLinksOf(WD_Device_Software& board);
// Makes a new link table for `board` with one single-connection camera on link 0 and makes it the one
// SimCxpLinksOf returns (a board made at the address of a destroyed one gets a fresh table).
std::shared_ptr<SimCxpLinks> SimCxpLinksCreate(WD_Device_Software& board);
// Drops the link table of `board`, which is being destroyed; what still holds the table keeps it.
void SimCxpLinksForget(const WD_Device_Software& board);
