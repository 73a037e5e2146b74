#pragma once
// Where a simulated board-to-host DMA channel takes its frames from when something at the other end of
// a link sends them (a cabled camera-simulator board): the channel asks for the next frame before it
// takes a chain of descriptors for it.

#include <cstdint>
#include <vector>

class SimFrameSource {
public:
    enum class Feed {
        Own,      // nothing that sends frames is plugged in: the channel makes its own frames
        Waiting,  // a sender is plugged in but no frame arrived (within a short wait)
        Frame,    // `frame` holds the next frame's bytes
    };

    virtual ~SimFrameSource() = default;

    virtual Feed Take(std::vector<uint8_t>& frame) = 0;
    // The channel starts: frames that arrived while it did not run are lost, as on a board.
    virtual void DropWaiting() = 0;
};
