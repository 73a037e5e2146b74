#pragma once

// The frame ids of one acquisition as the stream hands them to the consumer:
// they count up by one per frame, and a frame the board dropped leaves a gap.
// Where the board stamps each frame with the camera's 16-bit image id the ids
// follow it, extended past its wrap; otherwise they count the frames.
//
// A CoaXPress image id runs through 0 (65535, 0, 1). A GigE Vision block id
// of 16 bits never takes 0 (65535, 1): its ring holds 65,535 ids. A block id
// of 0 shows a camera whose ids run through 0 after all (its 64-bit block id
// cut to 16 bits), and from then on the ring holds 65,536 ids.

#include <cstdint>

class FrameIdSequence {
public:
    // What numbers the frames the board delivers.
    enum class Source {
        FrameCount,   // no image id: the frame's number in the acquisition
        ImageId,      // a 16-bit image id that runs through 0
        GvspBlockId,  // a 16-bit GigE Vision block id, which skips 0
    };

    explicit FrameIdSequence(Source source = Source::FrameCount) : m_source(source), m_given(source) {}

    // Whether the ids count the frames, reading no image id.
    bool CountsFrames() const { return m_given == Source::FrameCount; }
    // A new acquisition: the next frame starts the numbering again.
    void Restart();
    // The id of the next frame; `imageId` is the board's id of it (unused
    // when the frames are counted).
    uint64_t Next(uint16_t imageId);

private:
    uint32_t RingSize() const;
    // The id's place in the ring, 0 for the ring's first id.
    uint32_t Place(uint16_t imageId) const;

    Source m_source;
    Source m_given;
    bool m_started = false;
    uint64_t m_last = 0;
    uint16_t m_lastImageId = 0;
};
