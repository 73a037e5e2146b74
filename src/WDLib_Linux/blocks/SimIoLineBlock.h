#pragma once
// The I/O lines of a simulated board (BAR 0), as the line features of the grabber's and of the
// camera-simulator's descriptions reach them: a selector, and a window of registers onto the
// selected line.
//
//     0x00  LineSelector: the line (0 to kLines - 1) that the window addresses
//     0x80  LineMode: 0 input, 1 output
//     0x84  LineInverter: 1 inverts the line (an output drives the inverse of its source, an input
//           reads the inverse of its level)
//     0x88  LineSource: what drives an output; no source is modelled, so every output drives low
//           before its inverter
//     0x8C  LineStatus (read only): the level of the line, after its inverter
//
// Every other word of the range is plain memory, the selector included (other registers of a board
// may share its place). A selector past the last line gives a window of zeros that ignores writes.
//
// An input line reads low unless a wire drives it. The loop-back fixture of the board acceptance test
// wires the line pairs that test checks: line 28 + i to line i (i below 8), 36 + i to 8 + i (i below
// 4), 12 + i to 14 + i (i of 0, 1, 4, 5) and 20 + i to 21 + i (i of 0, 2, 4, 6). An output drives
// the line at the other end of its wire. A broken line is cut off the fixture: it neither drives its
// wire nor receives from it.

#include <cstdint>
#include <memory>
#include <mutex>

#include "board/SimRegisterModel.h"

class WD_Device_Software;

class SimIoLineBlock : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 0;
    static constexpr uint64_t kOffset = 0;
    static constexpr uint64_t kLength = 0x90;
    static constexpr uint32_t kLines = 64;

    static constexpr uint64_t kSelector = 0x00;
    static constexpr uint64_t kMode = 0x80;
    static constexpr uint64_t kInverter = 0x84;
    static constexpr uint64_t kSource = 0x88;
    static constexpr uint64_t kStatus = 0x8C;
    static constexpr uint32_t kModeOutput = 1;

    // Plugs the loop-back fixture onto the lines; every line of it conducts.
    void PlugLoopbackFixture();
    // Cuts `line` off the fixture (a broken wire or connector pin).
    void BreakLine(uint32_t line);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    struct Line {
        uint32_t mode = 0;
        uint32_t inverter = 0;
        uint32_t source = 0;
        uint32_t partner = kLines;  // the line at the other end of its fixture wire; kLines: none
        bool broken = false;
    };

    bool Output(uint32_t line) const;
    // The level an output drives onto its wire.
    bool Driven(uint32_t line) const;
    // LineStatus of `line`.
    bool Level(uint32_t line) const;
    uint32_t Selected(const uint8_t* window) const;

    mutable std::mutex m_mutex;
    Line m_lines[kLines];
};

// Attaches an I/O line block to a simulated board; null when the range is taken.
std::shared_ptr<SimIoLineBlock> AttachSimIoLineBlock(WD_Device_Software& board);
// The I/O line block attached to a board by AttachSimIoLineBlock; null when none is.
std::shared_ptr<SimIoLineBlock> SimIoLineBlockOf(const WD_Device_Software& board);
