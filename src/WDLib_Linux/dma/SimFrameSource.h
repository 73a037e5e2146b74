#pragma once
// Where a simulated board-to-host DMA channel takes its frames from when something at the other end of
// a link sends them (a cabled camera-simulator board, a GigE Vision camera's stream): the channel asks
// for the next frame before it takes a chain of descriptors for it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class SimFrameSource {
public:
    enum class Feed {
        Own,      // nothing that sends frames is plugged in: the channel makes its own frames
        Waiting,  // a sender is plugged in but no frame arrived (within a short wait)
        Frame,    // `frame` holds the next frame's bytes
        Lost,     // the sender's next frame did not arrive whole: the channel counts it with the frames it drops
    };

    virtual ~SimFrameSource() = default;

    virtual Feed Take(std::vector<uint8_t>& frame) = 0;
    // The image id the sender gave the frame of the last Take that answered Frame; -1 when the sender
    // numbers none (the channel numbers its frames itself).
    virtual int32_t ImageIdOfFrame() const { return -1; }
    // The channel starts: frames that arrived while it did not run are lost, as on a board.
    virtual void DropWaiting() = 0;
    // While Take answers Own: the period of the frames the channel makes for what is plugged in (a camera
    // that runs at a rate of its own; 0 as fast as they go), none to keep the channel's own period.
    virtual std::optional<std::chrono::microseconds> OwnFramePeriod() const { return std::nullopt; }
};
