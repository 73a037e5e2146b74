#pragma once
// Which camera connection is plugged into each host link of a simulated board (8 links).
//
// The link table of a simulated board is made with the board (SimCxpLinksCreate, called by the board's
// command-block model). The demo board starts with one single-connection camera on link 0; tests connect
// what they need.

#include <cstdint>
#include <memory>
#include <mutex>

#include "SimCxpCamera.h"

class WD_Device_Software;

class SimCxpLinks {
public:
    static constexpr uint32_t kLinkCount = 8;

    struct Peer {
        std::shared_ptr<SimCxpCamera> camera;
        uint32_t connection = 0;
    };
    // Plugs connection `connection` of `camera` into host link `hostLink`; a link outside 0..7 is ignored.
    void Connect(uint32_t hostLink, std::shared_ptr<SimCxpCamera> camera, uint32_t connection);
    void Disconnect(uint32_t hostLink);
    Peer At(uint32_t hostLink) const;  // empty camera when nothing is plugged in

private:
    mutable std::mutex m_mutex;
    Peer m_peers[kLinkCount];
};

// The link table of a simulated board, made with the board. The demo board starts with one
// single-connection camera on link 0; tests connect what they need.
std::shared_ptr<SimCxpLinks> SimCxpLinksOf(WD_Device_Software& board);
// Makes a new link table for `board` with one single-connection camera on link 0 and makes it the one
// SimCxpLinksOf returns (a board made at the address of a destroyed one gets a fresh table).
std::shared_ptr<SimCxpLinks> SimCxpLinksCreate(WD_Device_Software& board);
