#pragma once

// The queue of frames from a stream to the board's dispatchers. Frames wait in
// a software queue and move into the dispatchers' hardware queues (one first
// descriptor per channel and frame) while the hardware has room. Room is
// counted in credits: a flush takes one per frame, the stream-handler thread
// returns one per frame it takes from the board, a stream start refills them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "VNFlexMutex.h"
#include "WD_Types.h"

class DMAController;
class VNFrameMemoryDescriptor;
class WD_Library;

class StreamFrameQueueManager {
public:
    static constexpr uint32_t kDefaultMaxDepth = 255;
    static constexpr uint32_t kLogLevelOff = 0xFFFFFFFF;

    // channels: the stream's channel list; controllers: the device's DMA
    // controllers, indexed by channel. A channel without a controller adds
    // no dispatcher.
    StreamFrameQueueManager(const std::vector<uint32_t>& channels,
                            const std::vector<std::shared_ptr<DMAController>>& controllers, WD_Library* driver,
                            WDC_DEVICE_HANDLE device);
    // Logs the operation counters.
    ~StreamFrameQueueManager();
    StreamFrameQueueManager(const StreamFrameQueueManager&) = delete;
    StreamFrameQueueManager& operator=(const StreamFrameQueueManager&) = delete;

    void Add(const std::shared_ptr<VNFrameMemoryDescriptor>& frame);
    // Removes every queued entry of the frame.
    void Remove(const VNFrameMemoryDescriptor* frame);
    // Moves frames to the hardware while credits last. 0.
    int flush();
    // Stream start: credits back to the maximum depth.
    void Start();
    // Stream stop: the software queue is dropped.
    void Stop();
    // One frame left the hardware queue.
    void ReturnCredit() { m_credits.fetch_add(1); }
    // Frames in the software queue that wait for a credit (read without the lock).
    size_t Waiting() const { return m_waiting.load(std::memory_order_relaxed); }

    uint16_t MaxDepth() const { return m_maxDepth; }
    int64_t Credits() const { return m_credits.load(); }
    size_t Queued();
    const std::vector<uint32_t>& DispatcherBases() const { return m_bases; }

    uint32_t AddOperationsCount() const { return m_adds.load(); }
    uint32_t StartOperationsCount() const { return m_starts.load(); }
    uint32_t StopOperationsCount() const { return m_stops.load(); }
    uint32_t FlushOperationsCount() const { return m_flushes.load(); }
    uint32_t WriteDescriptorCount() const { return m_descriptorWrites.load(); }

private:
    bool TakeCredit();
    void WriteFirstDescriptors(VNFrameMemoryDescriptor& frame);

    VN_FlexMutex m_lock;
    std::deque<std::shared_ptr<VNFrameMemoryDescriptor>> m_queue;
    std::vector<uint32_t> m_bases;
    WD_Library* m_driver;
    WDC_DEVICE_HANDLE m_device;
    uint32_t m_logLevel = kLogLevelOff;
    uint16_t m_maxDepth = kDefaultMaxDepth;
    std::atomic<int64_t> m_credits{0};
    std::atomic<size_t> m_waiting{0};  // m_queue's size, written under the lock
    std::atomic<uint32_t> m_adds{0};
    std::atomic<uint32_t> m_starts{0};
    std::atomic<uint32_t> m_stops{0};
    std::atomic<uint32_t> m_flushes{0};
    std::atomic<uint32_t> m_descriptorWrites{0};
};
