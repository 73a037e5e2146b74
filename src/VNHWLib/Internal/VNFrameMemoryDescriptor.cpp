/*
 * Turns a frame buffer into descriptor chains that the board can follow for DMA. Init takes or
 * allocates the memory, records its physical pages in pinnedMemory, has the layout divide them and
 * builds one chain per section. LinkToNext then joins each section's last descriptor to the first
 * one of another buffer, and Uninit, which the destructor also calls, gives everything back. The
 * marks shared between threads are atomics, but no lock protects the containers, so Init and
 * Uninit must not overlap with calls that walk them.
 */
#include "VNFrameMemoryDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "DMALayout_Abstract.h"
#include "PinnedPages.h"
#include "DescriptorMemory.h"
#include "VNAlignedMalloc.h"
#include "VNLogger.h"
#include "WD_Library.h"
#include "sgdma_descriptor.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kDescriptorSize = sizeof(sgdma_extended_descriptor_t);

// Pin options of the driver: the board reads the memory / writes the memory.
constexpr uint32_t kLockOptionsBoardReads = 0xC8;
constexpr uint32_t kLockOptionsBoardWrites = 0xA8;

// Offsets inside the stored hardware-message record.
constexpr size_t kHwMsgTimestampOffset = 16;
constexpr size_t kHwMsgImageIdOffset = 26;
constexpr uint64_t kNanosecondsPerTick = 8;

// 1 and 4096 both give 4096, 4097 gives 8192, and 0 stays 0.
uint64_t RoundUpToPage(uint64_t bytes) { return (bytes + kPageSize - 1) / kPageSize * kPageSize; }

// Physical address of byte `offset` of the memory pinned in `records`, walking
// their pages in order; 0 when the records are shorter.
uint64_t PhysicalAddressAt(const std::deque<WD_DMA*>& records, size_t first, size_t end, uint64_t offset) {
    for (size_t r = first; r < end; ++r) {
        const WD_DMA& dma = *records[r];
        for (uint64_t p = 0; p < PinnedPageCount(dma); ++p) {
            const PinnedPage page = PinnedPageAt(dma, p);
            // With two pages of 4096 bytes, offset 5000 passes the first, which leaves 904, and
            // the result is the second page's address plus 904.
            if (offset < page.bytes) return page.physical + offset;
            offset -= page.bytes;
        }
    }
    return 0;
}

}  // namespace

// Holds the whole state of a descriptor. lastDescriptors and firstDescriptorAddresses have one
// entry per section at the same index, and lastDescriptors points into descriptorBlocks, so these
// are filled and cleared together. The records in pinnedMemory come from the driver for ordinary
// memory but are created here for physical memory, and Physical() decides how they are released.
class VNFrameMemoryDescriptor::Pimpl {
public:
    Pimpl(WD_Library& driverTable, WDC_DEVICE_HANDLE deviceHandle) : driver(driverTable), device(deviceHandle) {}

    VN_RESULT TakeMemory(const _BUFFER_DATA_CHUNK* chunks, uint64_t count);
    VN_RESULT PinUserMemory();
    VN_RESULT DescribePhysicalMemory();
    VN_RESULT BuildDescriptors();
    VN_RESULT BuildSection(uint64_t section);
    void ChainSlots(sgdma_extended_descriptor_t* slots, uint64_t count, size_t firstRecord);
    void SyncDescriptors();
    void ReleaseDescriptors();
    void ReleaseMemory();
    bool Physical() const { return (flags & FLAG_PHYSICAL_MEMORY) != 0; }

    // Held by reference and still needed by the destructor's Uninit, so the driver table must
    // outlive this object.
    WD_Library& driver;
    WDC_DEVICE_HANDLE device;
    std::vector<_BUFFER_DATA_CHUNK> chunks;
    uint64_t totalSize = 0;
    Direction direction = DIRECTION_UNDEFINED;
    // The stream layer queues a buffer again (consumer thread) while the
    // stream-handler thread still reads its marks after the callbacks.
    std::atomic<uint32_t> flags{0};
    uint64_t deviceAddress = 0;
    uint32_t descriptorOptions = 0;
    void* privateData = nullptr;
    // All ones until the first Init stores a real id.
    uint64_t bufferId = ~uint64_t{0};
    // Set by the interrupt path while the stream-handler thread may deliver
    // an earlier frame of the same buffer.
    std::atomic<int64_t> latestInterruptTimePoint{0};
    std::atomic<int64_t> latestCallbackLatency{0};
    std::atomic<double> instantFps{0.0};
    // Raw bytes of the last hardware message, all zero until SetHwMsgDetails; the timestamp and
    // image id are picked out by offset.
    unsigned char hwMsgDetails[kHwMsgDetailsSize] = {};
    std::shared_ptr<DMALayout_Abstract> layout;
    std::atomic<bool> initialized{false};
    // Set only when Init allocated the memory: the only memory ever freed.
    bool memoryAllocatedHere = false;
    std::deque<WD_DMA*> pinnedMemory;
    std::deque<WD_DMA*> pinnedDescriptors;
    // Descriptor memory with its size.
    std::vector<std::pair<void*, uint64_t>> descriptorBlocks;
    std::vector<sgdma_extended_descriptor_t*> lastDescriptors;
    std::vector<uint64_t> firstDescriptorAddresses;
};

// ---- Init steps -----------------------------------------------------------------

VN_RESULT VNFrameMemoryDescriptor::Pimpl::TakeMemory(const _BUFFER_DATA_CHUNK* given, uint64_t count) {
    // Memory is allocated only for a single chunk that has a null address and is flagged as
    // library-owned. In every other case just the chunk list is copied, so the caller's memory
    // must stay in place until Uninit.
    if (count == 1 && (flags & FLAG_LIBRARY_OWNED) != 0 && given[0].address == nullptr) {
        void* memory = _aligned_malloc(given[0].size, kPageSize);
        if (memory == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR, "Failed to allocate buffer memory with size %zu",
                  static_cast<size_t>(given[0].size));
            return VN_RESULT_HWLIB_MEMORY_ERROR;
        }
        // Pinned memory is resident: the pages are faulted in here, once,
        // rather than by the first frames the board writes.
        std::memset(memory, 0, given[0].size);
        memoryAllocatedHere = true;
        chunks.assign(1, _BUFFER_DATA_CHUNK{memory, given[0].size});
    } else {
        chunks.assign(given, given + count);
    }
    totalSize = 0;
    for (const _BUFFER_DATA_CHUNK& chunk : chunks) totalSize += chunk.size;
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::Pimpl::PinUserMemory() {
    // Any direction other than DIRECTION_BOARD_READS_BUFFER, the undefined one included, pins the
    // memory for writing by the board.
    const uint32_t options =
        direction == DIRECTION_BOARD_READS_BUFFER ? kLockOptionsBoardReads : kLockOptionsBoardWrites;
    const uint64_t maxPiece = driver.MaxLockSize();
    for (const _BUFFER_DATA_CHUNK& chunk : chunks) {
        auto* address = static_cast<unsigned char*>(chunk.address);
        for (uint64_t done = 0; done < chunk.size;) {
            // One lock call takes at most MaxLockSize bytes, so a 10 MiB chunk with a limit of 4
            // MiB gives records of 4, 4 and 2 MiB. The limit must fit 32 bits because the size is
            // narrowed for the call.
            const uint64_t piece = std::min(maxPiece, chunk.size - done);
            WD_DMA* dma = nullptr;
            const uint32_t status =
                driver.WDC_DMASGBufLock(device, address + done, options, static_cast<uint32_t>(piece), &dma);
            if (status != 0 || dma == nullptr) {
                VNLOG(Poco::Message::PRIO_ERROR,
                      "Returning VN_RESULT_HWLIB_MEMORY_PIN_ERROR, Locking memory failed with error: 0x%X", status);
                return VN_RESULT_HWLIB_MEMORY_PIN_ERROR;
            }
            // Stored piece by piece, so that when a later lock fails, Uninit still finds and
            // unlocks the earlier ones.
            pinnedMemory.push_back(dma);
            const uint32_t sync = driver.WDC_DMASyncCpu(dma);
            // A failed sync is only logged; the memory stays pinned and Init goes on.
            if (sync != 0) VNLOG(Poco::Message::PRIO_ERROR, "WDC_DMASyncCpu failed with status 0x%X", sync);
            done += piece;
        }
    }
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::Pimpl::DescribePhysicalMemory() {
    // Must be above 0, or the loop below would not advance, and must fit the 32-bit dwBytes.
    const uint64_t maxPiece = driver.MaxLockSize();
    for (const _BUFFER_DATA_CHUNK& chunk : chunks) {
        // The chunk address already is a physical address. It is only used for arithmetic here and
        // never dereferenced.
        const uint64_t base = reinterpret_cast<uintptr_t>(chunk.address);
        for (uint64_t done = 0; done < chunk.size;) {
            const uint64_t piece = std::min(maxPiece, chunk.size - done);
            // A piece of 10000 bytes needs 3 pages, of 4096, 4096 and 1808 bytes. A piece that is
            // an exact multiple of the page size keeps a full last page.
            const uint64_t pages = (piece + kPageSize - 1) / kPageSize;
            WD_DMA* dma = new (std::nothrow) WD_DMA{};
            WD_DMA_PAGE* list = dma != nullptr ? new (std::nothrow) WD_DMA_PAGE[pages]{} : nullptr;
            // Covers a failure of either allocation: the list is also null when the record could
            // not be had, and deleting a null record does nothing.
            if (list == nullptr) {
                delete dma;
                VNLOG(Poco::Message::PRIO_ERROR,
                      "Exit, Returning error MAKE_VN_FAILURE_RESULT(VN_SEVERITY_ERROR, VN_FACILITY_HWLIB, "
                      "VN_RESULT_MEMORY_ERROR) (0x%X)",
                      VN_RESULT_HWLIB_MEMORY_ERROR);
                return VN_RESULT_HWLIB_MEMORY_ERROR;
            }
            // Carries the physical address too, since such memory has no user address here.
            dma->pUserAddr = base + done;
            dma->dwBytes = static_cast<uint32_t>(piece);
            dma->dwPages = static_cast<uint32_t>(pages);
            dma->Page = list;
            for (uint64_t i = 0; i < pages; ++i) {
                list[i].pPhysicalAddr = base + done + kPageSize * i;
                list[i].dwBytes = static_cast<uint32_t>(kPageSize);
            }
            if (piece % kPageSize != 0) list[pages - 1].dwBytes = static_cast<uint32_t>(piece % kPageSize);
            pinnedMemory.push_back(dma);
            done += piece;
        }
    }
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::Pimpl::BuildDescriptors() {
    // The layout sees the pages of all chunks as one sequence of totalSize bytes, so it has to run
    // after the memory was pinned or described, and before its section and chunk counts are asked
    // for.
    if (!layout || !layout->ConstructAndLayoutLogicalChunks(pinnedMemory, totalSize)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Buffer id %zu cannot be laid out", static_cast<size_t>(bufferId));
        return VN_RESULT_HWLIB_INVALID_ARGUMENT;
    }
    for (uint64_t section = 0; section < layout->GetSectionCount(); ++section) {
        const VN_RESULT result = BuildSection(section);
        if (result != VN_RESULT_OK) return result;
    }
    // One pass at the end is enough, because pinnedDescriptors collects the records of all
    // sections.
    SyncDescriptors();
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::Pimpl::BuildSection(uint64_t section) {
    const uint64_t count = layout->GetTotalChunkCountForSection(section);
    if (count == 0) {
        // A chain without descriptors would hand the board address 0.
        VNLOG(Poco::Message::PRIO_ERROR, "Segment section %zu of buffer id %zu has no descriptors",
              static_cast<size_t>(section), static_cast<size_t>(bufferId));
        return VN_RESULT_HWLIB_INVALID_ARGUMENT;
    }
    const uint64_t blockSize = RoundUpToPage(count * kDescriptorSize);
    void* block = AllocateDescriptorMemory(blockSize);
    if (block == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Exit, Returning error MAKE_VN_FAILURE_RESULT(VN_SEVERITY_ERROR, VN_FACILITY_HWLIB, "
              "VN_RESULT_MEMORY_ERROR) (0x%X)",
              VN_RESULT_HWLIB_MEMORY_ERROR);
        return VN_RESULT_HWLIB_MEMORY_ERROR;
    }
    // Recorded before pinning, so that a failed lock still leaves the block for
    // ReleaseDescriptors. The size is kept because FreeDescriptorMemory needs the same one.
    descriptorBlocks.emplace_back(block, blockSize);

    // All sections append to the same pinnedDescriptors, so this index marks where the records of
    // this section begin.
    const size_t firstRecord = pinnedDescriptors.size();
    const uint64_t maxPiece = driver.MaxLockSize();
    for (uint64_t done = 0; done < blockSize;) {
        const uint64_t piece = std::min(maxPiece, blockSize - done);
        WD_DMA* dma = nullptr;
        // The board reads descriptors whichever way the frame data flows, so the direction plays
        // no part here.
        const uint32_t status = driver.WDC_DMASGBufLock(device, static_cast<unsigned char*>(block) + done,
                                                        kLockOptionsBoardReads, static_cast<uint32_t>(piece), &dma);
        if (status != 0 || dma == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR, "Locking descriptors has failed with error: 0x%X", status);
            return VN_RESULT_HWLIB_MEMORY_ERROR;
        }
        pinnedDescriptors.push_back(dma);
        done += piece;
    }

    auto* slots = static_cast<sgdma_extended_descriptor_t*>(block);
    firstDescriptorAddresses.push_back(PhysicalAddressAt(pinnedDescriptors, firstRecord, pinnedDescriptors.size(), 0));
    ChainSlots(slots, count, firstRecord);
    // ChainSlots writes no link into this slot. LinkToNext uses the pointer later to continue the
    // section in another buffer.
    lastDescriptors.push_back(&slots[count - 1]);

    if (!layout->FillLogicalChunksInSgdma(section, slots, count, bufferId, deviceAddress, descriptorOptions)) {
        return VN_RESULT_HWLIB_INVALID_ARGUMENT;
    }
    return VN_RESULT_OK;
}

// Slot i-1 points at slot i. The block may span physically discontiguous
// pages, so each slot's address is found page by page.
void VNFrameMemoryDescriptor::Pimpl::ChainSlots(sgdma_extended_descriptor_t* slots, uint64_t count,
                                                size_t firstRecord) {
    // Record, page and offset move along with the slots, so the whole chain takes one walk over
    // the pages instead of a search from the start for each slot.
    size_t record = firstRecord;
    uint64_t page = 0;
    uint64_t offsetInPage = 0;
    for (uint64_t i = 1; i < count; ++i) {
        offsetInPage += kDescriptorSize;
        PinnedPage current = PinnedPageAt(*pinnedDescriptors[record], page);
        // With 64-byte slots and 4096-byte pages, for example, slot 64 reaches offset 4096 and
        // becomes offset 0 of the next page. Stepping once per slot suffices only while every page
        // entry is at least one slot long.
        if (offsetInPage >= current.bytes) {
            offsetInPage -= current.bytes;
            // Each record covers one locked piece, so after its last page the walk goes on at page
            // 0 of the next record.
            if (++page >= PinnedPageCount(*pinnedDescriptors[record])) {
                ++record;
                page = 0;
            }
            current = PinnedPageAt(*pinnedDescriptors[record], page);
        }
        slots[i - 1].next_descriptor = current.physical + offsetInPage;
    }
}

void VNFrameMemoryDescriptor::Pimpl::SyncDescriptors() {
    for (WD_DMA* dma : pinnedDescriptors) {
        const uint32_t status = driver.WDC_DMASyncCpu(dma);
        if (status != 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "DMAAllocStream_Descriptors: WDC_DMASyncCpu failed with status 0x%X",
                  status);
        }
    }
}

// ---- Uninit steps ---------------------------------------------------------------

void VNFrameMemoryDescriptor::Pimpl::ReleaseDescriptors() {
    // The pins are released before the blocks are freed, so that the driver holds no pin on memory
    // that has gone back to the allocator.
    for (WD_DMA* dma : pinnedDescriptors) {
        const uint32_t status = driver.WDC_DMABufUnlock(dma);
        if (status != 0) VNLOG(Poco::Message::PRIO_ERROR, "WDC_DMABufUnlock failed with status 0x%X", status);
    }
    pinnedDescriptors.clear();
    for (const auto& [block, bytes] : descriptorBlocks) FreeDescriptorMemory(block, bytes);
    descriptorBlocks.clear();
    lastDescriptors.clear();
    firstDescriptorAddresses.clear();
}

void VNFrameMemoryDescriptor::Pimpl::ReleaseMemory() {
    // The flag has to be the same as during Init. If FLAG_PHYSICAL_MEMORY were added or removed in
    // between, driver records would be deleted here, or records made with new handed to the
    // driver.
    if (Physical()) {
        for (WD_DMA* dma : pinnedMemory) {
            delete[] dma->Page;
            delete dma;
        }
    } else {
        for (WD_DMA* dma : pinnedMemory) {
            const uint32_t status = driver.WDC_DMABufUnlock(dma);
            if (status != 0) VNLOG(Poco::Message::PRIO_ERROR, "WDC_DMABufUnlock failed with status 0x%X", status);
        }
    }
    pinnedMemory.clear();
    // For the caller's memory the chunk list and totalSize stay as they are, so GetBufferPtr and
    // GetBufferSize still answer with the old values after Uninit.
    if (memoryAllocatedHere) {
        for (const _BUFFER_DATA_CHUNK& chunk : chunks) std::free(chunk.address);
        chunks.clear();
        totalSize = 0;
        memoryAllocatedHere = false;
    }
}

// ---- VNFrameMemoryDescriptor ----------------------------------------------------

VNFrameMemoryDescriptor::VNFrameMemoryDescriptor(WD_Library& driver, const WDC_DEVICE_HANDLE& device)
    : m_pimpl(std::make_unique<Pimpl>(driver, device)) {}

VNFrameMemoryDescriptor::~VNFrameMemoryDescriptor() { Uninit(); }

VN_RESULT VNFrameMemoryDescriptor::Init(uint64_t bufferId, Direction direction, const _BUFFER_DATA_CHUNK* chunks,
                                        uint64_t chunkCount, uint32_t flags, void* privateData, uint64_t deviceAddress,
                                        uint32_t descriptorOptions, std::shared_ptr<DMALayout_Abstract> layout) {
    Pimpl& d = *m_pimpl;
    // An initialized descriptor ignores the new arguments; Uninit has to come first if it is to
    // take other memory.
    if (d.initialized) return VN_RESULT_OK;
    uint64_t givenBytes = 0;
    for (uint64_t i = 0; chunks != nullptr && i < chunkCount; ++i) givenBytes += chunks[i].size;
    // Checked before any member changes. An empty chunk beside others that hold data is accepted
    // and simply gets no record.
    if (chunkCount == 0 || chunks == nullptr || givenBytes == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "No frame memory data was provided");
        return VN_RESULT_HWLIB_INVALID_ARGUMENT;
    }

    // The steps below take their inputs from these members: TakeMemory and Physical() read the
    // flags, PinUserMemory the direction, and BuildSection the id, device address and options.
    d.flags = flags;
    d.privateData = privateData;
    d.descriptorOptions = descriptorOptions;
    d.direction = direction;
    d.deviceAddress = deviceAddress;
    d.bufferId = bufferId;
    d.layout = std::move(layout);
    // Set before pinning starts, so that Uninit releases what a failed Init pinned.
    d.initialized = true;

    VN_RESULT result = d.TakeMemory(chunks, chunkCount);
    if (result != VN_RESULT_OK) return result;
    result = d.Physical() ? d.DescribePhysicalMemory() : d.PinUserMemory();
    if (result != VN_RESULT_OK) return result;
    return d.BuildDescriptors();
}

VN_RESULT VNFrameMemoryDescriptor::Uninit() {
    Pimpl& d = *m_pimpl;
    // The exchange lets just one caller through to the release; a repeated Uninit, such as the
    // destructor's, does nothing.
    if (!d.initialized.exchange(false)) return VN_RESULT_OK;
    // Descriptors go first because they refer to the frame memory released after them.
    d.ReleaseDescriptors();
    d.ReleaseMemory();
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::LinkToNext(const std::shared_ptr<VNFrameMemoryDescriptor>& next, bool unlink) {
    Pimpl& d = *m_pimpl;
    if (!next) return VN_RESULT_OK;
    bool changed = false;
    // With 3 sections here and 2 in the next buffer, only sections 0 and 1 are linked. A
    // descriptor without chains has no entries, so nothing happens.
    const uint64_t sections = std::min<uint64_t>(d.lastDescriptors.size(), next->GetSegmentSectionCount());
    for (uint64_t section = 0; section < sections; ++section) {
        uint64_t address = 0;
        if (next->GetSegmentSectionFirstDescriptorPhysicalAddr(section, address) != VN_RESULT_OK) continue;
        sgdma_extended_descriptor_t* last = d.lastDescriptors[section];
        if (unlink) {
            last->next_descriptor = 0;
        } else {
            last->mode = SGDMA_MODE_CONTINUE;
            // Only the bare address is stored and nothing here keeps the next buffer alive, so it
            // must stay initialized for as long as the board can follow this link.
            last->next_descriptor = address;
        }
        changed = true;
    }
    // The board reads the changed descriptors: make the CPU's writes visible.
    if (changed) d.SyncDescriptors();
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::GetSegmentSectionFirstDescriptorPhysicalAddr(uint64_t section,
                                                                                uint64_t& address) const {
    const Pimpl& d = *m_pimpl;
    // On failure the caller's address is left unchanged.
    if (d.initialized && section < d.firstDescriptorAddresses.size()) {
        address = d.firstDescriptorAddresses[section];
        return VN_RESULT_OK;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Invalid segment section %zu out of %zu", static_cast<size_t>(section),
          d.firstDescriptorAddresses.size());
    return VN_RESULT_HWLIB_INVALID_ARGUMENT;
}

VN_RESULT VNFrameMemoryDescriptor::GetMemoryPhysicalAddressList(uint64_t offset, uint64_t length,
                                                                std::vector<VN_WD_DMA_PAGE>& list) const {
    const Pimpl& d = *m_pimpl;
    if (!d.initialized) {
        VNLOG(Poco::Message::PRIO_ERROR, "FrameMemoryDescriptor 0x%p with BufferId=%zu is not initializedzu",
              static_cast<const void*>(this), static_cast<size_t>(d.bufferId));
        return VN_RESULT_HWLIB_NOT_INITIALIZED;
    }
    // With 4096-byte pages, offset 5000 and length 4000, the first page is skipped, the second
    // gives 3192 bytes from its offset 904 and the third the remaining 808. Entries are appended
    // to what the list already holds, and a range that runs past the end yields a shorter list,
    // still with VN_RESULT_OK.
    for (const WD_DMA* dma : d.pinnedMemory) {
        for (uint64_t p = 0; p < PinnedPageCount(*dma) && length > 0; ++p) {
            const PinnedPage page = PinnedPageAt(*dma, p);
            if (offset >= page.bytes) {
                offset -= page.bytes;
                continue;
            }
            const uint64_t bytes = std::min(length, page.bytes - offset);
            list.push_back(VN_WD_DMA_PAGE{page.physical + offset, bytes});
            length -= bytes;
            offset = 0;
        }
    }
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::DmaDataRefresh() {
    Pimpl& d = *m_pimpl;
    if (!d.initialized) {
        VNLOG(Poco::Message::PRIO_ERROR, "FrameMemoryDescriptor 0x%p with BufferId=%zu is not initializedzu",
              static_cast<void*>(this), static_cast<size_t>(d.bufferId));
        return VN_RESULT_HWLIB_NOT_INITIALIZED;
    }
    // Physical memory was never locked through the driver, so its records are not ones the driver
    // could sync.
    if (d.Physical()) return VN_RESULT_OK;
    for (WD_DMA* dma : d.pinnedMemory) {
        // A failure is logged and the remaining records are still synced; the caller gets
        // VN_RESULT_OK either way.
        const uint32_t status = d.driver.WDC_DMASyncCpu(dma);
        if (status != 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "WDC_DMASyncCpu failed for buffer 0x%p with status 0x%X",
                  reinterpret_cast<void*>(static_cast<uintptr_t>(dma->pUserAddr)), status);
        }
    }
    return VN_RESULT_OK;
}

VN_RESULT VNFrameMemoryDescriptor::DmaCacheSynchronize() {
    Pimpl& d = *m_pimpl;
    if (!d.initialized) {
        VNLOG(Poco::Message::PRIO_ERROR, "FrameMemoryDescriptor 0x%p with id=%zu is not initialized",
              static_cast<void*>(this), static_cast<size_t>(d.bufferId));
        return VN_RESULT_HWLIB_NOT_INITIALIZED;
    }
    if (d.Physical()) return VN_RESULT_OK;
    for (WD_DMA* dma : d.pinnedMemory) {
        // Same walk and same handling of failures as in DmaDataRefresh, but with the driver's sync
        // for the I/O side.
        const uint32_t status = d.driver.WDC_DMASyncIo(dma);
        if (status != 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "WDC_DMASyncIo failed for buffer id=%zu with status 0x%X",
                  static_cast<size_t>(d.bufferId), status);
        }
    }
    return VN_RESULT_OK;
}

// ---- accessors ------------------------------------------------------------------

void* VNFrameMemoryDescriptor::GetBufferPtr() const {
    // Only the first chunk's address, whereas GetBufferSize counts all chunks, so the two describe
    // one contiguous range only when there is a single chunk.
    return m_pimpl->chunks.empty() ? nullptr : m_pimpl->chunks.front().address;
}
uint64_t VNFrameMemoryDescriptor::GetBufferSize() const { return m_pimpl->totalSize; }
uint64_t VNFrameMemoryDescriptor::GetBufferChunksCount() const { return m_pimpl->chunks.size(); }
const _BUFFER_DATA_CHUNK* VNFrameMemoryDescriptor::GetBufferDataChunksPtr() const {
    return m_pimpl->chunks.empty() ? nullptr : m_pimpl->chunks.data();
}
uint32_t VNFrameMemoryDescriptor::GetFlags() const { return m_pimpl->flags; }
// fetch_or returns the flags from before the call, so the new bits are added again for the result:
// 0x1 with 0x4 added returns 0x5. Being atomic, it loses no bit that another thread sets at the
// same time.
uint32_t VNFrameMemoryDescriptor::AddFlags(uint32_t flags) { return m_pimpl->flags.fetch_or(flags) | flags; }
void VNFrameMemoryDescriptor::RemoveFlags(uint32_t flags) { m_pimpl->flags.fetch_and(~flags); }
void* VNFrameMemoryDescriptor::GetPrivate() const { return m_pimpl->privateData; }
uint64_t VNFrameMemoryDescriptor::GetId() const { return m_pimpl->bufferId; }
VNFrameMemoryDescriptor::Direction VNFrameMemoryDescriptor::GetDirection() const { return m_pimpl->direction; }
bool VNFrameMemoryDescriptor::IsInitialized() const { return m_pimpl->initialized; }
// Counts the chains built so far, which is 0 before Init and after Uninit.
uint64_t VNFrameMemoryDescriptor::GetSegmentSectionCount() const { return m_pimpl->firstDescriptorAddresses.size(); }

int64_t VNFrameMemoryDescriptor::GetLatestInterruptTimePoint() const { return m_pimpl->latestInterruptTimePoint; }
void VNFrameMemoryDescriptor::SetLatestInterruptTimePoint(int64_t timePoint) {
    m_pimpl->latestInterruptTimePoint = timePoint;
}
int64_t VNFrameMemoryDescriptor::GetLatestCallbackLatency() const { return m_pimpl->latestCallbackLatency; }
void VNFrameMemoryDescriptor::SetLatestCallbackLatency(int64_t latency) { m_pimpl->latestCallbackLatency = latency; }
double VNFrameMemoryDescriptor::GetInstantFPS() const { return m_pimpl->instantFps; }
void VNFrameMemoryDescriptor::SetInstantFPS(double fps) { m_pimpl->instantFps = fps; }

void VNFrameMemoryDescriptor::SetHwMsgDetails(const VNHWMSG_DETAILS& details) {
    std::memcpy(m_pimpl->hwMsgDetails, &details, kHwMsgDetailsSize);
}
// Points into this object, so the contents change with the next SetHwMsgDetails and the pointer
// must not outlive the descriptor.
const VNHWMSG_DETAILS* VNFrameMemoryDescriptor::GetHwMsgDetails() const {
    return reinterpret_cast<const VNHWMSG_DETAILS*>(m_pimpl->hwMsgDetails);
}
uint64_t VNFrameMemoryDescriptor::GetTimestamp() const {
    uint64_t ticks = 0;
    // Copied bytewise because the record is a plain byte array with no alignment promised for a
    // 64-bit read.
    std::memcpy(&ticks, m_pimpl->hwMsgDetails + kHwMsgTimestampOffset, sizeof ticks);
    return ticks;
}
// A tick is 8 ns, so 125 ticks give 1000 ns.
uint64_t VNFrameMemoryDescriptor::GetTimestampNanosec() const { return GetTimestamp() * kNanosecondsPerTick; }
uint16_t VNFrameMemoryDescriptor::GetImageId() const {
    uint16_t id = 0;
    // The id has 16 bits, so it cannot tell apart images whose numbers differ by a multiple of
    // 65536.
    std::memcpy(&id, m_pimpl->hwMsgDetails + kHwMsgImageIdOffset, sizeof id);
    return id;
}
