#pragma once
// The stream decoder of one channel of a simulated 10GigE grabber: it takes
// the camera's GVSP stream on the loopback network and hands the frames it
// puts together (SimGvspAssembler) to the channel's DMA channel, as that
// channel's frame source.
//
// Decoder registers (offsets from the decoder's base, channel window + 0x40000)
// that the model follows; the others are the board's plain memory:
//     0x0C  the grabber's own address, where the camera streams to
//     0x14  the camera's address: datagrams from other senders are dropped
//     0x18  the stream port
//     0x3C  bit 0: the decoder runs
// A decoder that names an address and a port serves that camera: its DMA
// channel writes the camera's frames only, and none while none arrive. One
// that names none leaves the channel to make its own frames.
//
// While the decoder runs, a socket bound to the channel's loopback address
// (SimLoopbackHost) and the stream port takes the datagrams; a port another
// socket holds receives nothing (counted). Frames wait for the DMA channel in
// arrival order, at most kDepth of them: one that arrives when kDepth wait
// pushes out the oldest, which is lost. A lost frame (one that did not arrive
// whole, a block the camera skipped, or one pushed out) reaches the channel in
// its place in the stream, and the channel counts it with the frames it drops.
// Each frame carries the camera's block id (its low 16 bits) as its image id.
// A start of the decoder starts the block ids afresh; a stop drops a frame
// begun and the socket.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "dma/SimFrameSource.h"
#include "gige/SimGvspAssembler.h"

class SimGvspReceiver : public SimFrameSource {
public:
    static constexpr uint64_t kOwnIp = 0x0C;
    static constexpr uint64_t kCameraIp = 0x14;
    static constexpr uint64_t kStreamPort = 0x18;
    static constexpr uint64_t kEnable = 0x3C;
    static constexpr uint32_t kEnableBit = 1u << 0;
    static constexpr size_t kDepth = 4;

    struct Counters {
        uint64_t packets = 0;
        uint64_t frames = 0;  // whole frames put together
        uint64_t lost = 0;
        uint64_t droppedForeign = 0;    // datagrams from another sender than the camera
        uint64_t droppedMalformed = 0;  // datagrams that are no GVSP packet
        uint64_t bindFailures = 0;
    };

    explicit SimGvspReceiver(uint32_t channel);
    ~SimGvspReceiver() override;
    SimGvspReceiver(const SimGvspReceiver&) = delete;
    SimGvspReceiver& operator=(const SimGvspReceiver&) = delete;

    // A write of a decoder register (offset from the decoder's base).
    void WriteRegister(uint64_t offset, uint32_t value);
    Counters CountersOf() const;
    // Ends the decoder's thread and closes its socket.
    void Stop();

    Feed Take(std::vector<uint8_t>& frame) override;
    int32_t ImageIdOfFrame() const override;
    void DropWaiting() override;

private:
    // A whole frame, or a run of lost ones.
    struct Arrival {
        uint32_t lost = 0;
        uint16_t imageId = 0;
        std::vector<uint8_t> bytes;
    };

    void Start();
    void Run(int socket, int wake, uint32_t cameraIp);
    void Deliver(const SimGvspAssembler::Outcome& outcome, SimGvspAssembler::Frame& frame);
    void PushFrameLocked(uint16_t imageId, std::vector<uint8_t> bytes);
    void PushLostLocked(uint32_t count);
    // Joins neighbouring runs of lost frames.
    void MergeLostLocked();

    const uint32_t m_channel;
    std::atomic<uint32_t> m_ownIp{0};
    std::atomic<uint32_t> m_cameraIp{0};
    std::atomic<uint32_t> m_port{0};
    int32_t m_takenId = -1;  // touched by the DMA channel's thread only

    std::mutex m_control;  // start and stop
    bool m_running = false;
    int m_wake = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;  // the arrivals and the counters
    std::condition_variable m_arrived;
    std::deque<Arrival> m_arrivals;
    Counters m_counters;
};
