// How a frame buffer is cut into segment sections and logical chunks.
//
// The buffer is divided into one segment section per DMA channel that feeds
// the frame; each section's share is cut into logical chunks of a fixed size,
// a chunk being a run of buffer bytes that the board fills (or reads) in one
// go. Every chunk becomes one or more 64-byte descriptors, split so that none
// crosses a 4096-byte physical page. A subclass may reorder the chunks, which
// changes the order in which the board visits the buffer: that is how
// interlaced and multi-section images land woven in memory.
//
// The stream creates one layout and shares it with every buffer announced on
// it; each buffer's Init rebuilds the section arrays for its own pinned memory
// and fills its descriptor blocks from them, one buffer at a time. The arrays
// keep their memory from one buffer to the next, and hold per chunk only the
// entries it uses, so that laying out costs the same per page for any size.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sgdma_descriptor.h"

struct WD_DMA;

class DMALayout_Abstract {
public:
    // At most this many descriptors per logical chunk.
    static constexpr uint64_t kMaxChunkEntries = 16;

    // A chunk names its entries in the layout's entry list (EntryOf), so
    // that reordering chunks moves two words each.
    struct LogicalChunk {
        struct Entry {
            uint64_t address;  // physical address; the entry lies within one 4096-byte page
            uint64_t length;
        };
        uint64_t firstEntry;  // position of its first entry in the entry list
        uint64_t count;       // entries in use; each becomes one descriptor
    };

    enum LayoutLogComponent : uint32_t {
        LayoutLogDescriptors = 0,  // log every descriptor while it is filled
    };

    // Direction of a layout.
    //
    // CAUTION: this is deliberately the OPPOSITE encoding of the channel
    // direction (StreamHardwareChannel / VNFrameMemoryDescriptor::Direction,
    // where 1 means "the board writes host memory"). Here 1 means the board
    // READS host memory: the host address is the descriptor's read address.
    // The stream layer relies on this encoding; do not "fix" it.
    enum LayoutDirection : uint32_t {
        LAYOUT_BOARD_WRITES_HOST = 0,  // host address is the write address (acquisition)
        LAYOUT_BOARD_READS_HOST = 1,   // host address is the read address (transmission)
    };

    // Parameters as the stream layer chooses them. A chunk size or section
    // count of 0 cannot be laid out: ConstructAndLayoutLogicalChunks refuses it.
    DMALayout_Abstract(uint64_t logicalChunkSize, uint64_t bandCount, uint64_t sectionCount, uint32_t direction);
    virtual ~DMALayout_Abstract();

    DMALayout_Abstract(const DMALayout_Abstract&) = delete;
    DMALayout_Abstract& operator=(const DMALayout_Abstract&) = delete;

    // Reorders one band's run of `count` chunks in place.
    virtual void LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) = 0;
    // Reorders every band: gathers each band's chunks section after section,
    // lets LayoutLogicalChunks reorder them and scatters them back.
    virtual bool LayoutLogicalChunksAll();

    // ceiling((total size / section count) / chunk size), kept to 32 bits.
    uint64_t GetLogicalChunkCountForSection(uint64_t section) const;
    // Descriptors that section `section` needs; 0 for a section not laid out.
    uint64_t GetTotalChunkCountForSection(uint64_t section) const;

    // Empties the section arrays (keeping their memory for the next buffer)
    // and sets the total size to 0.
    void clear();

    // Cuts `size` bytes of the pinned memory into the sections' chunks and
    // reorders them. False (with the arrays cleared) when the parameters do
    // not fit the buffer: a chunk size or section count of 0, a band that
    // needs more chunks than its share of the array, a chunk that needs more
    // than kMaxChunkEntries descriptors, or pinned memory shorter than `size`.
    bool ConstructAndLayoutLogicalChunks(const std::deque<WD_DMA*>& pinned, uint64_t size);

    // Fills section `section`'s descriptors into `slots` (at most `slotCount`),
    // keeping each slot's next-descriptor field. False for a section not laid
    // out, a sequence number above 65535 or too few slots; the slots are then
    // left as they were.
    bool FillLogicalChunksInSgdma(uint64_t section, sgdma_extended_descriptor_t* slots, uint64_t slotCount,
                                  uint64_t sequence, uint64_t deviceAddress, uint32_t descriptorOptions);

    void LayoutLogEnable(LayoutLogComponent component, bool enable);

    // The frame-start flag: mark the first descriptor of every section chain
    // with the frame-start interrupt bits.
    void SetFrameStartInterrupt(bool enable) { m_frameStartInterrupt = enable; }
    bool GetFrameStartInterrupt() const { return m_frameStartInterrupt; }
    bool GetDescriptorLogging() const { return m_descriptorLogging; }

    uint64_t GetTotalSize() const { return m_totalSize; }
    uint64_t GetLogicalChunkSize() const { return m_logicalChunkSize; }
    uint64_t GetBandCount() const { return m_bandCount; }
    uint64_t GetSectionCount() const { return m_sectionCount; }
    uint32_t GetDirection() const { return m_direction; }

    // The chunks of a laid-out section (null beyond the sections vector) and
    // their number.
    const LogicalChunk* GetSectionChunks(uint64_t section) const;
    uint64_t GetSectionChunkCount(uint64_t section) const;
    // Entry `e` (below the chunk's count) of a laid-out chunk.
    const LogicalChunk::Entry& EntryOf(const LogicalChunk& chunk, uint64_t e) const {
        return m_entries[chunk.firstEntry + e];
    }

protected:
    uint64_t m_totalSize = 0;
    uint64_t m_logicalChunkSize;
    uint64_t m_bandCount;
    uint64_t m_sectionCount;
    uint32_t m_direction;
    bool m_descriptorLogging = false;
    bool m_frameStartInterrupt = false;
    // Sections in use are the first m_sectionsInUse; the vectors behind them
    // keep their capacity between buffers.
    std::vector<std::vector<LogicalChunk>> m_sections;
    size_t m_sectionsInUse = 0;
    std::vector<LogicalChunk::Entry> m_entries;

private:
    bool FillBands(const std::deque<WD_DMA*>& pinned, bool supplementDisabled);
    std::vector<LogicalChunk> m_run;  // scratch of LayoutLogicalChunksAll
};
