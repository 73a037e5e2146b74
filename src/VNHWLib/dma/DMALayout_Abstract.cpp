/*
 * Cuts a pinned host buffer into logical chunks and writes them out as scatter-gather descriptors.
 * ConstructAndLayoutLogicalChunks walks the pinned pages through FillBands, then passes each
 * band's chunks to LayoutLogicalChunks for arrangement; FillLogicalChunksInSgdma afterwards turns
 * one section into descriptors. All entries share the list m_entries, and a chunk refers to its
 * run there by first index and count, so chunks can be rearranged without moving entries.
 * m_sectionsInUse is zero until a layout is built, which makes the section queries return nothing.
 */
#include "DMALayout_Abstract.h"

#include <algorithm>

#include "PinnedPages.h"
#include "VNLogger.h"
#include "VNSettings.h"

// The layouts log through the hardware layer's main logger.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VNHWLib", VNLOG_LEVEL_INHERIT);

namespace {

// An entry never crosses a physical address that is a multiple of this size.
constexpr uint64_t kLayoutPageSize = 4096;
constexpr uint32_t kDescriptorOptionBit30 = 1u << 3;  // stream descriptor option bit 3
constexpr uint8_t kBurstCount = 64;
constexpr uint16_t kStride = 1;

// Walks the pages of the pinned memory in buffer order.
class PageCursor {
public:
    // Skipping at once makes Page() usable right after construction unless AtEnd() is true. The
    // cursor keeps a reference, so the list of pinned records must outlive it.
    explicit PageCursor(const std::deque<WD_DMA*>& pinned) : m_pinned(pinned) { SkipUsedRecords(); }

    bool AtEnd() const { return m_record >= m_pinned.size(); }
    // Valid only while AtEnd() is false, since it indexes the record list without a check.
    PinnedPage Page() const { return PinnedPageAt(*m_pinned[m_record], m_page); }
    void NextPage() {
        ++m_page;
        offset = 0;
        SkipUsedRecords();
    }

    uint64_t offset = 0;  // within the current page

private:
    void SkipUsedRecords() {
        // A loop rather than a single step, because several null records or records without pages
        // may follow one another. The page number restarts at 0 for each new record.
        while (m_record < m_pinned.size() &&
               (m_pinned[m_record] == nullptr || m_page >= PinnedPageCount(*m_pinned[m_record]))) {
            ++m_record;
            m_page = 0;
        }
    }

    const std::deque<WD_DMA*>& m_pinned;
    size_t m_record = 0;
    uint64_t m_page = 0;
};

uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t High32(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

}  // namespace

DMALayout_Abstract::DMALayout_Abstract(uint64_t logicalChunkSize, uint64_t bandCount, uint64_t sectionCount,
                                       uint32_t direction)
    : m_logicalChunkSize(logicalChunkSize),
      m_bandCount(bandCount),
      m_sectionCount(sectionCount),
      m_direction(direction) {}

DMALayout_Abstract::~DMALayout_Abstract() { clear(); }

// All sections get an equal share, hence the unused argument; a partly filled last chunk counts as
// a whole one. For 10000 bytes, two sections and 4096-byte chunks, the share is 5000 and the
// result (5000 + 4095) / 4096 = 2. The result depends on m_totalSize, so it is 0 after clear().
uint64_t DMALayout_Abstract::GetLogicalChunkCountForSection(uint64_t /*section*/) const {
    if (m_sectionCount == 0 || m_logicalChunkSize == 0) return 0;
    const uint64_t share = m_totalSize / m_sectionCount;
    return static_cast<uint32_t>((share + m_logicalChunkSize - 1) / m_logicalChunkSize);
}

// Counts descriptors, not logical chunks: a chunk split over two pages counts twice.
// GetSectionChunkCount gives the number of chunks.
uint64_t DMALayout_Abstract::GetTotalChunkCountForSection(uint64_t section) const {
    if (section >= m_sectionsInUse) return 0;
    // One section holds every entry: no walk of its chunks.
    if (m_sectionsInUse == 1) return m_entries.size();
    uint64_t descriptors = 0;
    for (const LogicalChunk& chunk : m_sections[section]) descriptors += chunk.count;
    return descriptors;
}

// The pointer leads into the layout's own storage and is good only until the next clear() or
// construction.
const DMALayout_Abstract::LogicalChunk* DMALayout_Abstract::GetSectionChunks(uint64_t section) const {
    return section < m_sectionsInUse ? m_sections[section].data() : nullptr;
}

uint64_t DMALayout_Abstract::GetSectionChunkCount(uint64_t section) const {
    return section < m_sectionsInUse ? m_sections[section].size() : 0;
}

void DMALayout_Abstract::clear() {
    // The section vectors are emptied but not removed, so their memory can be reused by the next
    // layout.
    for (auto& section : m_sections) section.clear();
    m_sectionsInUse = 0;
    m_entries.clear();
    m_totalSize = 0;
}

void DMALayout_Abstract::LayoutLogEnable(LayoutLogComponent component, bool enable) {
    // Other components are accepted and ignored.
    if (component == LayoutLogDescriptors) m_descriptorLogging = enable;
}

bool DMALayout_Abstract::ConstructAndLayoutLogicalChunks(const std::deque<WD_DMA*>& pinned, uint64_t size) {
    clear();
    uint32_t noNextDescriptorSupplement = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA, "NoNextDescriptorSupplement",
                              noNextDescriptorSupplement, 0, true,
                              "Test mode: a chunk across a page boundary takes whole chunk-size "
                              "pieces instead of only the rest it owes");
    if (m_sectionCount == 0 || m_logicalChunkSize == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot lay out a buffer with chunk size %lu and section count %lu",
              static_cast<unsigned long>(m_logicalChunkSize), static_cast<unsigned long>(m_sectionCount));
        return false;
    }
    // Must be set before the chunk count is taken, because clear() has zeroed it and the count is
    // derived from it.
    m_totalSize = size;
    const uint64_t chunkCount = GetLogicalChunkCountForSection(0);
    // The list of sections only grows; m_sectionsInUse, not its size, tells how many belong to
    // this layout.
    if (m_sections.size() < m_sectionCount) m_sections.resize(m_sectionCount);
    // The vectors were cleared above, so the resize creates fresh chunks, and those that the walk
    // does not reach stay empty.
    for (uint64_t section = 0; section < m_sectionCount; ++section) m_sections[section].resize(chunkCount);
    m_sectionsInUse = m_sectionCount;
    // Most chunks take one entry: one page of a page-sized chunk.
    m_entries.reserve(chunkCount * m_sectionCount);

    // A failed walk may have filled some chunks already, so everything is cleared and no partial
    // layout can be queried. With no bands the walk is skipped, which also avoids its division by
    // the band count.
    if (m_bandCount != 0 && !FillBands(pinned, noNextDescriptorSupplement != 0)) {
        clear();
        return false;
    }
    return LayoutLogicalChunksAll();
}

// Walks the pinned memory band after band, each band section after section,
// cutting each section's share into chunks of at most 16 page-bounded entries.
// The carry (bytes still owed to an unfinished chunk) and the cursor run on
// across sections and bands, which follow each other in memory.
bool DMALayout_Abstract::FillBands(const std::deque<WD_DMA*>& pinned, bool supplementDisabled) {
    // With 65536 bytes, two bands, two sections and 4096-byte chunks, a section has 8 chunks, 4 of
    // them in each band, and its share of one band is 16384 bytes.
    const uint64_t chunksPerBand = GetLogicalChunkCountForSection(0) / m_bandCount;
    const uint64_t shareBytes = (m_totalSize / m_bandCount) / m_sectionCount;
    PageCursor cursor(pinned);
    uint64_t carry = 0;

    for (uint64_t band = 0; band < m_bandCount; ++band) {
        for (uint64_t section = 0; section < m_sectionCount; ++section) {
            uint64_t bytes = shareBytes;
            uint64_t chunkInBand = 0;
            uint64_t entry = 0;
            while (bytes > 0) {
                // Reached only while bytes are still owed, so memory that ends exactly with the
                // last section is no error.
                if (cursor.AtEnd()) {
                    VNLOG(Poco::Message::PRIO_ERROR, "Pinned memory is shorter than %lu bytes",
                          static_cast<unsigned long>(m_totalSize));
                    return false;
                }
                const PinnedPage page = cursor.Page();
                // A page that has been used up gives 0 here instead of wrapping; the walk then
                // moves on and tests for the end of memory again.
                uint64_t left = page.bytes > cursor.offset ? page.bytes - cursor.offset : 0;
                if (left == 0) {
                    cursor.NextPage();
                    continue;
                }
                while (left > 0 && bytes > 0) {
                    const uint64_t address = page.physical + cursor.offset;
                    // The last chunk of a share may be shorter than the chunk size.
                    const uint64_t want = std::min(m_logicalChunkSize, bytes);
                    // Takes what remains up to the next page boundary of the physical address, but
                    // no more than the pinned page still has. At an address ending in 0xF00 that
                    // is 4096 - 3840 = 256 bytes.
                    uint64_t piece = std::min(kLayoutPageSize - (address % kLayoutPageSize), left);
                    bool chunkEnds;
                    // Starts a new chunk, or in the test mode sizes every piece as if it did. A
                    // 4096-byte chunk beginning 512 bytes into a page takes 3584 bytes there and
                    // leaves a carry of 512.
                    if (supplementDisabled || carry == 0) {
                        chunkEnds = piece >= want;
                        if (chunkEnds)
                            piece = want;
                        else
                            carry = want - piece;
                    } else {
                        // Continues an unfinished chunk with only the bytes it is owed. In the
                        // example the carry of 512 fits the next page, so the piece is 512, the
                        // carry drops to 0 and the following chunk starts at offset 512 of that
                        // page.
                        chunkEnds = carry <= piece;
                        if (chunkEnds) piece = carry;
                        carry -= piece;
                    }
                    // Tested before the chunk is indexed: going past chunksPerBand would write
                    // into the next band's chunks or beyond the vector. Shares that do not divide
                    // evenly into the chunks of a band end up here.
                    if (chunkInBand >= chunksPerBand || entry >= kMaxChunkEntries) {
                        VNLOG(Poco::Message::PRIO_ERROR,
                              "Layout does not fit: band %lu section %lu needs chunk %lu entry %lu "
                              "(%lu chunks per band, %lu entries per chunk)",
                              static_cast<unsigned long>(band), static_cast<unsigned long>(section),
                              static_cast<unsigned long>(chunkInBand), static_cast<unsigned long>(entry),
                              static_cast<unsigned long>(chunksPerBand), static_cast<unsigned long>(kMaxChunkEntries));
                        return false;
                    }
                    // A chunk's entries follow each other in the entry list:
                    // it is filled to its end before the next one starts.
                    LogicalChunk& chunk = m_sections[section][chunksPerBand * band + chunkInBand];
                    // Stored as an index, not a pointer, so it stays valid when m_entries outgrows
                    // its reservation and moves.
                    if (entry == 0) chunk.firstEntry = m_entries.size();
                    m_entries.push_back({address, piece});
                    chunk.count = entry + 1;

                    // A piece is never larger than the bytes left in the share, so this unsigned
                    // subtraction cannot wrap.
                    bytes -= piece;
                    left -= piece;
                    cursor.offset += piece;
                    // Moving on resets the offset to 0 while the local page copy is still the old
                    // one; left being 0 ends the inner loop before the two could be combined.
                    if (left == 0) cursor.NextPage();
                    if (chunkEnds) {
                        ++chunkInBand;
                        entry = 0;
                    } else {
                        ++entry;
                    }
                }
            }
        }
    }
    return true;
}

bool DMALayout_Abstract::LayoutLogicalChunksAll() {
    // Returns before the division below when there are no bands.
    if (m_bandCount == 0 || m_sectionsInUse == 0) return true;
    const uint64_t chunksPerBand = GetLogicalChunkCountForSection(0) / m_bandCount;
    // One section: a band's run is a slice of it, laid out in place (no copy there and back, which a buffer of a
    // gigabyte pays with two walks of megabytes that no cache holds).
    if (m_sectionsInUse == 1) {
        for (uint64_t band = 0; band < m_bandCount; ++band)
            LayoutLogicalChunks(m_sections[0].data() + chunksPerBand * band, chunksPerBand);
        return true;
    }
    // One run holds the band's chunks of all sections, section after section. With 4 chunks per
    // band and two sections, places 0 to 3 come from section 0 and 4 to 7 from section 1. The run
    // is a member, so its memory is kept between layouts.
    m_run.resize(chunksPerBand * m_sectionsInUse);
    for (uint64_t band = 0; band < m_bandCount; ++band) {
        const uint64_t first = chunksPerBand * band;
        auto gathered = m_run.begin();
        for (size_t section = 0; section < m_sectionsInUse; ++section) {
            gathered = std::copy_n(m_sections[section].begin() + first, chunksPerBand, gathered);
        }
        LayoutLogicalChunks(m_run.data(), m_run.size());
        // Copies back by position: whatever LayoutLogicalChunks left in the first chunksPerBand
        // places goes to section 0, the next ones to section 1. A chunk that changed places in the
        // run may thus change its section.
        auto scattered = m_run.cbegin();
        for (size_t section = 0; section < m_sectionsInUse; ++section) {
            std::copy_n(scattered, chunksPerBand, m_sections[section].begin() + first);
            scattered += chunksPerBand;
        }
    }
    return true;
}

// Writes one descriptor for each entry of the section into consecutive slots. The section,
// sequence and slot count are checked before the first write, so a refused call leaves the slots
// unchanged. A section without entries succeeds and writes nothing.
bool DMALayout_Abstract::FillLogicalChunksInSgdma(uint64_t section, sgdma_extended_descriptor_t* slots,
                                                  uint64_t slotCount, uint64_t sequence, uint64_t deviceAddress,
                                                  uint32_t descriptorOptions) {
    if (section >= m_sectionsInUse) return false;
    if (sequence > 0xFFFF) {
        VNLOG(Poco::Message::PRIO_ERROR, "Sequence number value requires more than 16 bits");
        return false;
    }
    const uint64_t descriptors = GetTotalChunkCountForSection(section);
    if (descriptors > slotCount) {
        VNLOG(Poco::Message::PRIO_ERROR, "Section %lu needs %lu descriptors, only %lu slots given",
              static_cast<unsigned long>(section), static_cast<unsigned long>(descriptors),
              static_cast<unsigned long>(slotCount));
        return false;
    }

    uint32_t bandwidthTest = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "BandwidthTest.MV", bandwidthTest, 0,
                              true, "Bandwidth test: never set control bit 30 in frame descriptors");
    uint32_t baseControl = SGDMA_CONTROL_GO;
    // The bit needs both the caller's option, 0x8 in descriptorOptions, and a bandwidth test
    // setting of 0.
    if (bandwidthTest == 0 && (descriptorOptions & kDescriptorOptionBit30) != 0) {
        baseControl |= SGDMA_CONTROL_OPTION_BIT30;
    }

    // The layout's direction is the opposite encoding of the channel's (see
    // LayoutDirection): translate it for the last-descriptor control word.
    const bool boardReadsHost = m_direction == LAYOUT_BOARD_READS_HOST;
    const uint32_t channelDirection = boardReadsHost ? SGDMA_CHANNEL_BOARD_READS_HOST : SGDMA_CHANNEL_BOARD_WRITES_HOST;

    uint64_t slot = 0;
    const std::vector<LogicalChunk>& chunks = m_sections[section];
    for (size_t chunkIndex = 0; chunkIndex < chunks.size(); ++chunkIndex) {
        const LogicalChunk& chunk = chunks[chunkIndex];
        if (m_descriptorLogging) {
            VNLOG(Poco::Message::PRIO_INFORMATION,
                  "iSectionLogicalChunk %d, descriptors:", static_cast<int>(chunkIndex));
        }
        // The slot number runs on across chunks, so empty chunks take no slot and leave no gap.
        for (uint64_t e = 0; e < chunk.count; ++e, ++slot) {
            const LogicalChunk::Entry& entry = EntryOf(chunk, e);
            const uint64_t host = entry.address;
            // The host address changes with each entry, whereas deviceAddress is the same in every
            // descriptor; the direction only decides which of them is read and which is written.
            const uint64_t read = boardReadsHost ? host : deviceAddress;
            const uint64_t write = boardReadsHost ? deviceAddress : host;
            uint32_t control = baseControl;
            // In a section of several descriptors only the first gets this flag, as the last one's
            // control word is computed anew from baseControl below.
            if (m_frameStartInterrupt && slot == 0) control |= SGDMA_CONTROL_FRAME_START_IRQ;
            uint8_t mode = SGDMA_MODE_CONTINUE;
            // The chain ends at the last descriptor filled, also when trailing
            // chunks of the section stayed empty.
            if (slot + 1 == descriptors) {
                mode = SGDMA_MODE_LAST;
                control = DMAAllocBuffer_DescriptorControlFlags(channelDirection, BUFF_SG_CONTROL_LAST_DESCRIPTOR,
                                                                baseControl);
            }
            sgdma_extended_descriptor_t& d = slots[slot];
            // The slot's present next_descriptor is passed back in as the link, so the slots must
            // already be chained when this function is called.
            construct_extended_mm_to_mm_descriptor_64(
                &d, Low32(read), High32(read), Low32(write), High32(write), static_cast<uint32_t>(entry.length),
                control, sequence, kBurstCount, kBurstCount, kStride, kStride, d.next_descriptor, mode);
            if (m_descriptorLogging) {
                VNLOG(Poco::Message::PRIO_INFORMATION,
                      "Descriptor #%zu(sequenceNumber %d, section %d): read=0x%lX, write=0x%lX, "
                      "lenght=%u, mode=%u, control=0x%X",
                      static_cast<size_t>(slot), static_cast<int>(sequence), static_cast<int>(section),
                      static_cast<unsigned long>(read), static_cast<unsigned long>(write), d.transfer_length,
                      static_cast<unsigned>(d.mode), d.control);
            }
        }
    }
    return true;
}
