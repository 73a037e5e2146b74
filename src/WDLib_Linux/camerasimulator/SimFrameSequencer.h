#pragma once
// The frame sequencer of a simulated camera-simulator board (BAR 0, kBase): the block that sends the
// board's video out as a CoaXPress camera's stream. Its registers are plain board memory, programmed
// by the host; the model reads two of them and keeps one:
//
//     +0x00  control: bit 0 enable (the sequencer runs while it is set)
//     +0x14  frame counter: counts every frame sent (the host clears it by writing 0)
//
// While the sequencer runs it accepts the frames that the board's output DMA channel reads from host
// memory (as the channel's frame sink) and sends each down the cable at the board's master connection
// (connection 0) as stream data; a frame is counted whether or not a cable is plugged in.

#include <cstdint>
#include <memory>
#include <vector>

#include "dma/SimFrameSink.h"

class SimCameraSimulator;

class SimFrameSequencer : public SimFrameSink {
public:
    static constexpr uint64_t kBase = 0x200000;
    static constexpr uint64_t kControl = 0x00;
    static constexpr uint64_t kFrameCounter = 0x14;
    static constexpr uint32_t kControlEnable = 1u << 0;
    static constexpr uint32_t kMasterConnection = 0;

    explicit SimFrameSequencer(std::weak_ptr<SimCameraSimulator> board);

    bool Accepting() const override;
    void Send(std::vector<uint8_t> frame) override;

private:
    const std::weak_ptr<SimCameraSimulator> m_board;
};
