// One frame buffer as the board's scatter-gather DMA sees it.
//
// Init pins the buffer's memory chunks through the driver table (or describes
// memory that is already physical, or allocates the memory itself), cuts the
// buffer with the stream's layout and builds one chain of 64-byte descriptors
// per segment section. The physical address of each chain's first descriptor
// can then be handed to a dispatcher or linked behind another frame's chain.
// The object also carries the per-frame metadata that the interrupt path and
// the stream-handler thread attach to the frame.
//
// No lock of its own: the stream's owner serialises Init, Uninit and linking.
// The flags word, interrupt time point, callback latency and instant rate are
// atomic (the interrupt path, the stream-handler thread and the threads that
// queue buffers meet on them); the hardware-message record is set by the
// stream-handler thread that delivers the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VNResult.h"
#include "WD_Types.h"

class WD_Library;
class DMALayout_Abstract;
struct VNHWMSG_DETAILS;  // the 29-byte hardware-message record

// One piece of a frame buffer's memory.
struct _BUFFER_DATA_CHUNK {
    void* address;
    uint64_t size;
};
static_assert(sizeof(_BUFFER_DATA_CHUNK) == 16, "_BUFFER_DATA_CHUNK is 16 bytes");

// One physically contiguous run of a frame buffer.
struct VN_WD_DMA_PAGE {
    uint64_t pPhysicalAddr;
    uint64_t dwBytes;
};

class VNFrameMemoryDescriptor {
public:
    // Who moves the data: the DMA channel's direction.
    enum Direction : uint32_t {
        DIRECTION_BOARD_READS_BUFFER = 0,
        DIRECTION_BOARD_WRITES_BUFFER = 1,
        DIRECTION_UNDEFINED = 0xFFFFFFFF,  // until Init
    };

    // Flag bits this class acts on; the others belong to the stream layer and
    // are only stored.
    static constexpr uint32_t FLAG_LIBRARY_OWNED = 1u << 0;    // the library allocates and frees the memory
    static constexpr uint32_t FLAG_PHYSICAL_MEMORY = 1u << 1;  // chunk addresses are physical addresses

    // Size of the stored hardware-message record.
    static constexpr size_t kHwMsgDetailsSize = 29;

    VNFrameMemoryDescriptor(WD_Library& driver, const WDC_DEVICE_HANDLE& device);
    ~VNFrameMemoryDescriptor();  // calls Uninit

    VNFrameMemoryDescriptor(const VNFrameMemoryDescriptor&) = delete;
    VNFrameMemoryDescriptor& operator=(const VNFrameMemoryDescriptor&) = delete;

    // Pins (or describes, or allocates) the memory and builds the descriptor
    // chains. Returns 0 at once when already initialised. With flag bit 0 and
    // one chunk whose address is null, allocates the chunk's size (4096-byte
    // aligned) and frees it at Uninit; memory the caller gave is never freed.
    // After a failure the object stays initialised with whatever was pinned,
    // so that Uninit releases it.
    VN_RESULT Init(uint64_t bufferId, Direction direction, const _BUFFER_DATA_CHUNK* chunks, uint64_t chunkCount,
                   uint32_t flags, void* privateData, uint64_t deviceAddress, uint32_t descriptorOptions,
                   std::shared_ptr<DMALayout_Abstract> layout);
    // Releases descriptors, pinned memory and library-allocated memory; does
    // nothing when not initialised. Always 0.
    VN_RESULT Uninit();

    // Makes each section chain continue with `next`'s chain of the same
    // section (unlink false), or ends it (unlink true: the next-descriptor
    // field becomes 0). Sections `next` does not have are skipped. Always 0.
    VN_RESULT LinkToNext(const std::shared_ptr<VNFrameMemoryDescriptor>& next, bool unlink);

    VN_RESULT GetSegmentSectionFirstDescriptorPhysicalAddr(uint64_t section, uint64_t& address) const;
    // Appends the physical runs of [offset, offset + length) of the buffer.
    VN_RESULT GetMemoryPhysicalAddressList(uint64_t offset, uint64_t length, std::vector<VN_WD_DMA_PAGE>& list) const;

    // Cache synchronisation of the pinned memory: DmaDataRefresh after the
    // CPU is done with a frame (before the board writes it again),
    // DmaCacheSynchronize after the board has written it (before the CPU
    // reads it). Both do nothing for physical memory.
    VN_RESULT DmaDataRefresh();
    VN_RESULT DmaCacheSynchronize();

    // ---- accessors, without locking ----------------------------------------

    void* GetBufferPtr() const;
    uint64_t GetBufferSize() const;
    uint64_t GetBufferChunksCount() const;
    const _BUFFER_DATA_CHUNK* GetBufferDataChunksPtr() const;
    uint32_t GetFlags() const;
    uint32_t AddFlags(uint32_t flags);
    void RemoveFlags(uint32_t flags);
    void* GetPrivate() const;
    uint64_t GetId() const;
    Direction GetDirection() const;
    bool IsInitialized() const;

    int64_t GetLatestInterruptTimePoint() const;
    void SetLatestInterruptTimePoint(int64_t timePoint);
    int64_t GetLatestCallbackLatency() const;
    void SetLatestCallbackLatency(int64_t latency);
    double GetInstantFPS() const;
    void SetInstantFPS(double fps);

    // Copies kHwMsgDetailsSize bytes of the record in; returns the stored copy.
    void SetHwMsgDetails(const VNHWMSG_DETAILS& details);
    const VNHWMSG_DETAILS* GetHwMsgDetails() const;
    // From the stored record: the hardware tick count at byte 16 (8 ns per
    // tick) and the image id at byte 26.
    uint64_t GetTimestamp() const;
    uint64_t GetTimestampNanosec() const;
    uint16_t GetImageId() const;

    // Segment sections with a descriptor chain.
    uint64_t GetSegmentSectionCount() const;

private:
    class Pimpl;
    std::unique_ptr<Pimpl> m_pimpl;
};
