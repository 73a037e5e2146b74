#pragma once
// Where a simulated DMA channel that carries frames from host memory to the board hands them: the
// camera-simulator board's frame sequencer, which sends them down its cable. The channel takes a
// chain of descriptors only while the sink accepts a frame, and hands it the bytes of the buffers
// the chain names, in chain order.

#include <cstdint>
#include <vector>

class SimFrameSink {
public:
    virtual ~SimFrameSink() = default;

    virtual bool Accepting() const = 0;
    virtual void Send(std::vector<uint8_t> frame) = 0;
};
