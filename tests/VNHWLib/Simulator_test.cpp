// The simulator's driver table and the simulated board behind it.

#include "dma/SimDispatcherFetch.h"
#include "interrupts/SimInterruptStatus.h"
#include "board/SimRegisterModel.h"
#include "WD_DeviceOwner.h"
#include "WD_Device_Software.h"
#include "WD_Library.h"
#include "WD_SofwareStreamChannel.h"
#include "sgdma_descriptor.h"

#include "VNSettings.h"
#include "VNTestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Simulator_test {
namespace {

// Drives a simulated board through the same driver table a real one would use, and checks
// registers, pinned memory, interrupts and DMA channels. The handle from opening the device is the
// board itself, so tests mix table calls with direct looks at its state. In the channel tests,
// descriptor chains are built in pinned memory, their address is written to a dispatcher's
// registers and the channel is started. It then fills the frame memory and runs the interrupt
// handler, which notes sequence numbers in a shared log. Channels have to be stopped before that
// log, the memory of a looping chain or the device goes away.
constexpr uint64_t kBlock = WD_Device_Software::kBlockSize;

// The value goes to the global scope and not to a device, so it can be set before a device is
// open.
void SetConf(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

// Each test calls Open itself, so the handle is null until then. The destructor closes whatever is
// open, also after a failed assertion.
class Simulator : public ::testing::Test {
protected:
    Simulator() {
        library.LoadWdLibrary("");
        card.nodeIndex = 0;
    }
    ~Simulator() override { Close(); }

    // Returns void because the fatal ASSERT macros need that. A failed one leaves this method
    // only, and the test that called it goes on.
    void Open() {
        ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceOpen(&device, &card, &owner, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, device);
    }
    // Resetting the handle makes a second call harmless: it passes null, which the table accepts
    // with success.
    void Close() {
        library.WDC_PciDeviceClose(device);
        device = nullptr;
    }
    // Usable only between Open and Close, since the cast reinterprets the current handle without
    // any check.
    WD_Device_Software& Board() { return *static_cast<WD_Device_Software*>(device); }

    // A failed access is recorded as a test failure, yet the value is still returned and the test
    // runs on.
    uint32_t Read32(uint32_t bar, uint64_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(WD_STATUS_SUCCESS,
                  library.WDC_ReadAddrBlock(device, bar, offset, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
        return value;
    }
    // Hands back the driver status instead of checking it, so a test can assert on it, while
    // Queue, Start and Stop ignore it.
    uint32_t Write32(uint32_t bar, uint64_t offset, uint32_t value) {
        return library.WDC_WriteAddrBlock(device, bar, offset, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT);
    }

    WD_Library_SoftwareSimulator library;
    WD_PCI_CARD_INFO card{};
    WD_DeviceOwner owner;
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
    // The rows are read right after opening with no write before them, so the board has to set
    // these values itself.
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
    // A 4-byte access at kBlock - 4 ends exactly at the block's end, and one at kBlock - 3 runs a
    // single byte over. The offset ~0ull - 1 is 2^64 - 2: adding 4 wraps to 2, so a bounds check
    // that simply compares offset plus length would let it through. An access of zero bytes
    // succeeds.
    const Case cases[] = {
        {0, kBlock - 4, 4, WD_STATUS_SUCCESS},    {2, kBlock - 4, 4, WD_STATUS_SUCCESS},
        {0, kBlock - 3, 4, WD_SIM_OUT_OF_MEMORY}, {2, kBlock, 4, WD_SIM_OUT_OF_MEMORY},
        {2, ~0ull - 1, 4, WD_SIM_OUT_OF_MEMORY},  {0, 0, 0, WD_STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.status, library.WDC_ReadAddrBlock(device, c.bar, c.offset, c.bytes, &value, WDC_MODE_32,
                                                      WDC_ADDR_RW_DEFAULT));
        // The write sends back the value the read has just delivered, so the rows that succeed
        // leave the registers as they were.
        EXPECT_EQ(c.status, library.WDC_WriteAddrBlock(device, c.bar, c.offset, c.bytes, &value, WDC_MODE_32,
                                                       WDC_ADDR_RW_DEFAULT));
    }
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WDC_ReadAddrBlock(nullptr, 0, 0, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
}

TEST_F(Simulator, TableEntriesWithoutBoardEffects) {
    Open();
    WD_PCI_CONFIG_DUMP dump{};
    uint16_t value = 0;
    // Both dumps below deliver into this one 16-bit variable, so each result must be checked
    // before the next call replaces it.
    dump.pBuffer = &value;
    dump.dwOffset = 0x34;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WD_PciConfigDumpImp(device, &dump));
    EXPECT_EQ(16, value);
    dump.dwOffset = 0x12;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WD_PciConfigDumpImp(device, &dump));
    EXPECT_EQ(0x42, value);
    EXPECT_EQ(WD_NULL_ARGUMENT, library.WD_PciConfigDumpImp(device, nullptr));

    WDC_PCI_SCAN_RESULT scan{};
    // A nonzero start value makes it visible if the scan clears or fills the count.
    scan.dwNumDevices = 5;
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciScanDevices(1, 2, &scan));
    EXPECT_EQ(5u, scan.dwNumDevices) << "the simulator leaves the scan result untouched";
    EXPECT_EQ(0x20000000u, library.MaxLockSize());
    // The fixture's Close depends on this when a test never opened the device or closed it
    // already.
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_PciDeviceClose(nullptr));
}

TEST_F(Simulator, PinningDescribesTheBufferAsOnePage) {
    Open();
    // 10000 bytes cannot fit into fewer than three 4 KiB pages, so a single page entry shows that
    // the simulator does not split the buffer.
    std::vector<uint8_t> buffer(10000);
    WD_DMA* dma = nullptr;
    ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_DMASGBufLock(device, buffer.data(), 0xC8, 10000, &dma));
    ASSERT_NE(nullptr, dma);
    // Process address, kernel address and physical address are all the same number here. That is
    // why the channel tests can put plain pointers into descriptors.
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
    // Counted from the start of the model's own range, not from the start of the BAR.
    uint64_t lastOffset = 0;
    uint32_t lastBytes = 0;
    // Doubles each stored byte on its way out, modulo 256, and leaves the window unchanged. A
    // caller can thus tell bytes that went through the model from bytes read directly.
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
        // The base class stores the bytes in the window. Without this call a later read would
        // double the old contents.
        SimRegisterModel::Write(offset, bytes, data, window);
    }
};

TEST_F(Simulator, RegisterModelsSeeTheirPartOfEveryAccess) {
    Open();
    auto model = std::make_shared<DoublingModel>();
    // The model covers 0x3004 to 0x3007 of the block that BARs 1 to 5 share, so the write through
    // BAR 4 below reaches it too.
    ASSERT_TRUE(Board().AttachRegisterModel(2, 0x3004, 4, model));

    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The access spans 0x3000 to 0x300B. The model gets only the bytes 5, 6, 7 and 8, as offset 0
    // and length 4, and the rest goes straight to the block.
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
    // The rows build on each other, so their order matters. The first occupies 0x100 to 0x10F of
    // BAR 0: 0x108 lies inside it, 0xFC with 8 bytes reaches 0x103, and 0x110 merely touches it
    // and is accepted. BAR 1 has a different block, so the same range is free there, but BAR 3
    // then finds it taken. A length of zero is refused, and so is the place of the interrupt word.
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
    // No row above touches 0x300, so the null model is the only reason for the refusal.
    EXPECT_FALSE(Board().AttachRegisterModel(0, 0x300, 4, nullptr));
}

// ---- interrupt word -------------------------------------------------------------

TEST(SimInterruptStatusWord, AcknowledgeClearsOnlyWhatTheReaderSaw) {
    // Stands in for the register's storage: the status object keeps a pointer to it, and the same
    // address is passed as the window of each Read and Write.
    uint32_t word = 0;
    SimInterruptStatus status(&word);
    status.Raise(0);
    uint32_t read = 0;
    status.Read(0, 4, reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&read));
    EXPECT_EQ(1u, read);
    status.Raise(1);  // another channel, after the read
    const uint32_t zero = 0;
    // At this point bits 0 and 1 are set, but the last read showed only bit 0. Writing 0 therefore
    // clears bit 0 alone and 2 remains.
    status.Write(0, 4, reinterpret_cast<const uint8_t*>(&zero), reinterpret_cast<uint8_t*>(&word));
    EXPECT_EQ(2u, status.Pending()) << "the unseen bit stays pending";

    status.Read(0, 4, reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&read));
    const uint32_t keepBit1 = 2;
    status.Raise(3);
    // The last read showed bit 1, and bit 3 was raised after it. Bit 1 is written as 1 and stays,
    // bit 3 was not seen and stays, which gives 2 + 8 = 0xA.
    status.Write(0, 4, reinterpret_cast<const uint8_t*>(&keepBit1), reinterpret_cast<uint8_t*>(&word));
    EXPECT_EQ(0xAu, status.Pending()) << "bits written as 1 are not acknowledged";
}

// ---- DMA channels ---------------------------------------------------------------

constexpr uint32_t kDispatcher0 = 0x10000;
constexpr uint32_t kDispatcher1 = 0x10200;
// This and the following offsets are relative to a dispatcher's base in BAR 2.
constexpr uint64_t kStatus = 0x00;
constexpr uint64_t kControl = 0x04;
// The sequence number sits in the upper 16 bits, so readers shift the value right by 16.
constexpr uint64_t kSequence = 0x10;
constexpr uint64_t kFirstLow = 0x14;
constexpr uint64_t kFirstHigh = 0x18;
constexpr uint32_t kEndOfPacket = 1u << 9;
constexpr uint32_t kStoppedOnError = 1u << 7;
constexpr uint32_t kStopped = 1u << 5;

// Host memory the way the frame layer gives it to the board: pinned through
// the simulator's table, page aligned, initially 0xEE.
class PinnedBlock {
public:
    PinnedBlock(WD_Library& library, WDC_DEVICE_HANDLE device, size_t bytes, bool pin = true)
        : m_library(library), m_bytes(bytes), m_data(static_cast<uint8_t*>(std::aligned_alloc(4096, bytes))) {
        // The known fill lets a test find bytes that the board wrote although no descriptor named
        // them. The size must be a multiple of 4096, as aligned_alloc expects with this alignment.
        std::memset(m_data, 0xEE, bytes);
        if (pin) {
            // A constructor cannot use the fatal ASSERT macros, so a failed pin is only recorded
            // and m_dma stays null.
            EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_DMASGBufLock(device, m_data, 0xA8, bytes, &m_dma));
        }
    }
    ~PinnedBlock() {
        // The pin is released before the memory it describes. Blocks are locals of a test and die
        // before the fixture stops the channels, so a test with a looping chain has to stop its
        // channel itself.
        if (m_dma != nullptr) m_library.WDC_DMABufUnlock(m_dma);
        std::free(m_data);
    }
    uint8_t* data() { return m_data; }
    uint64_t Address(size_t offset = 0) const { return reinterpret_cast<uint64_t>(m_data) + offset; }
    size_t size() const { return m_bytes; }

private:
    WD_Library& m_library;
    size_t m_bytes;
    uint8_t* m_data;
    WD_DMA* m_dma = nullptr;
};

// One descriptor of a hand-built chain.
struct Piece {
    uint64_t target;  // write address
    uint32_t length;
};

// Writes a chain into `slots` (64 bytes each, from `first`): one descriptor
// per piece, the last one ends the frame with the receiving channel's control
// word; `linkTo` != 0 makes the last one continue with that chain instead.
void BuildChain(sgdma_extended_descriptor_t* slots, const std::vector<Piece>& pieces, uint16_t sequence,
                uint64_t linkTo = 0) {
    // There must be at least one piece, since the last slot is found as size minus one, and room
    // for one slot per piece.
    for (size_t i = 0; i < pieces.size(); ++i) {
        sgdma_extended_descriptor_t& d = slots[i];
        std::memset(&d, 0, sizeof d);
        d.write_address_low = static_cast<uint32_t>(pieces[i].target);
        d.write_address_high = static_cast<uint32_t>(pieces[i].target >> 32);
        d.transfer_length = pieces[i].length;
        d.sequence_number = sequence;
        d.control = 0x80000000u;
        d.mode = SGDMA_MODE_CONTINUE;
        // For the last piece this points past the chain; the lines after the loop replace it.
        d.next_descriptor = reinterpret_cast<uint64_t>(&slots[i + 1]);
    }
    sgdma_extended_descriptor_t& last = slots[pieces.size() - 1];
    // Bit 31 is set here as in the other descriptors; a chain whose first descriptor lacks it
    // stops the channel.
    last.control = 0x80FF4200u;
    // Without a link the fetch ends here and the channel waits for another queued chain. With a
    // link it goes on by itself, so two chains that name each other run until stopped.
    last.mode = linkTo != 0 ? SGDMA_MODE_CONTINUE : SGDMA_MODE_LAST;
    last.next_descriptor = linkTo;
}

// Interrupt callback state of the channel tests.
struct InterruptLog {
    WD_Library* library = nullptr;
    WDC_DEVICE_HANDLE device = nullptr;
    std::mutex mutex;
    // Guarded by the mutex, because the handler appends while a test may be copying.
    std::vector<uint32_t> sequences[2];  // each channel's sequence register at its interrupts
    std::atomic<int> calls{0};
    // Number of handler bodies running at this moment; overlaps counts the entries that found it
    // above zero.
    std::atomic<int> concurrent{0};
    std::atomic<int> overlaps{0};
};

// Used inside the handler, where it does not check the status. A failed read most simply shows up
// as a missing entry in the log.
uint32_t ReadReg(InterruptLog& log, uint32_t bar, uint64_t offset) {
    uint32_t value = 0;
    log.library->WDC_ReadAddrBlock(log.device, bar, offset, 4, &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT);
    return value;
}

// Serves an interrupt the way the interrupt path does: read the pending word,
// read each pending channel's sequence register, acknowledge.
void ServeInterrupt(void* data) {
    InterruptLog& log = *static_cast<InterruptLog*>(data);
    // fetch_add returns the value from before the increment, so anything but 0 means another
    // handler is still inside.
    if (log.concurrent.fetch_add(1) != 0) log.overlaps.fetch_add(1);
    const uint32_t pending = ReadReg(log, 2, SimInterruptStatus::kOffset);
    const uint32_t bases[2] = {kDispatcher0, kDispatcher1};
    for (size_t k = 0; k < 2; ++k) {
        if ((pending & (1u << k)) == 0) continue;
        const uint32_t sequence = ReadReg(log, 2, bases[k] + kSequence) >> 16;
        std::lock_guard<std::mutex> lock(log.mutex);
        log.sequences[k].push_back(sequence);
    }
    // Zero acknowledges just the bits that the read above showed. A channel that raised its bit in
    // between stays pending for a later call, which is why the pending word has to be read first.
    const uint32_t acknowledge = 0;
    log.library->WDC_WriteAddrBlock(log.device, 2, SimInterruptStatus::kOffset, 4, &acknowledge, WDC_MODE_32,
                                    WDC_ADDR_RW_DEFAULT);
    // Counted after the log entries and the acknowledge, so a test that waits for this number
    // finds both already done.
    log.calls.fetch_add(1);
    log.concurrent.fetch_sub(1);
}

class SimulatorChannels : public Simulator {
protected:
    SimulatorChannels() {
        // The settings come before Open, so that they are in place when the board is created. A
        // period of 0 lets frames follow each other without a pause, and the advance value of 1
        // makes the pattern grow by one per byte.
        SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
        SetConf("VNHWLib.Demo_Device.FillBufferData.(Default)", 1);
        SetConf("VNHWLib.Demo_Device.FillBufferData.AdvanceValue", 1);
        log.library = &library;
        Open();
        // The handle exists only after Open, and the handler reads registers through this copy.
        log.device = device;
    }
    // The log is destroyed before the base class closes the device. A channel still running by
    // then would call the handler with a dead log.
    ~SimulatorChannels() override { Stop(); }
    void Stop() {
        // Open may have failed, and then there is no board to write to.
        if (device == nullptr) return;
        Write32(2, kDispatcher0 + kControl, WD_SofwareStreamChannel::kStopFetch);
        Write32(2, kDispatcher1 + kControl, WD_SofwareStreamChannel::kStopFetch);
    }
    void Enable() {
        ASSERT_EQ(WD_STATUS_SUCCESS, library.WDC_IntEnable(device, nullptr, 0, 0, ServeInterrupt, &log, 0));
    }
    // Splits the chain's address over two 32-bit registers, low half first. It works before the
    // start as well as while the channel is waiting.
    void Queue(uint32_t dispatcher, uint64_t first) {
        Write32(2, dispatcher + kFirstLow, static_cast<uint32_t>(first));
        Write32(2, dispatcher + kFirstHigh, static_cast<uint32_t>(first >> 32));
    }
    void Start(uint32_t dispatcher) { Write32(2, dispatcher + kControl, WD_SofwareStreamChannel::kStartFetch); }
    std::vector<uint32_t> Sequences(size_t k) {
        std::lock_guard<std::mutex> lock(log.mutex);
        return log.sequences[k];
    }
    uint32_t FrameCounter(size_t k) {
        return Read32(0, WD_Device_Software::kFrameCounterBase + WD_Device_Software::kFrameCounterStride * k);
    }
    // Counts in descriptors of 64 bytes, so slot 8 begins 512 bytes into the block.
    sgdma_extended_descriptor_t* Slots(PinnedBlock& block, size_t first = 0) {
        return reinterpret_cast<sgdma_extended_descriptor_t*>(block.data()) + first;
    }

    InterruptLog log;
};

TEST_F(SimulatorChannels, ChannelsAreTheBoardsOwnAndReportTheirQueueCapacity) {
    ASSERT_EQ(2u, Board().ChannelCount());
    EXPECT_EQ(kDispatcher0, Board().Channel(0)->Placement().dispatcherBase);
    EXPECT_EQ(1u, Board().Channel(1)->Placement().interruptNumber);
    for (uint32_t base : {kDispatcher0, kDispatcher1}) {
        // The upper half of this register is the queue's capacity, the lower half its fill level.
        EXPECT_EQ(WD_Device_Software::kDispatcherQueueDepth, Read32(2, base + 0x0C) >> 16);
        EXPECT_EQ(0u, Read32(2, base + 0x0C) & 0xFFFF) << "the fill level starts empty";
    }
    EXPECT_EQ(0, library.WDC_IntIsEnabled(device));
    Enable();
    EXPECT_EQ(1, library.WDC_IntIsEnabled(device));
    Enable();
    EXPECT_EQ(2u, Board().ChannelCount()) << "enabling again adds no channels";
    EXPECT_EQ(WD_STATUS_SUCCESS, library.WDC_IntDisable(device));
    EXPECT_EQ(0, library.WDC_IntIsEnabled(device));
    EXPECT_EQ(0, library.WDC_IntIsEnabled(nullptr));
}

// The chain's lengths and places are not those of any frame layout: the
// channel writes exactly the bytes the descriptors name, in chain order, and
// nothing else.
TEST_F(SimulatorChannels, WritesExactlyTheBytesTheDescriptorsName) {
    PinnedBlock descriptors(library, device, 4096);
    PinnedBlock frame(library, device, 3 * 4096);
    // The pieces are out of address order, one crosses a page boundary and one is a single byte,
    // so neither sorting nor rounding to pages could give the expected result.
    const std::vector<Piece> pieces = {
        {frame.Address(8000), 100}, {frame.Address(10), 5000}, {frame.Address(9000), 7}, {frame.Address(12000), 1}};
    BuildChain(Slots(descriptors), pieces, 42);
    Enable();
    Queue(kDispatcher0, descriptors.Address());
    Start(kDispatcher0);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return log.calls.load() >= 1; }));

    std::vector<uint8_t> expected(frame.size(), 0xEE);
    // The start value of the pattern is taken from the first byte of the first piece, so the test
    // does not depend on which value the channel begins with.
    const uint8_t fill = frame.data()[8000];
    uint64_t frameOffset = 0;
    for (const Piece& piece : pieces) {
        const size_t at = piece.target - frame.Address();
        // The pattern runs on across pieces instead of starting again: the second piece begins at
        // fill + 100, the third at fill + 5100, which is fill + 236 modulo 256.
        for (uint32_t i = 0; i < piece.length; ++i) expected[at + i] = static_cast<uint8_t>(fill + frameOffset + i);
        frameOffset += piece.length;
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.data())) << "bytes outside the chain were touched";
    EXPECT_EQ(std::vector<uint32_t>{42}, Sequences(0)) << "the sequence register holds the chain's sequence number";
    EXPECT_EQ(1u, FrameCounter(0));
    EXPECT_TRUE(Board().Channel(0)->Fetch()->FetchDone());
    EXPECT_TRUE(Board().Channel(0)->IsRunning()) << "the channel waits for the next chain";
}

// A frame larger than the caches, in page-sized pieces that follow one
// another in memory but start off a line boundary and end in a short piece:
// the channel writes it whole, each byte its pattern value, and nothing
// around it.
TEST_F(SimulatorChannels, WritesALargeContiguousFrameWholeAcrossItsPages) {
    // A start of 13 makes each full piece straddle a page boundary.
    constexpr size_t kStart = 13, kPages = 300, kTail = 777;
    // 301 descriptors of 64 bytes need 19264 bytes, which the 32768 bytes of this block hold.
    PinnedBlock descriptors(library, device, 8 * 4096);
    PinnedBlock frame(library, device, (kPages + 2) * 4096);
    std::vector<Piece> pieces;
    for (size_t i = 0; i < kPages; ++i) pieces.push_back({frame.Address(kStart + i * 4096), 4096});
    pieces.push_back({frame.Address(kStart + kPages * 4096), static_cast<uint32_t>(kTail)});
    BuildChain(Slots(descriptors), pieces, 7);
    Enable();
    Queue(kDispatcher0, descriptors.Address());
    Start(kDispatcher0);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return log.calls.load() >= 1; }));

    const size_t end = kStart + kPages * 4096 + kTail;
    const uint8_t fill = frame.data()[kStart];
    size_t wrong = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint8_t expected = i < kStart || i >= end ? 0xEE : static_cast<uint8_t>(fill + (i - kStart));
        // Counts each wrong byte but reports only the first five, so a badly broken frame does not
        // flood the output.
        if (frame.data()[i] != expected && wrong++ < 5) ADD_FAILURE() << "byte " << i;
    }
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(std::vector<uint32_t>{7}, Sequences(0));
}

struct BadChain {
    const char* name;
    bool pinTarget;         // the write address lies in pinned memory
    bool pinDescriptors;    // the chain lies in pinned memory
    uint32_t control;       // of the first descriptor
    uint32_t lengthBeyond;  // bytes the first descriptor runs past the pinned target
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const BadChain& c, std::ostream* os) { *os << c.name; }

class SimulatorBadChains : public SimulatorChannels, public ::testing::WithParamInterface<BadChain> {};

TEST_P(SimulatorBadChains, StopTheChannelWithTheDispatchersError) {
    const BadChain& c = GetParam();
    PinnedBlock descriptors(library, device, 4096, c.pinDescriptors);
    PinnedBlock frame(library, device, 4096, c.pinTarget);
    // The second piece starts at 1024 and its 3072 bytes end exactly with the block. A
    // lengthBeyond of 1 makes it leave the pinned memory by one byte.
    BuildChain(Slots(descriptors), {{frame.Address(), 64}, {frame.Address(1024), 4096 - 1024 + c.lengthBeyond}}, 3);
    // Done after BuildChain, which would otherwise overwrite it with its own control word.
    Slots(descriptors)[0].control = c.control;
    Enable();
    Queue(kDispatcher0, descriptors.Address());
    Start(kDispatcher0);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return !Board().Channel(0)->IsRunning(); })) << "the channel goes on";

    EXPECT_EQ(kStopped | kStoppedOnError, Read32(2, kDispatcher0 + kStatus) & (kStopped | kStoppedOnError));
    EXPECT_EQ(0, log.calls.load()) << "a broken frame raises no frame interrupt";
    EXPECT_EQ(0u, FrameCounter(0));
    // Offset 1024 is where the second piece starts. Offset 0 would not do, because the first piece
    // is valid in the overrun case and may have been written.
    EXPECT_EQ(0xEE, frame.data()[1024]) << "nothing is written past the bad descriptor";

    // Resetting the dispatcher clears the error, and so does writing its status 0.
    Write32(2, kDispatcher0 + kControl, WD_SofwareStreamChannel::kResetDispatcher);
    EXPECT_EQ(0u, Read32(2, kDispatcher0 + kStatus) & kStoppedOnError);
    // Brings the error back, so that the second way of clearing it has something to clear.
    Board().Channel(0)->Fetch()->Fault();
    Write32(2, kDispatcher0 + kStatus, 0);
    EXPECT_EQ(0u, Read32(2, kDispatcher0 + kStatus) & kStoppedOnError);
}

// Each row breaks exactly one condition and keeps the others valid, so a stop can be put down to
// that condition. The names become part of the test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, SimulatorBadChains,
                         ::testing::Values(BadChain{"WriteOutsidePinnedMemory", false, true, 0x80000000u, 0},
                                           BadChain{"WriteRunningPastPinnedMemory", true, true, 0x80000000u, 1},
                                           BadChain{"ChainOutsidePinnedMemory", true, false, 0x80000000u, 0},
                                           BadChain{"DescriptorWithoutGoBit", true, true, 0u, 0}),
                         [](const ::testing::TestParamInfo<BadChain>& tested) { return tested.param.name; });

TEST_F(SimulatorChannels, LinkedChainsRunOnWithoutQueueingAndFetchStopsThem) {
    PinnedBlock descriptors(library, device, 4096);
    PinnedBlock frames(library, device, 2 * 4096);
    sgdma_extended_descriptor_t* first = Slots(descriptors, 0);
    sgdma_extended_descriptor_t* second = Slots(descriptors, 8);
    // The two chains link to each other, so queueing the first once keeps the frames coming, with
    // the sequence numbers 1, 2, 1, 2.
    BuildChain(first, {{frames.Address(), 4096}}, 1, reinterpret_cast<uint64_t>(second));
    BuildChain(second, {{frames.Address(4096), 4096}}, 2, reinterpret_cast<uint64_t>(first));
    Enable();
    Queue(kDispatcher0, descriptors.Address());
    Start(kDispatcher0);
    Start(kDispatcher0);  // a second start keeps the one thread
    ASSERT_TRUE(VNTest::WaitUntil([&] { return FrameCounter(0) >= 100; })) << "no pause with a period of 0";

    Write32(2, kDispatcher0 + 4, 0x11);                                 // other control values are ignored
    // BAR 0 has a separate block, so the same offset there is not the dispatcher's control
    // register.
    Write32(0, kDispatcher0 + 4, WD_SofwareStreamChannel::kStopFetch);  // so is BAR 0
    EXPECT_TRUE(Board().Channel(0)->IsRunning());
    Write32(2, kDispatcher0 + kControl, WD_SofwareStreamChannel::kStopFetch);
    // Checked without waiting: the channel must already have ended when the stop write returns.
    EXPECT_FALSE(Board().Channel(0)->IsRunning());
    const uint32_t stopped = FrameCounter(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stopped, FrameCounter(0));
    EXPECT_EQ(0u, FrameCounter(1));

    const std::vector<uint32_t> sequences = Sequences(0);
    ASSERT_GE(sequences.size(), 4u);
    // i % 2 + 1 gives 1, 2, 1, 2 for the first four interrupts.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(i % 2 + 1, sequences[i]) << i;
    EXPECT_EQ(static_cast<uint8_t>(frames.data()[0] + 1), frames.data()[1]) << "the pattern counts up byte by byte";
}

TEST_F(SimulatorChannels, WithNoChainQueuedTheChannelWaitsAndSignalsNothing) {
    PinnedBlock descriptors(library, device, 4096);
    PinnedBlock frame(library, device, 4096);
    BuildChain(Slots(descriptors), {{frame.Address(), 16}}, 5);
    Enable();
    Start(kDispatcher0);
    // That nothing happens cannot be waited for, so the test allows a fixed time in which a wrong
    // frame would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, log.calls.load());
    EXPECT_EQ(0u, FrameCounter(0));
    EXPECT_EQ(0xEE, frame.data()[0]);

    Queue(kDispatcher0, descriptors.Address());
    ASSERT_TRUE(VNTest::WaitUntil([&] { return log.calls.load() >= 1; }));
    EXPECT_EQ(std::vector<uint32_t>{5}, Sequences(0));
    EXPECT_NE(0xEE, frame.data()[0]);
}

TEST_F(SimulatorChannels, ConcurrentChannelsLoseNoInterruptAndNeverOverlapHandlers) {
    PinnedBlock descriptors(library, device, 4096);
    PinnedBlock frames(library, device, 4 * 4096);
    sgdma_extended_descriptor_t* chains[4];
    // Each chain gets eight slots of its own, 512 bytes apart, so the four chains do not overwrite
    // each other.
    for (size_t i = 0; i < 4; ++i) chains[i] = Slots(descriptors, 8 * i);
    // Channel 0 runs the ring 1, 2; channel 1 the ring 1, 2 of its own.
    for (size_t k = 0; k < 2; ++k) {
        // Channel 0 writes to the first two pages of the frames and channel 1 to the last two, so
        // they share only the board and the handler.
        BuildChain(chains[2 * k], {{frames.Address(8192 * k), 64}}, 1, reinterpret_cast<uint64_t>(chains[2 * k + 1]));
        BuildChain(chains[2 * k + 1], {{frames.Address(8192 * k + 4096), 64}}, 2,
                   reinterpret_cast<uint64_t>(chains[2 * k]));
    }
    Enable();
    Queue(kDispatcher0, reinterpret_cast<uint64_t>(chains[0]));
    Queue(kDispatcher1, reinterpret_cast<uint64_t>(chains[2]));
    Start(kDispatcher0);
    Start(kDispatcher1);
    // The count covers both channels together, and one call may serve both if their bits are
    // pending at once.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return log.calls.load() >= 2000; }));
    Stop();

    EXPECT_EQ(0, log.overlaps.load()) << "two handler bodies ran at once";
    for (size_t k = 0; k < 2; ++k) {
        // Every frame was served: the sequences alternate without a gap.
        const std::vector<uint32_t> sequences = Sequences(k);
        ASSERT_FALSE(sequences.empty());
        // 3 - 1 is 2 and 3 - 2 is 1, so a single lost or repeated interrupt leaves two equal
        // neighbours and fails here.
        for (size_t i = 1; i < sequences.size(); ++i) ASSERT_EQ(3 - sequences[i - 1], sequences[i]) << k << ", " << i;
    }
    // Only the bits of the two channels matter, hence the mask. They can be checked once Stop has
    // ended both channels.
    EXPECT_EQ(0u, Read32(2, SimInterruptStatus::kOffset) & 0x3) << "nothing is left pending after the last handler";
}

}  // namespace
}  // namespace Simulator_test
