#pragma once
// Descriptor fetch of one simulated DMA dispatcher, and its status word.
//
// The host queues a frame by writing the physical address of its first
// descriptor, the low word at dispatcher base + 0x14 and then the high word
// at base + 0x18, which queues the address; a reset of the dispatcher empties
// the queue and clears a fault. Every frame the channel produces takes one
// queued chain (a chain linked behind the previous frame's takes none); once
// the last queued one is taken the dispatcher reports "fetch done" (bit 10 of
// its status word at base + 0x00) until the next address is queued. A chain
// that leads the dispatcher outside the host memory pinned for its board
// stops it with an error: the status word then reports "stopped" (bit 5) and
// "stopped on error" (bit 7) until the dispatcher is reset or its status is
// written 0. The model is attached over the status word and adds those bits
// to what the word holds; everything else of the word stays plain memory.
//
// Fault injection: LoseFrames(n) makes the next n frames get lost on their
// way to the host: they take no chain and raise no interrupt.
//
// A frame of the camera that finds no chain queued is dropped, as the board
// drops it: it raises no interrupt and is counted (DroppedFrames).

#include "board/SimRegisterModel.h"

#include <cstdint>
#include <deque>
#include <mutex>

class SimDispatcherFetch : public SimRegisterModel {
public:
    static constexpr uint64_t kStatusRegister = 0x00;  // relative to the dispatcher base
    static constexpr uint64_t kLength = 4;
    static constexpr uint32_t kStopped = 1u << 5;
    static constexpr uint32_t kStoppedOnError = 1u << 7;
    static constexpr uint32_t kFetchDone = 1u << 10;

    // The two halves of a first-descriptor address; the high half queues it.
    void FirstDescriptorLow(uint32_t low);
    void FirstDescriptorHigh(uint32_t high);
    void Reset();
    // One frame of the camera; false when the frame is lost.
    bool FrameSurvives();
    // Takes the oldest queued chain; false when none is queued.
    bool TakeChain(uint64_t& first);
    // The dispatcher met a descriptor it cannot serve and stops.
    void Fault();
    void LoseFrames(uint32_t count);
    // A frame found no chain queued and was dropped.
    void FrameDropped();

    bool FetchDone() const;
    bool Faulted() const;
    uint32_t Queued() const;
    uint32_t FramesToLose() const;
    // Frames dropped for want of a queued chain since the model was made.
    uint64_t DroppedFrames() const;

    // Other threads read and write the status word at the same time: the
    // model moves it with atomic accesses, as the board's plain memory does.
    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    mutable std::mutex m_mutex;
    std::deque<uint64_t> m_queue;
    uint32_t m_low = 0;
    uint32_t m_framesToLose = 0;
    uint64_t m_dropped = 0;
    bool m_fetchDone = false;
    bool m_faulted = false;
};
