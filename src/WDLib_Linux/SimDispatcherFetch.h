#pragma once
// Descriptor fetch of one simulated DMA dispatcher, and its status word.
//
// The host queues a frame by writing the physical address of its first
// descriptor (the high word last, at dispatcher base + 0x18); a reset of the
// dispatcher empties the queue. Every frame the channel produces takes one
// queued descriptor; once the last queued one is taken the dispatcher reports
// "fetch done" (bit 10 of its status word at base + 0x00) until the next
// descriptor is queued. The model is attached over the status word and adds
// that bit to what the word holds; everything else of the word stays plain
// memory.
//
// Fault injection: LoseFrames(n) makes the next n frames get lost on their
// way to the host: they take no descriptor and raise no interrupt.

#include "SimRegisterModel.h"

#include <cstdint>
#include <mutex>

class SimDispatcherFetch : public SimRegisterModel {
public:
    static constexpr uint64_t kStatusRegister = 0x00;  // relative to the dispatcher base
    static constexpr uint64_t kLength = 4;
    static constexpr uint32_t kFetchDone = 1u << 10;

    void DescriptorQueued();
    void Reset();
    // One frame of the channel; false when the frame is lost.
    bool FrameProduced();
    void LoseFrames(uint32_t count);

    bool FetchDone() const;
    uint32_t Queued() const;
    uint32_t FramesToLose() const;

    // Other threads read and write the status word at the same time: the
    // model moves it with atomic accesses, as the board's plain memory does.
    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    mutable std::mutex m_mutex;
    uint32_t m_queued = 0;
    uint32_t m_framesToLose = 0;
    bool m_fetchDone = false;
};
