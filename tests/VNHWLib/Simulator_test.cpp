// The simulator's driver table and the simulated board behind it.

#include "SimInterruptStatus.h"
#include "SimRegisterModel.h"
#include "WD_DeviceOwner.h"
#include "WD_Device_Software.h"
#include "WD_Library.h"
#include "WD_SofwareStreamChannel.h"

#include "VNSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kBlock = WD_Device_Software::kBlockSize;

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

void SetConf(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

// A device record with DMA channels and announced frame buffers.
class FakeBoardOwner : public WD_DeviceOwner {
public:
    std::vector<WD_SimDmaChannel> channels;
    // Buffers per channel position, by buffer id.
    std::map<size_t, std::map<uint16_t, std::vector<uint8_t>>> frames;
    mutable std::mutex mutex;
    mutable std::atomic<int> frameLookups{0};

    size_t WD_SimDmaChannelCount() const override { return channels.size(); }
    bool WD_SimDmaChannelAt(size_t position, WD_SimDmaChannel& channel) const override {
        if (position >= channels.size()) return false;
        channel = channels[position];
        return true;
    }
    size_t WD_SimStreamFrameCount(size_t position) const override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = frames.find(position);
        return it == frames.end() ? 0 : it->second.size();
    }
    bool WD_SimStreamFrame(size_t position, uint16_t bufferId, WD_SimFrame& frame) const override {
        frameLookups.fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = frames.find(position);
        if (it == frames.end()) return false;
        const auto buffer = it->second.find(bufferId);
        if (buffer == it->second.end()) return false;
        frame.data = const_cast<uint8_t*>(buffer->second.data());
        frame.bytes = buffer->second.size();
        return true;
    }
    void Announce(size_t position, uint16_t id, size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        frames[position][id].assign(bytes, 0xEE);
    }
    std::vector<uint8_t> Frame(size_t position, uint16_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        return frames[position][id];
    }
};

class Simulator : public ::testing::Test {
protected:
    Simulator() {
        library.LoadWdLibrary("");
        card.nodeIndex = 0;
    }
    ~Simulator() override { Close(); }

    void Open() {
        ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceOpen(&device, &card, &owner, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, device);
    }
    void Close() {
        library.WDC_PciDeviceClose(device);
        device = nullptr;
    }
    WD_Device_Software& Board() { return *static_cast<WD_Device_Software*>(device); }

    uint32_t Read32(uint32_t bar, uint64_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(WD_STATUS_SUCCESS,
                  library.WDC_ReadAddrBlock(device, bar, offset, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
        return value;
    }
    uint32_t Write32(uint32_t bar, uint64_t offset, uint32_t value) {
        return library.WDC_WriteAddrBlock(device, bar, offset, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT);
    }

    WD_Library_SoftwareSimulator library;
    WD_PCI_CARD_INFO card{};
    FakeBoardOwner owner;
    WDC_DEVICE_HANDLE device = nullptr;
};

TEST_F(Simulator, RegistersReadBackPerBlock) {
    Open();
    ASSERT_EQ(WD_STATUS_SUCCESS, Write32(0, 0x1234, 0xA5A5A5A5));
    EXPECT_EQ(0xA5A5A5A5u, Read32(0, 0x1234));
    EXPECT_EQ(0u, Read32(1, 0x1234)) << "BAR 0 has a block of its own";

    ASSERT_EQ(WD_STATUS_SUCCESS, Write32(1, 0x2000, 77));
    EXPECT_EQ(77u, Read32(3, 0x2000)) << "BARs 1 to 5 share one block";
    EXPECT_EQ(77u, Read32(5, 0x2000));
}

TEST_F(Simulator, PresetsTheBoardRegisters) {
    Open();
    struct Case {
        uint32_t bar;
        uint64_t offset;
        uint32_t value;
    };
    const Case cases[] = {{2, 0x5010, 0xA0201}, {2, 0x8018, 2}, {2, 0x6408, 160}, {0, 0x40100C, 8}, {0, 0x400020, 8},
                          {2, 0x501C, 6},       {2, 0x5020, 3}, {2, 0x502C, 6},   {2, 0x5024, 9400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.value, Read32(c.bar, c.offset));
    }
}

TEST_F(Simulator, AccessesPastTheBlockFail) {
    Open();
    uint32_t value = 0;
    struct Case {
        uint32_t bar;
        uint64_t offset;
        uint32_t bytes;
        uint32_t status;
    };
    const Case cases[] = {
        {0, kBlock - 4, 4, WD_STATUS_SUCCESS},    {2, kBlock - 4, 4, WD_STATUS_SUCCESS},
        {0, kBlock - 3, 4, WD_SIM_OUT_OF_MEMORY}, {2, kBlock, 4, WD_SIM_OUT_OF_MEMORY},
        {2, ~0ull - 1, 4, WD_SIM_OUT_OF_MEMORY},  {0, 0, 0, WD_STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.status, library.WDC_ReadAddrBlock(device, c.bar, c.offset, c.bytes, &value, WDC_MODE_32,
                                                      WDC_ADDR_RW_DEFAULT));
        EXPECT_EQ(c.status, library.WDC_WriteAddrBlock(device, c.bar, c.offset, c.bytes, &value, WDC_MODE_32,
                                                       WDC_ADDR_RW_DEFAULT));
    }
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_ReadAddrBlock(nullptr, 0, 0, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
}

TEST_F(Simulator, TableEntriesWithoutBoardEffects) {
    Open();
    WD_PCI_CONFIG_DUMP dump{};
    uint16_t value = 0;
    dump.pBuffer = &value;
    dump.dwOffset = 0x34;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WD_PciConfigDumpImp(device, &dump));
    EXPECT_EQ(16, value);
    dump.dwOffset = 0x12;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WD_PciConfigDumpImp(device, &dump));
    EXPECT_EQ(0x42, value);
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WD_PciConfigDumpImp(device, nullptr));

    WDC_PCI_SCAN_RESULT scan{};
    scan.dwNumDevices = 5;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciScanDevices(1, 2, &scan));
    EXPECT_EQ(5u, scan.dwNumDevices) << "the simulator leaves the scan result untouched";
    EXPECT_EQ(0x20000000u, library.MaxLockSize());
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceClose(nullptr));
}

TEST_F(Simulator, PinningDescribesTheBufferAsOnePage) {
    Open();
    std::vector<uint8_t> buffer(10000);
    WD_DMA* dma = nullptr;
    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_DMASGBufLock(device, buffer.data(), 0xC8, 10000, &dma));
    ASSERT_NE(nullptr, dma);
    const uint64_t address = reinterpret_cast<uint64_t>(buffer.data());
    EXPECT_EQ(address, dma->pUserAddr);
    EXPECT_EQ(address, dma->pKernelAddr);
    EXPECT_EQ(10000u, dma->dwBytes);
    EXPECT_EQ(0xC8u, dma->dwOptions);
    ASSERT_EQ(1u, dma->dwPages);
    EXPECT_EQ(address, dma->Page[0].pPhysicalAddr);
    EXPECT_EQ(10000u, dma->Page[0].dwBytes);
    EXPECT_EQ(dma, Board().Dma());
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_DMASyncCpu(dma));
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_DMABufUnlock(dma));
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_DMASGBufLock(device, buffer.data(), 0, 16, nullptr));
}

// A model that counts and shifts what passes through its range.
class DoublingModel : public SimRegisterModel {
public:
    int reads = 0;
    int writes = 0;
    uint64_t lastOffset = 0;
    uint32_t lastBytes = 0;
    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override {
        ++reads;
        lastOffset = offset;
        lastBytes = bytes;
        for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(window[offset + i] * 2);
    }
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        ++writes;
        lastOffset = offset;
        lastBytes = bytes;
        SimRegisterModel::Write(offset, bytes, data, window);
    }
};

TEST_F(Simulator, RegisterModelsSeeTheirPartOfEveryAccess) {
    Open();
    auto model = std::make_shared<DoublingModel>();
    ASSERT_TRUE(Board().AttachRegisterModel(2, 0x3004, 4, model));

    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(WD_STATUS_SUCCESS,
              library.WDC_WriteAddrBlock(device, 4, 0x3000, 12, bytes, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_EQ(1, model->writes);
    EXPECT_EQ(0u, model->lastOffset);
    EXPECT_EQ(4u, model->lastBytes);

    uint8_t back[12] = {};
    ASSERT_EQ(WD_STATUS_SUCCESS,
              library.WDC_ReadAddrBlock(device, 2, 0x3002, 4, back, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_EQ(1, model->reads);
    EXPECT_EQ(0u, model->lastOffset);
    EXPECT_EQ(2u, model->lastBytes) << "the model sees only its clipped part";
    EXPECT_EQ(3, back[0]);
    EXPECT_EQ(4, back[1]);
    EXPECT_EQ(10, back[2]);
    EXPECT_EQ(12, back[3]);

    EXPECT_EQ(0, Read32(0, 0x3004) & 0xFF) << "BAR 0 is not routed through a BAR 2 model";
    EXPECT_EQ(1, model->reads);
}

TEST_F(Simulator, RegisterModelsMustFitAndNotOverlap) {
    Open();
    auto model = std::make_shared<SimRegisterModel>();
    struct Case {
        uint32_t bar;
        uint64_t offset;
        uint64_t length;
        bool attached;
    };
    const Case cases[] = {
        {0, 0x100, 0x10, true},   {0, 0x108, 4, false},
        {0, 0xFC, 8, false},      {0, 0x110, 4, true},
        {1, 0x100, 0x10, true},   {3, 0x100, 4, false},
        {0, kBlock - 4, 4, true}, {0, kBlock - 4, 8, false},
        {0, 0x200, 0, false},     {2, SimInterruptStatus::kOffset, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.attached, Board().AttachRegisterModel(c.bar, c.offset, c.length, model));
    }
    EXPECT_FALSE(Board().AttachRegisterModel(0, 0x300, 4, nullptr));
}

// ---- interrupt word -------------------------------------------------------------

TEST(SimInterruptStatusWord, AcknowledgeClearsOnlyWhatTheReaderSaw) {
    uint32_t word = 0;
    SimInterruptStatus status(&word);
    status.Raise(0);
    uint32_t read = 0;
    status.Read(0, 4, reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&read));
    EXPECT_EQ(1u, read);
    status.Raise(1);  // another channel, after the read
    const uint32_t zero = 0;
    status.Write(0, 4, reinterpret_cast<const uint8_t*>(&zero), reinterpret_cast<uint8_t*>(&word));
    EXPECT_EQ(2u, status.Pending()) << "the unseen bit stays pending";

    status.Read(0, 4, reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&read));
    const uint32_t keepBit1 = 2;
    status.Raise(3);
    status.Write(0, 4, reinterpret_cast<const uint8_t*>(&keepBit1), reinterpret_cast<uint8_t*>(&word));
    EXPECT_EQ(0xAu, status.Pending()) << "bits written as 1 are not acknowledged";
}

// ---- DMA channels ---------------------------------------------------------------

// Interrupt callback state of the channel tests.
struct InterruptLog {
    WD_Library* library = nullptr;
    WDC_DEVICE_HANDLE device = nullptr;
    std::vector<WD_SimDmaChannel> channels;
    std::mutex mutex;
    std::vector<uint32_t> sequences;  // channel 0's sequence register at each of its interrupts
    std::atomic<int> calls{0};
    std::atomic<int> inconsistencies{0};
    std::atomic<int> concurrent{0};
    std::atomic<int> overlaps{0};
    std::map<size_t, uint32_t> frameCounts;  // announced frames per position, read only
};

uint32_t ReadReg(InterruptLog& log, uint32_t bar, uint64_t offset) {
    uint32_t value = 0;
    log.library->WDC_ReadAddrBlock(log.device, bar, offset, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT);
    return value;
}

// Serves an interrupt the way the interrupt path does: read the pending word,
// read each pending channel's sequence register, acknowledge.
void ServeInterrupt(void* data) {
    InterruptLog& log = *static_cast<InterruptLog*>(data);
    if (log.concurrent.fetch_add(1) != 0) log.overlaps.fetch_add(1);
    const uint32_t pending = ReadReg(log, 2, SimInterruptStatus::kOffset);
    for (size_t k = 0; k < log.channels.size(); ++k) {
        if ((pending & (1u << log.channels[k].interruptNumber)) == 0) continue;
        const uint32_t sequence = ReadReg(log, 2, log.channels[k].dispatcherBase + 0x10) >> 16;
        const uint32_t counter =
            ReadReg(log, 0, WD_Device_Software::kFrameCounterBase + WD_Device_Software::kFrameCounterStride * k);
        // A pending channel has written the sequence of its latest frame.
        const auto frames = log.frameCounts.find(k);
        if (frames != log.frameCounts.end() && frames->second != 0 && sequence != (counter - 1) % frames->second)
            log.inconsistencies.fetch_add(1);
        if (k == 0) {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.sequences.push_back(sequence);
        }
    }
    const uint32_t acknowledge = 0;
    log.library->WDC_WriteAddrBlock(log.device, 2, SimInterruptStatus::kOffset, 4, &acknowledge, WDC_MODE_32,
                                    WDC_ADDR_RW_DEFAULT);
    log.calls.fetch_add(1);
    log.concurrent.fetch_sub(1);
}

class SimulatorChannels : public Simulator {
protected:
    SimulatorChannels() {
        owner.channels = {{0, 0x1000}, {1, 0x2000}};
        log.library = &library;
        log.channels = owner.channels;
    }
    ~SimulatorChannels() override {
        if (device != nullptr) {
            Write32(2, 0x1004, WD_SofwareStreamChannel::kStopFetch);
            Write32(2, 0x2004, WD_SofwareStreamChannel::kStopFetch);
        }
    }
    void Enable() {
        log.device = device;
        ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_IntEnable(device, nullptr, 0, 0, ServeInterrupt, &log, 0));
    }
    std::vector<uint32_t> Sequences() {
        std::lock_guard<std::mutex> lock(log.mutex);
        return log.sequences;
    }
    uint32_t FrameCounter(size_t k) {
        return Read32(0, WD_Device_Software::kFrameCounterBase + WD_Device_Software::kFrameCounterStride * k);
    }

    InterruptLog log;
};

TEST_F(SimulatorChannels, DispatcherQueuesReportANonZeroCapacity) {
    Open();
    // Before interrupts are enabled, as the stream set-up reads it.
    EXPECT_EQ(WD_Device_Software::kDispatcherQueueDepth, Read32(2, 0x100C) >> 16);
    EXPECT_EQ(WD_Device_Software::kDispatcherQueueDepth, Read32(2, 0x200C) >> 16);
    EXPECT_EQ(0u, Read32(2, 0x100C) & 0xFFFF) << "the fill level starts empty";
}

TEST_F(SimulatorChannels, EnablingTwiceKeepsOneSetOfChannelsAndReportsTheTruth) {
    Open();
    EXPECT_EQ(0, library.WDC_IntIsEnabled(device));
    Enable();
    EXPECT_EQ(2u, Board().ChannelCount());
    EXPECT_EQ(1, library.WDC_IntIsEnabled(device));
    Enable();
    EXPECT_EQ(2u, Board().ChannelCount());
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_IntDisable(device));
    EXPECT_EQ(0, library.WDC_IntIsEnabled(device));
    EXPECT_EQ(0, library.WDC_IntIsEnabled(nullptr));
}

TEST_F(SimulatorChannels, FetchControlStartsAndStopsOneThread) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
    Open();
    Enable();
    ASSERT_EQ(WD_STATUS_SUCCESS, Write32(2, 0x1004, WD_SofwareStreamChannel::kStartFetch));
    ASSERT_EQ(WD_STATUS_SUCCESS, Write32(2, 0x1004, WD_SofwareStreamChannel::kStartFetch));
    EXPECT_TRUE(Board().Channel(0)->IsRunning());
    EXPECT_FALSE(Board().Channel(1)->IsRunning());
    ASSERT_TRUE(WaitFor([&] { return FrameCounter(0) >= 100; })) << "no pause with a period of 0";

    Write32(2, 0x1000 + 4, 0x11);                             // other control values are ignored
    Write32(0, 0x1004, WD_SofwareStreamChannel::kStopFetch);  // so is BAR 0
    EXPECT_TRUE(Board().Channel(0)->IsRunning());

    ASSERT_EQ(WD_STATUS_SUCCESS, Write32(2, 0x1004, WD_SofwareStreamChannel::kStopFetch));
    EXPECT_FALSE(Board().Channel(0)->IsRunning());
    const uint32_t stopped = FrameCounter(0);
    const int calls = log.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stopped, FrameCounter(0));
    EXPECT_EQ(calls, log.calls.load());
    EXPECT_EQ(0u, FrameCounter(1));
}

TEST_F(SimulatorChannels, SequenceNumbersAreBufferIdsFromZero) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
    SetConf("VNHWLib.Demo_Device.FillBufferData.(Default)", 1);
    for (uint16_t id = 0; id < 3; ++id) owner.Announce(0, id, 64);
    log.frameCounts[0] = 3;
    Open();
    Enable();
    Write32(2, 0x1004, WD_SofwareStreamChannel::kStartFetch);
    ASSERT_TRUE(WaitFor([&] { return Sequences().size() >= 7; }));
    Write32(2, 0x1004, WD_SofwareStreamChannel::kStopFetch);

    const std::vector<uint32_t> sequences = Sequences();
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 1, 2, 0};
    EXPECT_EQ(expected, std::vector<uint32_t>(sequences.begin(), sequences.begin() + 7));
    const std::vector<uint8_t> first = owner.Frame(0, 0);
    EXPECT_NE(0xEE, first[0]) << "buffer 0 was filled";
    EXPECT_EQ(static_cast<uint8_t>(first[0] + 1), first[1]) << "the pattern counts up byte by byte";
    EXPECT_EQ(0, log.inconsistencies.load());
}

TEST_F(SimulatorChannels, MissingBufferWaitsWithoutSpinningAndNoFrameIsSignalled) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
    SetConf("VNHWLib.Demo_Device.FillBufferData.(Default)", 1);
    log.frameCounts[0] = 1;  // once buffer 0 is there
    Open();
    Enable();
    Write32(2, 0x1004, WD_SofwareStreamChannel::kStartFetch);
    ASSERT_TRUE(WaitFor([&] { return owner.frameLookups.load() >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(owner.frameLookups.load(), 1000) << "the channel thread spins while no buffer is there";
    EXPECT_EQ(0, log.calls.load());
    EXPECT_EQ(0u, FrameCounter(0));

    owner.Announce(0, 0, 16);
    ASSERT_TRUE(WaitFor([&] { return log.calls.load() >= 1; }));
    EXPECT_EQ(0u, Sequences().front());
}

TEST_F(SimulatorChannels, ConcurrentChannelsLoseNoInterruptAndNeverOverlapHandlers) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
    owner.Announce(0, 0, 4);
    owner.Announce(0, 1, 4);
    owner.Announce(1, 0, 4);
    owner.Announce(1, 1, 4);
    owner.Announce(1, 2, 4);
    log.frameCounts[0] = 2;
    log.frameCounts[1] = 3;
    Open();
    Enable();
    Write32(2, 0x1004, WD_SofwareStreamChannel::kStartFetch);
    Write32(2, 0x2004, WD_SofwareStreamChannel::kStartFetch);
    ASSERT_TRUE(WaitFor([&] { return log.calls.load() >= 2000; }));
    Write32(2, 0x1004, WD_SofwareStreamChannel::kStopFetch);
    Write32(2, 0x2004, WD_SofwareStreamChannel::kStopFetch);

    EXPECT_EQ(0, log.overlaps.load()) << "two handler bodies ran at once";
    EXPECT_EQ(0, log.inconsistencies.load()) << "a pending bit was seen before its sequence register";
    // Every frame of channel 0 was served: each one's sequence appears in order.
    const std::vector<uint32_t> sequences = Sequences();
    ASSERT_FALSE(sequences.empty());
    for (size_t i = 1; i < sequences.size(); ++i) ASSERT_EQ((sequences[i - 1] + 1) % 2, sequences[i]) << i;
    EXPECT_EQ(0u, Read32(2, SimInterruptStatus::kOffset) & 0x3) << "nothing is left pending after the last handler";
}

}  // namespace
