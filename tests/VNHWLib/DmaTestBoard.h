#pragma once

// Boards with what the DMA road needs, set up the way the open and the
// descriptor load leave them: system controller with the DMA facility, one
// DMA controller per channel (dispatcher at 0x10000 + 0x200 x channel, where
// the simulated board has them;
// interrupt number = channel, board writes host), the interrupt-number map
// and the global-interrupts controller. DmaBoard is the simulated board;
// FakeDriverDmaBoard is a board behind the real kernel-driver adapter and the
// fake driver, whose interrupts come as signal 44. Helpers announce buffers,
// run a stream and run the whole frame road.

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DMAController.h"
#include "DEVICE_INFO_DATA.h"
#include "DMALayouts.h"
#include "FakeDriver.h"
#include "GlobalInterruptsController.h"
#include "StreamThreadHandler.h"
#include "SystemController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHWTestBoard.h"
#include "VNHW_DMA_STATE.h"
#include "VNSettings.h"
#include "WD_Library.h"
#include "VNTestWait.h"

namespace DmaTest {

constexpr uint32_t kDispatcherBase = 0x10000;
constexpr uint32_t kDispatcherStride = 0x200;
constexpr uint64_t kBufferBytes = 64 * 1024;

inline void SetConf(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

inline uint32_t DispatcherBase(uint32_t channel) { return kDispatcherBase + kDispatcherStride * channel; }

// Builds the DMA part of an opened record (see the top of this file).
inline void BuildDmaRecord(VNHW_HANDLE_STRUCT& record, uint32_t channels, bool singleStreamHandler) {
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

// Interrupts off and the single stream-handler thread stopped.
inline void TearDownDmaRecord(VNHW_HANDLE_STRUCT& record) {
    record.globalInterruptsController->DeviceDisable();
    VNHW_StopSingleStreamHandler(record);
}

// Announces `count` library-allocated buffers; their ids in order.
inline std::vector<uint64_t> AnnounceBuffers(VNHWHANDLE handle, VNHWDMA_STREAM& stream, size_t count,
                                             uint64_t bytes = kBufferBytes) {
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < count; ++i) {
        _BUFFER_DATA_CHUNK chunk{nullptr, bytes};
        VNHW_BufferAnnounceParams params{
            handle,
            &stream,
            std::make_shared<DMALayout_Normal>(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST),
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

inline void QueueAllBuffers(VNHWHANDLE handle, VNHWDMA_STREAM& stream) {
    for (auto& entry : stream.buffers) VNHW_DMAStreamFrameToQueue(handle, &stream, entry.second);
}

class DmaBoard {
public:
    explicit DmaBoard(uint32_t channels = 1, bool singleStreamHandler = false, unsigned slot = 0) : m_board(slot) {
        BuildDmaRecord(m_board.Record(), channels, singleStreamHandler);
    }

    ~DmaBoard() { TearDownDmaRecord(m_board.Record()); }

    VNHWHANDLE Handle() const { return m_board.Handle(); }
    VNHW_HANDLE_STRUCT& Record() const { return m_board.Record(); }
    VNHWTestBoard& Board() { return m_board; }

    std::vector<uint64_t> Announce(VNHWDMA_STREAM& stream, size_t count, uint64_t bytes = kBufferBytes) {
        return AnnounceBuffers(Handle(), stream, count, bytes);
    }
    void QueueAll(VNHWDMA_STREAM& stream) { QueueAllBuffers(Handle(), stream); }

private:
    VNHWTestBoard m_board;
};

// A board behind the real kernel-driver adapter: a node of the fake driver
// that plays DMA channel 0, opened in a slot of the device table the way the
// open leaves it. Frames reach the hardware layer's interrupt handler through
// queued signal 44.
class FakeDriverDmaBoard {
public:
    static constexpr uint32_t kVendorId = 0x1D2A;
    static constexpr uint32_t kDeviceId = 0x0300;
    static constexpr uint64_t kCapabilities = 0x5010;  // BAR 2: DMA and version registers
    static constexpr uint32_t kCapabilitiesWord = 0x201;
    static constexpr size_t kBarBytes = 0x20000;  // room for the dispatchers

    explicit FakeDriverDmaBoard(bool singleStreamHandler = false, unsigned slot = 0)
        : m_fake(FakeFolder()), m_board(AddNode(m_fake, slot), slot) {
        EXPECT_EQ(0u, m_board.OpenStatus());
        BuildDmaRecord(Record(), 1, singleStreamHandler);
        m_fake.PlayDma(static_cast<int>(slot), DispatcherBase(0), 0);
    }

    ~FakeDriverDmaBoard() { TearDownDmaRecord(Record()); }

    FakeDriverDmaBoard(const FakeDriverDmaBoard&) = delete;
    FakeDriverDmaBoard& operator=(const FakeDriverDmaBoard&) = delete;

    VNHWHANDLE Handle() const { return m_board.Handle(); }
    VNHW_HANDLE_STRUCT& Record() const { return m_board.Record(); }
    FakeDriver& Fake() { return m_fake; }

    std::vector<uint64_t> Announce(VNHWDMA_STREAM& stream, size_t count, uint64_t bytes = kBufferBytes) {
        return AnnounceBuffers(Handle(), stream, count, bytes);
    }
    void QueueAll(VNHWDMA_STREAM& stream) { QueueAllBuffers(Handle(), stream); }

private:
    // Adds the node that plays the board; returns the driver table that
    // opens it through the real adapter.
    static WD_Library* AddNode(FakeDriver& fake, unsigned slot) {
        FakeDriver::Node& node = fake.AddNode(static_cast<int>(slot), kVendorId, kDeviceId, {3, 0, 0}, kBarBytes);
        std::memcpy(node.bars[2].data() + kCapabilities, &kCapabilitiesWord, sizeof(kCapabilitiesWord));
        // A frame road sends thousands of requests, some from signal context.
        fake.RecordRequests(false);
        return new WD_Library();
    }

    static std::string FakeFolder() {
        const char* unique = std::getenv("VN_TEST_UNIQUE");
        return std::string("/tmp/") + (unique != nullptr ? unique : "vntest") + "-fakedriver";
    }

    FakeDriver m_fake;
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

// True once `counter` reaches `count` (see VNTest::WaitUntil for the limit).
inline bool WaitFor(const std::atomic<int>& counter, int count) {
    return VNTest::WaitUntil([&] { return counter.load() >= count; });
}

// The frame road on DMA channel 0 of `board` (a DmaBoard or a
// FakeDriverDmaBoard) with `buffers` buffers of 64 KiB: callback registration,
// stream start, reset, start, flush, at least 40 callbacks that queue their
// buffer again, stop, reset, stream stop, free. The ids the callbacks saw.
template <class Board>
std::vector<uint32_t> RunFrameRoad(Board& board, size_t buffers) {
    Received received;
    received.handle = board.Handle();
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};

    EXPECT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    EXPECT_EQ(VNHW_DMACallbackRegister(board.Handle(), &Received::Callback, nullptr, &received), HW_OK);
    const std::vector<uint64_t> ids = board.Announce(stream, buffers);
    std::vector<uint64_t> expected;
    for (size_t i = 0; i < buffers; ++i) expected.push_back(i);
    EXPECT_EQ(ids, expected);
    board.QueueAll(stream);

    EXPECT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_OK);
    EXPECT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_OK);
    EXPECT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_OK);
    EXPECT_EQ(VNHW_DMAStreamFrameFlush(&stream), HW_OK);
    EXPECT_TRUE(WaitFor(received.count, 20));
    // The road keeps running on the buffers the callbacks queued again.
    EXPECT_TRUE(WaitFor(received.count, 40));

    EXPECT_EQ(VNHW_DMAStop(board.Handle(), 0), HW_OK);
    EXPECT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_OK);
    EXPECT_EQ(VNHW_DMAStreamStop(board.Handle(), &stream), HW_OK);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
    EXPECT_EQ(VNHW_AtomicLoad(board.Record().dmaStreams[0]), nullptr);
    EXPECT_TRUE(stream.buffers.empty());
    // A stopped stream gets nothing more.
    const size_t delivered = received.Sequences().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(received.Sequences().size(), delivered);
    return received.Sequences();
}

// The ids run 0, 1, ..., buffers - 1, 0, ... without a gap, at least 20 of them.
inline void ExpectFramesInOrder(const std::vector<uint32_t>& sequences, size_t buffers) {
    ASSERT_GE(sequences.size(), 20u);
    for (size_t i = 0; i < sequences.size(); ++i) ASSERT_EQ(sequences[i], i % buffers) << "callback " << i;
}

}  // namespace DmaTest
