#pragma once

// A simulated board with what the DMA road needs, set up the way the open
// and the descriptor load leave it: system controller with the DMA facility,
// one DMA controller per channel (dispatcher at 0x8000 + 0x100 x channel,
// interrupt number = channel, board writes host), the interrupt-number map
// and the global-interrupts controller. Helpers announce buffers and run a
// stream.

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DMAController.h"
#include "DMALayouts.h"
#include "GlobalInterruptsController.h"
#include "StreamThreadHandler.h"
#include "SystemController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"

namespace DmaTest {

constexpr uint32_t kDispatcherBase = 0x8000;
constexpr uint32_t kDispatcherStride = 0x100;
constexpr uint64_t kBufferBytes = 64 * 1024;

inline void SetConf(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

inline uint32_t DispatcherBase(uint32_t channel) { return kDispatcherBase + kDispatcherStride * channel; }

class DmaBoard {
public:
    explicit DmaBoard(uint32_t channels = 1, bool singleStreamHandler = false, unsigned slot = 0) : m_board(slot) {
        VNHW_HANDLE_STRUCT& record = m_board.Record();
        record.singleStreamHandler = singleStreamHandler;
        record.systemController = std::make_shared<SystemController>(record);
        record.systemController->Init();
        record.systemController->SetEnabledFacilities();
        record.dmaChannelMap.assign(32, -1);
        record.interruptMap.assign(32, -1);
        for (uint32_t channel = 0; channel < channels; ++channel) {
            Json::Value section;
            section["bar"] = 2;
            char base[16];
            std::snprintf(base, sizeof(base), "0x%X", DispatcherBase(channel));
            section["base_address"] = base;
            auto controller = std::make_shared<DMAController>(record, section);
            controller->channel.direction = StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
            controller->channel.channelIndex = static_cast<uint8_t>(channel);
            controller->SetInterrupt(channel);
            record.dmaControllers.push_back(controller);
            record.dmaChannelMap[channel] = static_cast<int32_t>(channel);
        }
        record.globalInterruptsController = std::make_shared<GlobalInterruptsController>(record, false, Json::Value());
        if (singleStreamHandler) VNHW_StartSingleStreamHandler(record);
    }

    ~DmaBoard() {
        VNHW_HANDLE_STRUCT& record = m_board.Record();
        record.globalInterruptsController->DeviceDisable();
        VNHW_StopSingleStreamHandler(record);
    }

    VNHWHANDLE Handle() const { return m_board.Handle(); }
    VNHW_HANDLE_STRUCT& Record() const { return m_board.Record(); }
    VNHWTestBoard& Board() { return m_board; }

    // Announces `count` library-allocated buffers; their ids in order.
    std::vector<uint64_t> Announce(VNHWDMA_STREAM& stream, size_t count, uint64_t bytes = kBufferBytes) {
        std::vector<uint64_t> ids;
        for (size_t i = 0; i < count; ++i) {
            _BUFFER_DATA_CHUNK chunk{nullptr, bytes};
            VNHW_BufferAnnounceParams params{Handle(),
                                             &stream,
                                             std::make_shared<DMALayout_Normal>(4096, 1, 1,
                                                                                DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST),
                                             &chunk,
                                             1,
                                             nullptr,
                                             VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED,
                                             0};
            uint64_t id = ~0ull;
            EXPECT_EQ(VNHW_BufferAnnounce(params, &id), HW_OK);
            ids.push_back(id);
        }
        return ids;
    }

    void QueueAll(VNHWDMA_STREAM& stream) {
        for (auto& entry : stream.buffers) VNHW_DMAStreamFrameToQueue(Handle(), &stream, entry.second);
    }

private:
    VNHWTestBoard m_board;
};

// What the frame callback saw, per channel.
struct Received {
    std::mutex mutex;
    std::vector<uint32_t> sequences;
    std::vector<std::thread::id> threads;
    std::atomic<int> count{0};
    bool requeue = true;
    VNHWHANDLE handle{};

    static void Callback(const DmaCallbackPapams& params) {
        Received& self = *static_cast<Received*>(params.context);
        {
            std::lock_guard<std::mutex> guard(self.mutex);
            self.sequences.push_back(params.sequence);
            self.threads.push_back(std::this_thread::get_id());
        }
        if (self.requeue) {
            auto found = params.stream->buffers.find(params.sequence);
            if (found != params.stream->buffers.end())
                VNHW_DMAStreamFrameToQueue(self.handle, params.stream, found->second);
        }
        self.count.fetch_add(1);
    }

    std::vector<uint32_t> Sequences() {
        std::lock_guard<std::mutex> guard(mutex);
        return sequences;
    }
};

// Waits up to `limit` for `count` callbacks; true when they came.
inline bool WaitFor(const std::atomic<int>& counter, int count,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (counter.load() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= count;
}

}  // namespace DmaTest
