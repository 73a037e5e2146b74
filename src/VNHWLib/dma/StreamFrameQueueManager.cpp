/*
 * Feeds frame buffers to the board's DMA dispatchers in the order they were added. Add only queues
 * a frame; flush moves frames from the front while credits last and writes their first descriptors
 * to the dispatchers. The frame queue is guarded by m_lock, while credits and counters are
 * atomics, so the stream-handler thread can return a credit and check for waiting frames without
 * the lock. A frame in the software queue holds no credit, which is why Remove and Stop leave the
 * credit count alone.
 */
#include "StreamFrameQueueManager.h"

#include <mutex>

#include "DMAController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWLevelLog.h"
#include "VNSettings.h"
#include "sgdma_dispatcher.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr unsigned kCapacityShift = 16;  // bits 31-16 of the queue register

uint32_t ReadConf(const char* name, uint32_t fallback) {
    uint32_t value = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, fallback, true, nullptr);
    return value;
}

}  // namespace

StreamFrameQueueManager::StreamFrameQueueManager(const std::vector<uint32_t>& channels,
                                                 const std::vector<std::shared_ptr<DMAController>>& controllers,
                                                 WD_Library* driver, WDC_DEVICE_HANDLE device)
    : m_lock(VN_FlexMutex::Fast, nullptr), m_driver(driver), m_device(device) {
    m_logLevel = ReadConf("LogLevel.StreamFrameQueueManager", kLogLevelOff);
    m_maxDepth = static_cast<uint16_t>(ReadConf("Stream.hwQueueMaxDepth", kDefaultMaxDepth));
    for (uint32_t channel : channels) {
        // Skipped channels leave no gap in m_bases, so a position there is not a channel number.
        if (channel >= controllers.size() || !controllers[channel]) continue;
        const uint32_t base = controllers[channel]->dispatcherBase;
        m_bases.push_back(base);
        if (m_driver == nullptr) continue;
        const uint32_t queue =
            VNHW_RegisterRead32(*m_driver, m_device, SGDMA_DISPATCHER_BAR, base + SGDMA_CSR_HW_QUEUE);
        // A register value of 0x00800003 gives a capacity of 0x80 = 128, which lowers a depth of
        // 255 to 128. The smallest capacity wins because a frame goes to every dispatcher in
        // m_bases.
        const uint32_t capacity = queue >> kCapacityShift;
        if (capacity < m_maxDepth) {
            VNLOG_AT_LEVEL(m_logLevel, "Set Queued hw buffer 0x%x max depth=%u(prev=%u)", base, capacity, m_maxDepth);
            m_maxDepth = static_cast<uint16_t>(capacity);
        }
    }
    m_credits.store(m_maxDepth);
}

StreamFrameQueueManager::~StreamFrameQueueManager() {
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "AddOperationsCount %u, StartOperationsCount %u, StopOperationsCount %u, FlushOperationsCount %u, "
          "WriteDescriptorCount %u",
          m_adds.load(), m_starts.load(), m_stops.load(), m_flushes.load(), m_descriptorWrites.load());
}

void StreamFrameQueueManager::Add(const std::shared_ptr<VNFrameMemoryDescriptor>& frame) {
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    m_queue.push_back(frame);
    m_waiting.store(m_queue.size(), std::memory_order_relaxed);
    m_adds.fetch_add(1);
    VNLOG_AT_LEVEL(m_logLevel, "Added buffer %p to software queue. Software queue size: %u", frame->GetBufferPtr(),
                   static_cast<unsigned>(m_queue.size()));
}

void StreamFrameQueueManager::Remove(const VNFrameMemoryDescriptor* frame) {
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    // Matching is by address, and erase returns the next entry, so the iterator is not advanced
    // again after a removal.
    for (auto it = m_queue.begin(); it != m_queue.end();) it = (it->get() == frame) ? m_queue.erase(it) : it + 1;
    m_waiting.store(m_queue.size(), std::memory_order_relaxed);
}

bool StreamFrameQueueManager::TakeCredit() {
    // fetch_sub returns the old value: with 1 credit left the call succeeds and leaves 0; with 0
    // left the count dips to -1 and is put back. Undoing by addition keeps a credit returned by
    // another thread in between.
    if (m_credits.fetch_sub(1) > 0) return true;
    m_credits.fetch_add(1);
    return false;
}

void StreamFrameQueueManager::WriteFirstDescriptors(VNFrameMemoryDescriptor& frame) {
    uint64_t section = 0;
    // The section number follows the order of m_bases: with two dispatchers and both lookups
    // succeeding, the first gets section 0 and the second section 1.
    for (uint32_t base : m_bases) {
        m_descriptorWrites.fetch_add(1);
        uint64_t address = 0;
        if (frame.GetSegmentSectionFirstDescriptorPhysicalAddr(section, address) != 0) continue;
        VNLOG_AT_LEVEL(m_logLevel, "Writing 1st descriptor to hardware queue, DMA_ADDR %lX",
                       static_cast<unsigned long>(address));
        if (m_driver != nullptr) write_first_descriptor(*m_driver, m_device, base, address);
        ++section;
    }
}

int StreamFrameQueueManager::flush() {
    m_flushes.fetch_add(1);
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    // The empty test must come first, or a flush with nothing queued would use up a credit.
    // Holding the lock throughout keeps concurrent flushes from mixing up the frame order.
    while (!m_queue.empty() && TakeCredit()) {
        VNFrameMemoryDescriptor& frame = *m_queue.front();
        VNLOG_AT_LEVEL(m_logLevel, "Flushing buffer %p from software to hardware queue. Total count=%u",
                       frame.GetBufferPtr(), static_cast<unsigned>(m_queue.size()));
        WriteFirstDescriptors(frame);
        // Popped only after the write, because the queue's shared pointer keeps the frame alive
        // while the reference is in use.
        m_queue.pop_front();
    }
    m_waiting.store(m_queue.size(), std::memory_order_relaxed);
    return 0;
}

void StreamFrameQueueManager::Start() {
    m_credits.store(m_maxDepth);
    m_starts.fetch_add(1);
}

void StreamFrameQueueManager::Stop() {
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    m_queue.clear();
    m_waiting.store(0, std::memory_order_relaxed);
    m_stops.fetch_add(1);
}

size_t StreamFrameQueueManager::Queued() {
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    return m_queue.size();
}
