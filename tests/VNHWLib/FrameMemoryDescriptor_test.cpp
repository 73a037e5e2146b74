// Frame buffers: pinning, descriptor chains, linking, address lists, cache
// synchronisation and per-frame metadata.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DMALayouts.h"
#include "VNFrameMemoryDescriptor.h"
#include "WD_DeviceOwner.h"
#include "WD_Library.h"
#include "sgdma_descriptor.h"

namespace FrameMemoryDescriptor_test {
namespace {

// Buffers, PageLayout and the recording driver share this page size, so on a page-aligned buffer
// each 4096-byte chunk fills one page and gets one descriptor.
constexpr uint64_t kPage = 4096;
using Direction = VNFrameMemoryDescriptor::Direction;
constexpr Direction kBoardWrites = VNFrameMemoryDescriptor::DIRECTION_BOARD_WRITES_BUFFER;
constexpr Direction kBoardReads = VNFrameMemoryDescriptor::DIRECTION_BOARD_READS_BUFFER;

// Owns page-aligned memory whose allocation is rounded up while size keeps the requested count,
// because aligned_alloc wants a multiple of the alignment. For 10000 bytes it allocates 12288.
// Tests declare the buffer before the frame that uses it, so the frame is destroyed first.
struct AlignedBuffer {
    explicit AlignedBuffer(size_t bytes)
        : size(bytes), data(std::aligned_alloc(kPage, (bytes + kPage - 1) / kPage * kPage)) {}
    ~AlignedBuffer() { std::free(data); }
    // Hands out the pointer without giving up ownership, and the unrounded size, so a 10000-byte
    // buffer ends in a short chunk of 1808 bytes.
    _BUFFER_DATA_CHUNK Chunk() const { return {data, size}; }
    uint64_t Address() const { return reinterpret_cast<uint64_t>(data); }
    size_t size;
    void* data;
};

// Cuts a frame into 4096-byte chunks with one band. More sections split the same buffer into that
// many separate descriptor chains.
std::shared_ptr<DMALayout_Abstract> PageLayout(uint64_t sections = 1) {
    return std::make_shared<DMALayout_Normal>(4096, 1, sections, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
}

// The 64-byte descriptor as the board reads it, written field by field at
// its byte offsets.
struct Golden {
    // Zeroed at the start, so the bytes that FrameDescriptor never sets (41 to 63) are expected to
    // be zero when all 64 are compared.
    unsigned char bytes[64] = {};
    template <typename T>
    Golden& Put(size_t offset, T value) {
        // Copies the value in the host's byte order. There is no range check, so offset plus the
        // value's size has to stay within 64.
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
};

// Builds the expected bytes without using the descriptor struct, so a shifted field in that struct
// shows up as a mismatch. The mode is 1 inside a chain and 2 on its final descriptor.
Golden FrameDescriptor(uint64_t read, uint64_t write, uint32_t length, uint16_t sequence, uint32_t control,
                       uint64_t next, uint8_t mode) {
    Golden g;
    // Each 64-bit address is split: low halves at offsets 0 and 4, high halves at 20 and 24. The
    // device address 0xA00001000 gives 0x00001000 at 0 and 0xA at 20.
    g.Put<uint32_t>(0, static_cast<uint32_t>(read))
        .Put<uint32_t>(4, static_cast<uint32_t>(write))
        .Put<uint32_t>(8, length)
        .Put<uint16_t>(12, sequence)
        .Put<uint8_t>(14, 64)  // read burst
        .Put<uint8_t>(15, 64)  // write burst
        .Put<uint16_t>(16, 1)  // read stride
        .Put<uint16_t>(18, 1)  // write stride
        .Put<uint32_t>(20, static_cast<uint32_t>(read >> 32))
        .Put<uint32_t>(24, static_cast<uint32_t>(write >> 32))
        .Put<uint32_t>(28, control)
        .Put<uint64_t>(32, next)
        .Put<uint8_t>(40, mode);
    return g;
}

// ---- the simulated board: physical address = user address -----------------------

class FrameMemoryOnSimulatedBoard : public ::testing::Test {
protected:
    // The library has to be loaded before the device can be opened. A failed ASSERT here keeps the
    // test body from running without a device.
    void SetUp() override {
        ASSERT_TRUE(driver.LoadWdLibrary(""));
        ASSERT_EQ(driver.WDC_PciDeviceOpen(&device, &cardInfo, &owner, nullptr, nullptr, nullptr), 0u);
    }
    // Frames local to a test body are already destroyed when this runs, so they release their
    // memory while the device is still open.
    void TearDown() override { driver.WDC_PciDeviceClose(device); }

    // Initialises a frame over one caller-owned chunk, with the board writing into it. A failed
    // Init is recorded but the frame is still returned, and the buffer has to outlive it.
    std::shared_ptr<VNFrameMemoryDescriptor> Announce(const AlignedBuffer& buffer, uint64_t id,
                                                      std::shared_ptr<DMALayout_Abstract> layout = PageLayout()) {
        auto frame = std::make_shared<VNFrameMemoryDescriptor>(driver, device);
        const _BUFFER_DATA_CHUNK chunk = buffer.Chunk();
        EXPECT_EQ(frame->Init(id, kBoardWrites, &chunk, 1, 0, nullptr, kDeviceAddress, 0, layout), 0u);
        return frame;
    }

    // The cast works only because this board's physical addresses are user addresses. The
    // scattered-page tests have to go through RecordingDriver::Host instead.
    static const unsigned char* Descriptor(uint64_t physical) {
        return reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(physical));
    }
    // Returns a section's descriptors as an array. Indexing past the first page relies on the
    // identity mapping of the simulated board.
    static const sgdma_extended_descriptor_t* Slots(const VNFrameMemoryDescriptor& frame, uint64_t section = 0) {
        uint64_t first = 0;
        EXPECT_EQ(frame.GetSegmentSectionFirstDescriptorPhysicalAddr(section, first), 0u);
        return reinterpret_cast<const sgdma_extended_descriptor_t*>(static_cast<uintptr_t>(first));
    }

    // Lies above 4 GiB so that the high address word is not zero and a lost upper half would be
    // noticed.
    static constexpr uint64_t kDeviceAddress = 0x0000000A00001000;
    WD_Library_SoftwareSimulator driver;
    WD_PCI_CARD_INFO cardInfo{};
    WD_DeviceOwner owner;
    WDC_DEVICE_HANDLE device = nullptr;
};

// 10000 bytes split into 4096 + 4096 + 1808, hence three descriptors. The frame id 7 has to turn
// up as the sequence number in each of them.
TEST_F(FrameMemoryOnSimulatedBoard, TenThousandBytesGiveThreeGoldenDescriptors) {
    AlignedBuffer buffer(10000);
    auto frame = Announce(buffer, 7);

    uint64_t first = 0;
    ASSERT_EQ(frame->GetSegmentSectionFirstDescriptorPhysicalAddr(0, first), 0u);
    ASSERT_EQ(first % kPage, 0u);  // the block is page-aligned
    const uint64_t host = buffer.Address();
    // The device address is the same in all three while the host address advances by a chunk. Only
    // the last descriptor carries the control word that raises the interrupt, and its next address
    // is 0.
    const Golden golden[] = {
        FrameDescriptor(kDeviceAddress, host, 4096, 7, 0x80000000, first + 64, 1),
        FrameDescriptor(kDeviceAddress, host + 4096, 4096, 7, 0x80000000, first + 128, 1),
        FrameDescriptor(kDeviceAddress, host + 8192, 1808, 7, 0x80FF4200, 0, 2),
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(Descriptor(first + 64 * i), golden[i].bytes, 64), 0);
    }
    EXPECT_EQ(frame->GetBufferPtr(), buffer.data);
    EXPECT_EQ(frame->GetBufferSize(), 10000u);
    EXPECT_EQ(frame->GetId(), 7u);
}

// Linking rewrites the last descriptor of a frame so that the board runs on into the next frame.
// Three frames of three descriptors each form the ring.
TEST_F(FrameMemoryOnSimulatedBoard, RingLinkAndUnlink) {
    AlignedBuffer a(10000), b(10000), c(10000);
    std::vector<std::shared_ptr<VNFrameMemoryDescriptor>> ring = {Announce(a, 0), Announce(b, 1), Announce(c, 2)};

    // The modulo closes the ring: frame 2 is linked to frame 0.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ring[i]->LinkToNext(ring[(i + 1) % 3], false), 0u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        uint64_t next = 0;
        ASSERT_EQ(ring[(i + 1) % 3]->GetSegmentSectionFirstDescriptorPhysicalAddr(0, next), 0u);
        const sgdma_extended_descriptor_t& last = Slots(*ring[i])[2];
        EXPECT_EQ(last.next_descriptor, next);
        EXPECT_EQ(last.mode, SGDMA_MODE_CONTINUE);
        EXPECT_EQ(last.control, 0x80FF4200u);  // still interrupts at the frame's end
        // The links inside the frame have to survive: descriptor 1 still points at descriptor 2 of
        // the same frame.
        EXPECT_EQ(Slots(*ring[i])[1].next_descriptor, reinterpret_cast<uint64_t>(&Slots(*ring[i])[2]));
    }

    // With true as second argument the link is cut, although a frame is still passed. The chain
    // then ends through the zero next address, not through the mode.
    EXPECT_EQ(ring[2]->LinkToNext(ring[0], true), 0u);
    const sgdma_extended_descriptor_t& unlinked = Slots(*ring[2])[2];
    EXPECT_EQ(unlinked.next_descriptor, 0u);
    EXPECT_EQ(unlinked.mode, SGDMA_MODE_CONTINUE);  // only the next field changes
    EXPECT_NE(Slots(*ring[2])[1].next_descriptor, 0u);
}

// Four pages in two sections give two descriptors per section. Section 1 therefore starts two
// pages into the buffer, and its descriptor 1 is the end of its own chain.
TEST_F(FrameMemoryOnSimulatedBoard, EverySectionHasItsOwnChain) {
    AlignedBuffer a(4 * kPage), b(4 * kPage);
    auto first = Announce(a, 0, PageLayout(2));
    auto second = Announce(b, 1, PageLayout(2));

    EXPECT_EQ(first->GetSegmentSectionCount(), 2u);
    EXPECT_EQ(Slots(*first, 0)[0].write_address_low, static_cast<uint32_t>(a.Address()));
    EXPECT_EQ(Slots(*first, 1)[0].write_address_low, static_cast<uint32_t>(a.Address() + 2 * kPage));
    EXPECT_EQ(Slots(*first, 1)[1].mode, SGDMA_MODE_LAST);

    // Linking pairs the sections by index: the end of section 0 goes to section 0 of the next
    // frame, the end of section 1 to section 1.
    first->LinkToNext(second, false);
    EXPECT_EQ(Slots(*first, 0)[1].next_descriptor, reinterpret_cast<uint64_t>(Slots(*second, 0)));
    EXPECT_EQ(Slots(*first, 1)[1].next_descriptor, reinterpret_cast<uint64_t>(Slots(*second, 1)));

    // Valid section indexes are 0 and 1 here, so 2 is refused with the same code as other bad
    // arguments.
    uint64_t address = 0;
    EXPECT_EQ(first->GetSegmentSectionFirstDescriptorPhysicalAddr(2, address), 0x83001006u);
}

TEST_F(FrameMemoryOnSimulatedBoard, PhysicalMemoryIsDescribedPageByPage) {
    // The chunk's address is a bus address: nothing is pinned or touched.
    const _BUFFER_DATA_CHUNK chunk{reinterpret_cast<void*>(uintptr_t{0x40000000}), 10000};
    VNFrameMemoryDescriptor frame(driver, device);
    ASSERT_EQ(frame.Init(3, kBoardWrites, &chunk, 1, VNFrameMemoryDescriptor::FLAG_PHYSICAL_MEMORY, nullptr, 0, 0,
                         PageLayout()),
              0u);

    // A byte range within the frame and the expected pieces as pairs of physical address and
    // length.
    struct Case {
        uint64_t offset, length;
        std::vector<std::pair<uint64_t, uint64_t>> runs;
    };
    // In the second case offset 5000 is 904 bytes into the second page, which leaves 3192 there
    // and 808 of the 4000 for the third. In the third case offset 9000 is 808 bytes into the last
    // page, which holds 1808, so only 1000 remain.
    const Case cases[] = {
        {0, 10000, {{0x40000000, 4096}, {0x40001000, 4096}, {0x40002000, 1808}}},
        {5000, 4000, {{0x40001000 + 904, 3192}, {0x40002000, 808}}},
        {9000, 5000, {{0x40002000 + 808, 1000}}},  // the pages run out
        {10000, 1, {}},                            // offset at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<VN_WD_DMA_PAGE> list;
        // The result is 0 even when the list is shorter than asked or empty, so a caller has to
        // add up the lengths to learn what was covered.
        EXPECT_EQ(frame.GetMemoryPhysicalAddressList(c.offset, c.length, list), 0u);
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        for (const VN_WD_DMA_PAGE& page : list) runs.emplace_back(page.pPhysicalAddr, page.dwBytes);
        EXPECT_EQ(runs, c.runs);
    }
    EXPECT_EQ(Slots(frame)[2].write_address_low, 0x40002000u);
    EXPECT_EQ(frame.DmaCacheSynchronize(), 0u);
    EXPECT_EQ(frame.DmaDataRefresh(), 0u);
}

TEST_F(FrameMemoryOnSimulatedBoard, LibraryAllocatesOwnsAndFreesTheMemory) {
    // A null address together with FLAG_LIBRARY_OWNED asks the descriptor to allocate the memory
    // itself, with the size taken from the chunk.
    const _BUFFER_DATA_CHUNK chunk{nullptr, 10000};
    VNFrameMemoryDescriptor frame(driver, device);
    ASSERT_EQ(frame.Init(0, kBoardWrites, &chunk, 1, VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED, nullptr, 0, 0,
                         PageLayout()),
              0u);

    ASSERT_NE(frame.GetBufferPtr(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.GetBufferPtr()) % kPage, 0u);
    std::memset(frame.GetBufferPtr(), 0x11, 10000);  // the whole size is usable
    EXPECT_EQ(Slots(frame)[0].write_address_low,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame.GetBufferPtr())));

    EXPECT_EQ(frame.Uninit(), 0u);  // frees it (the leak checker would see it otherwise)
    EXPECT_EQ(frame.GetBufferPtr(), nullptr);
}

// The flag alone does not decide who frees the memory. The chunk brings its own address here, so
// the memory stays the caller's; a free in Uninit would be followed by a second one in
// AlignedBuffer.
TEST_F(FrameMemoryOnSimulatedBoard, CallersMemoryIsNeverFreedEvenWithTheOwnedFlag) {
    AlignedBuffer buffer(10000);
    const _BUFFER_DATA_CHUNK chunk = buffer.Chunk();
    {
        VNFrameMemoryDescriptor frame(driver, device);
        ASSERT_EQ(frame.Init(0, kBoardWrites, &chunk, 1, VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED, nullptr, 0, 0,
                             PageLayout()),
                  0u);
    }                                             // destroyed: Uninit must leave the caller's memory alone
    std::memset(buffer.data, 0x22, buffer.size);  // still ours; freed once by AlignedBuffer
}

// Two codes are told apart: 0x83001006 for arguments that cannot be used and 0x83001005 for calls
// on a frame that is not initialised.
TEST_F(FrameMemoryOnSimulatedBoard, BadInputIsRefusedAndLosesNothing) {
    AlignedBuffer buffer(10000);
    const _BUFFER_DATA_CHUNK chunk = buffer.Chunk();
    const _BUFFER_DATA_CHUNK empty{buffer.data, 0};
    VNFrameMemoryDescriptor frame(driver, device);

    // A chunk count of zero and a chunk of zero bytes are refused early, so the object stays
    // uninitialised and needs no Uninit.
    EXPECT_EQ(frame.Init(0, kBoardWrites, &chunk, 0, 0, nullptr, 0, 0, PageLayout()), 0x83001006u);
    EXPECT_EQ(frame.Init(0, kBoardWrites, &empty, 1, 0, nullptr, 0, 0, PageLayout()), 0x83001006u);
    EXPECT_FALSE(frame.IsInitialized());
    std::vector<VN_WD_DMA_PAGE> list;
    EXPECT_EQ(frame.GetMemoryPhysicalAddressList(0, 1, list), 0x83001005u);
    EXPECT_EQ(frame.DmaCacheSynchronize(), 0x83001005u);
    EXPECT_EQ(frame.DmaDataRefresh(), 0x83001005u);

    // Ids that do not fit the 16-bit sequence and layouts that cannot cut the
    // buffer fail; the object stays initialised until Uninit releases it.
    EXPECT_EQ(frame.Init(65536, kBoardWrites, &chunk, 1, 0, nullptr, 0, 0, PageLayout()), 0x83001006u);
    EXPECT_TRUE(frame.IsInitialized());
    // Uninit is needed between the attempts. Init on an initialised object returns 0 without
    // looking at the new arguments, so the next bad layout would seem to be accepted.
    EXPECT_EQ(frame.Uninit(), 0u);
    auto zeroChunk = std::make_shared<DMALayout_Normal>(0, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    EXPECT_EQ(frame.Init(1, kBoardWrites, &chunk, 1, 0, nullptr, 0, 0, zeroChunk), 0x83001006u);
    EXPECT_EQ(frame.Uninit(), 0u);
    auto noBands = std::make_shared<DMALayout_Normal>(4096, 0, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    EXPECT_EQ(frame.Init(1, kBoardWrites, &chunk, 1, 0, nullptr, 0, 0, noBands), 0x83001006u);
    EXPECT_EQ(frame.Uninit(), 0u);
    EXPECT_EQ(frame.Uninit(), 0u);  // a second Uninit does nothing

    // The object can be used again.
    EXPECT_EQ(frame.Init(9, kBoardWrites, &chunk, 1, 0, nullptr, 0, 0, PageLayout()), 0u);
    EXPECT_EQ(frame.Init(10, kBoardWrites, &chunk, 1, 0, nullptr, 0, 0, PageLayout()), 0u);  // already initialised
    // The second Init changed nothing: the id is still 9, not 10.
    EXPECT_EQ(frame.GetId(), 9u);
}

TEST_F(FrameMemoryOnSimulatedBoard, FlagsAndPrivateDataBelongToTheCaller) {
    AlignedBuffer buffer(4096);
    const _BUFFER_DATA_CHUNK chunk = buffer.Chunk();
    int context = 0;
    VNFrameMemoryDescriptor frame(driver, device);
    ASSERT_EQ(frame.Init(0, kBoardWrites, &chunk, 1, 0x100, &context, 0, 0, PageLayout()), 0u);

    EXPECT_EQ(frame.GetPrivate(), &context);
    // AddFlags returns the resulting set: 0x100 with 0x30 is 0x130. Removing 0x110 then clears
    // bits 8 and 4 and leaves 0x20.
    EXPECT_EQ(frame.AddFlags(0x30), 0x130u);
    frame.RemoveFlags(0x110);
    EXPECT_EQ(frame.GetFlags(), 0x20u);
    EXPECT_EQ(frame.GetBufferChunksCount(), 1u);
    EXPECT_EQ(frame.GetBufferDataChunksPtr()->address, buffer.data);
}

TEST_F(FrameMemoryOnSimulatedBoard, HardwareMessageGivesTimestampAndImageId) {
    VNFrameMemoryDescriptor frame(driver, device);
    EXPECT_EQ(frame.GetTimestamp(), 0u);  // all zero at construction

    // The message is filled as raw bytes, with the 64-bit timestamp at offset 16 and the 16-bit
    // image id at 26, to fix the positions that the getters read.
    unsigned char record[VNFrameMemoryDescriptor::kHwMsgDetailsSize] = {};
    const uint64_t ticks = 125000000;
    const uint16_t imageId = 0xBEEF;
    std::memcpy(record + 16, &ticks, sizeof ticks);
    std::memcpy(record + 26, &imageId, sizeof imageId);
    frame.SetHwMsgDetails(*reinterpret_cast<const VNHWMSG_DETAILS*>(record));

    EXPECT_EQ(frame.GetTimestamp(), 125000000u);
    // One tick counts as 8 nanoseconds: 125000000 ticks are 1000000000 ns, one second.
    EXPECT_EQ(frame.GetTimestampNanosec(), 1000000000u);
    EXPECT_EQ(frame.GetImageId(), 0xBEEF);
    EXPECT_EQ(std::memcmp(frame.GetHwMsgDetails(), record, sizeof record), 0);

    // A negative time point has to come back unchanged, so the value must stay signed on its way
    // through.
    frame.SetLatestInterruptTimePoint(-5);
    frame.SetLatestCallbackLatency(42);
    frame.SetInstantFPS(24.5);
    EXPECT_EQ(frame.GetLatestInterruptTimePoint(), -5);
    EXPECT_EQ(frame.GetLatestCallbackLatency(), 42);
    EXPECT_DOUBLE_EQ(frame.GetInstantFPS(), 24.5);
}

// ---- a recording driver whose pages are physically scattered -----------------------

struct PinnedRecord {
    // Created by RecordingLock and deleted by RecordingUnlock, while this entry stays in the list.
    // It may be followed only as long as the frame is initialised.
    WD_DMA* dma;
    uint64_t host;
};

// Stands in for the pinning calls and notes what was asked for. The driver entries are plain
// functions without a context argument, so they reach this state through g_driver.
struct RecordingDriver {
    std::vector<std::pair<uint32_t, uint32_t>> locks;  // options, bytes
    std::vector<PinnedRecord> pinned;
    // Zero-based number of the lock call that is to fail; -1 matches no call. The number comes
    // from the size of locks, so clearing locks restarts the count.
    int failLockCall = -1;
    int unlocks = 0, syncCpu = 0, syncIo = 0;
    // Starts above 4 GiB, which makes the high address words in the descriptors non-zero.
    uint64_t nextPhysical = 0x7000000000;

    // Host address behind a physical address handed out.
    unsigned char* Host(uint64_t physical) const {
        // Searches the pages of each pinned buffer and sums the sizes of the pages passed, which
        // turns a scattered physical address into an offset in the contiguous host buffer. An
        // address that was not handed out gives null.
        for (const PinnedRecord& r : pinned) {
            uint64_t offset = 0;
            for (uint32_t p = 0; p < r.dma->dwPages; ++p) {
                const WD_DMA_PAGE& page = r.dma->Page[p];
                if (physical >= page.pPhysicalAddr && physical < page.pPhysicalAddr + page.dwBytes) {
                    return reinterpret_cast<unsigned char*>(r.host + offset + (physical - page.pPhysicalAddr));
                }
                offset += page.dwBytes;
            }
        }
        return nullptr;
    }
};
RecordingDriver* g_driver = nullptr;

uint32_t RecordingLock(WDC_DEVICE_HANDLE, void* buffer, uint32_t options, uint32_t bytes, WD_DMA** out) {
    // Taken before the call is added, so the first lock is number 0. A call that is made to fail
    // is still recorded.
    const int call = static_cast<int>(g_driver->locks.size());
    g_driver->locks.emplace_back(options, bytes);
    if (call == g_driver->failLockCall) return 0x20000000;
    const uint64_t address = reinterpret_cast<uint64_t>(buffer);
    auto* dma = new WD_DMA{};
    dma->pUserAddr = address;
    dma->dwBytes = bytes;
    dma->dwPages = WD_PageCount(address, bytes);
    dma->Page = new WD_DMA_PAGE[dma->dwPages]{};
    uint64_t done = 0;
    for (uint32_t p = 0; p < dma->dwPages; ++p) {
        // Only the first page can start inside a page; later ones start at 0. An aligned buffer of
        // 10000 bytes gives pieces of 4096, 4096 and 1808.
        const uint64_t inPage = (address + done) % kPage;
        const uint64_t bytesInPage = std::min<uint64_t>(kPage - inPage, bytes - done);
        // Every page lands two pages after the previous one: never contiguous.
        dma->Page[p] = {g_driver->nextPhysical + inPage, static_cast<uint32_t>(bytesInPage), 0};
        // The counter keeps running across calls, so separately pinned buffers do not share
        // physical addresses either.
        g_driver->nextPhysical += 2 * kPage;
        done += bytesInPage;
    }
    g_driver->pinned.push_back({dma, address});
    *out = dma;
    return 0;
}

// Frees the page array and the structure that RecordingLock allocated. The count lets tests
// compare releases with successful pins.
uint32_t RecordingUnlock(WD_DMA* dma) {
    ++g_driver->unlocks;
    delete[] dma->Page;
    delete dma;
    return 0;
}
uint32_t RecordingSyncCpu(WD_DMA*) { return ++g_driver->syncCpu, 0; }
uint32_t RecordingSyncIo(WD_DMA*) { return ++g_driver->syncIo, 0x20000000; }  // failures are logged only

class FrameMemoryOnScatteredPages : public ::testing::Test {
protected:
    // Points the driver entries at the recording functions. These ignore the device handle, so it
    // can stay null.
    void SetUp() override {
        g_driver = &recorder;
        driver.WDC_DMASGBufLock = RecordingLock;
        driver.WDC_DMABufUnlock = RecordingUnlock;
        driver.WDC_DMASyncCpu = RecordingSyncCpu;
        driver.WDC_DMASyncIo = RecordingSyncIo;
    }
    // Frames of the test body are gone by now; their unlock calls still needed g_driver.
    void TearDown() override { g_driver = nullptr; }

    RecordingDriver recorder;
    WD_Library driver;
    WDC_DEVICE_HANDLE device = nullptr;
};

TEST_F(FrameMemoryOnScatteredPages, ChainFollowsDiscontiguousDescriptorPages) {
    // 65 chunks need 65 descriptors: 8192 bytes, two scattered pages.
    AlignedBuffer buffer(65 * kPage);
    const _BUFFER_DATA_CHUNK chunk = buffer.Chunk();
    VNFrameMemoryDescriptor frame(driver, device);
    ASSERT_EQ(frame.Init(1, kBoardWrites, &chunk, 1, 0, nullptr, 0, 0, PageLayout()), 0u);

    ASSERT_EQ(recorder.locks.size(), 2u);
    // The two pins differ in direction: 0xA8 for memory the board writes, 0xC8 for memory it
    // reads. The board only fetches descriptors, so their block uses the second.
    EXPECT_EQ(recorder.locks[0], std::make_pair(0xA8u, static_cast<uint32_t>(65 * kPage)));  // the frame
    EXPECT_EQ(recorder.locks[1], std::make_pair(0xC8u, 8192u));                              // the descriptors
    const WD_DMA& block = *recorder.pinned[1].dma;
    ASSERT_EQ(block.dwPages, 2u);

    uint64_t first = 0;
    ASSERT_EQ(frame.GetSegmentSectionFirstDescriptorPhysicalAddr(0, first), 0u);
    EXPECT_EQ(first, block.Page[0].pPhysicalAddr);
    const auto* slots = reinterpret_cast<const sgdma_extended_descriptor_t*>(recorder.Host(first));
    // 64 descriptors of 64 bytes fill one page. Descriptor 63 is the last of the first page, so
    // its link has to be the physical address of the second page; first + 4096 would point into
    // the gap.
    EXPECT_EQ(slots[0].next_descriptor, first + 64);
    EXPECT_EQ(slots[62].next_descriptor, first + 63 * 64);
    EXPECT_EQ(slots[63].next_descriptor, block.Page[1].pPhysicalAddr);
    EXPECT_EQ(slots[64].next_descriptor, 0u);
    EXPECT_EQ(slots[64].mode, SGDMA_MODE_LAST);

    // Data descriptors carry the frame's scattered physical pages.
    const WD_DMA& data = *recorder.pinned[0].dma;
    EXPECT_EQ(slots[1].write_address_low, static_cast<uint32_t>(data.Page[1].pPhysicalAddr));
    EXPECT_EQ(slots[1].write_address_high, static_cast<uint32_t>(data.Page[1].pPhysicalAddr >> 32));

    // The physical list follows the same pages.
    std::vector<VN_WD_DMA_PAGE> list;
    // Bytes 4086 to 4105 cross a page border: 10 bytes end the first page and 10 begin the second.
    // They stay two entries, as the pages are not adjacent.
    frame.GetMemoryPhysicalAddressList(kPage - 10, 20, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pPhysicalAddr, data.Page[0].pPhysicalAddr + kPage - 10);
    EXPECT_EQ(list[0].dwBytes, 10u);
    EXPECT_EQ(list[1].pPhysicalAddr, data.Page[1].pPhysicalAddr);
    EXPECT_EQ(list[1].dwBytes, 10u);
}

// 64 descriptors take exactly 4096 bytes. One more needs 4160 and is rounded up to 8192, and a
// single one still takes a full page.
TEST_F(FrameMemoryOnScatteredPages, DescriptorBlockIsWholePages) {
    struct Case {
        uint64_t descriptors;
        uint32_t blockBytes;
    };
    for (const Case c : {Case{64, 4096}, Case{65, 8192}, Case{1, 4096}}) {
        SCOPED_TRACE(c.descriptors);
        // Drops the calls of the previous case so that entries 0 and 1 are the frame and the
        // descriptor block of this one.
        recorder.locks.clear();
        AlignedBuffer buffer(c.descriptors * kPage);
        const _BUFFER_DATA_CHUNK chunk = buffer.Chunk();
        VNFrameMemoryDescriptor frame(driver, device);
        ASSERT_EQ(frame.Init(1, kBoardReads, &chunk, 1, 0, nullptr, 0, 0, PageLayout()), 0u);
        ASSERT_EQ(recorder.locks.size(), 2u);
        EXPECT_EQ(recorder.locks[0].first, 0xC8u);  // the board reads the frame
        EXPECT_EQ(recorder.locks[1], std::make_pair(0xC8u, c.blockBytes));
    }
}

TEST_F(FrameMemoryOnScatteredPages, FailedPinKeepsWhatWasPinnedForUninit) {
    AlignedBuffer a(8192), b(8192);
    const _BUFFER_DATA_CHUNK chunks[] = {a.Chunk(), b.Chunk()};
    // Call 0 pins buffer a and succeeds; call 1, for buffer b, fails.
    recorder.failLockCall = 1;
    VNFrameMemoryDescriptor frame(driver, device);

    EXPECT_EQ(frame.Init(1, kBoardWrites, chunks, 2, 0, nullptr, 0, 0, PageLayout()), 0x83001003u);
    EXPECT_TRUE(frame.IsInitialized());
    // Init does not roll back by itself. The frame stays initialised with a still pinned, and
    // Uninit releases that single pin.
    EXPECT_EQ(recorder.unlocks, 0);

    EXPECT_EQ(frame.Uninit(), 0u);
    EXPECT_EQ(recorder.unlocks, 1);
}

TEST_F(FrameMemoryOnScatteredPages, CacheSynchronisationCoversEveryPinnedPiece) {
    AlignedBuffer a(8192), b(4096);
    const _BUFFER_DATA_CHUNK chunks[] = {a.Chunk(), b.Chunk()};
    VNFrameMemoryDescriptor frame(driver, device);
    ASSERT_EQ(frame.Init(1, kBoardWrites, chunks, 2, 0, nullptr, 0, 0, PageLayout()), 0u);
    // Each frame piece after pinning, the descriptor block once built.
    EXPECT_EQ(recorder.syncCpu, 3);

    // Restarted so that the refresh is counted apart from the three calls made during Init.
    recorder.syncCpu = 0;
    EXPECT_EQ(frame.DmaCacheSynchronize(), 0u);  // failures are logged, not returned
    // Only the two frame buffers are synchronised here, not the descriptor block, which is why the
    // count is 2 and not 3.
    EXPECT_EQ(recorder.syncIo, 2);
    EXPECT_EQ(frame.DmaDataRefresh(), 0u);
    EXPECT_EQ(recorder.syncCpu, 2);

    EXPECT_EQ(frame.Uninit(), 0u);
    // One release for each pin: buffers a and b and the descriptor block.
    EXPECT_EQ(recorder.unlocks, 3);
}

}  // namespace
}  // namespace FrameMemoryDescriptor_test
