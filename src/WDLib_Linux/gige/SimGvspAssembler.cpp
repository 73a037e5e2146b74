/*
 * Joins the packets of a GVSP stream into whole frames, one block at a time. Take reads the header
 * with Parse, lets After decide whether a differing block id is newer or late, and keeps payload
 * by packet id until the trailer closes the block. That trailer either hands out the joined bytes
 * or counts the block as lost. The closed block's id remains the reference for the next one until
 * Restart forgets it.
 */
#include "gige/SimGvspAssembler.h"

namespace {

constexpr size_t kGvspHeader = 8;
constexpr size_t kGvspExtendedHeader = 20;
constexpr uint8_t kGvspExtendedIdFlag = 0x80;
constexpr uint8_t kGvspFormatMask = 0x0F;
constexpr uint8_t kGvspLeader = 1;
constexpr uint8_t kGvspTrailer = 2;
constexpr uint8_t kGvspPayload = 3;
constexpr uint64_t kGvspBlockIdRange = 0xFFFF;  // 16-bit ids skip 0
// A 16-bit id more than this far ahead is taken for an old one.
constexpr uint64_t kGvspBlockIdAhead = 0x8000;

uint64_t GvspBig(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

// Success guarantees that dataOffset does not exceed size, so Take's length subtraction cannot
// wrap.
bool SimGvspAssembler::Parse(const uint8_t* packet, size_t size, Header& header) {
    if (size < kGvspHeader) return false;
    header.extended = (packet[4] & kGvspExtendedIdFlag) != 0;
    header.format = packet[4] & kGvspFormatMask;
    if (header.extended) {
        if (size < kGvspExtendedHeader) return false;
        header.blockId = GvspBig(packet + 8, 8);
        header.packetId = static_cast<uint32_t>(GvspBig(packet + 16, 4));
        header.dataOffset = kGvspExtendedHeader;
    } else {
        header.blockId = GvspBig(packet + 2, 2);
        header.packetId = static_cast<uint32_t>(GvspBig(packet + 5, 3));
        header.dataOffset = kGvspHeader;
    }
    return header.format == kGvspLeader || header.format == kGvspTrailer || header.format == kGvspPayload;
}

bool SimGvspAssembler::After(uint64_t from, uint64_t blockId, bool extended, uint64_t& skipped) {
    skipped = 0;
    if (extended) {
        if (blockId <= from) return false;
        skipped = blockId - from - 1;
        return true;
    }
    if (blockId == 0) return false;
    // Steps on the ring 1..65535.
    const uint64_t ahead = (blockId + kGvspBlockIdRange - from % kGvspBlockIdRange) % kGvspBlockIdRange;
    // From 65534 to 2 is 3 steps, so 65535 and 1 were skipped; from 10 to 9 is 65534 steps, hence
    // old.
    if (ahead == 0 || ahead > kGvspBlockIdAhead) return false;
    skipped = ahead - 1;
    return true;
}

void SimGvspAssembler::Begin(uint64_t blockId) {
    m_open = true;
    m_block = blockId;
    m_leader = false;
    m_tooLarge = false;
    m_bytes = 0;
    m_payload.clear();
}

bool SimGvspAssembler::Whole(uint32_t trailerId) const {
    // Id 0 must go first, as trailerId - 1 would wrap. Payload ids 1, 2, 4 with trailer 4 have the
    // right count but the wrong last key.
    if (!m_leader || m_tooLarge || trailerId == 0) return false;
    // Payload ids 1 .. trailerId - 1, each once: the map holds exactly those.
    return m_payload.size() == trailerId - 1 && (m_payload.empty() || m_payload.rbegin()->first == trailerId - 1);
}

SimGvspAssembler::Outcome SimGvspAssembler::Take(const uint8_t* packet, size_t size, Frame& frame) {
    Outcome outcome;
    Header header;
    if (!Parse(packet, size, header)) {
        outcome.malformed = true;
        return outcome;
    }
    if (!m_open || header.blockId != m_block) {
        // A block after the one being put together, or after the last one
        // finished; packets of older blocks come late and are ignored.
        const bool hasPrevious = m_open || m_haveLast;
        uint64_t skipped = 0;
        // The id just closed is not after itself, so a repeated trailer cannot reopen its block.
        if (hasPrevious && !After(m_open ? m_block : m_last, header.blockId, header.extended, skipped)) return outcome;
        // The block being put together never got its trailer.
        if (m_open) ++outcome.lost;
        // With block 5 open, a packet of block 8 loses three: 5 itself, then 6 and 7.
        outcome.lost += static_cast<uint32_t>(skipped);
        Begin(header.blockId);
    }
    const uint8_t* data = packet + header.dataOffset;
    const size_t length = size - header.dataOffset;
    switch (header.format) {
    case kGvspLeader: m_leader = header.packetId == 0; break;
    case kGvspPayload:
        if (header.packetId == 0) break;
        // Checked before the copy, to bound the memory held; the flag lasts until the next Begin,
        // so this block can no longer complete.
        if (m_bytes + length > kMaxFrameBytes) {
            m_tooLarge = true;
            break;
        }
        // A repeated packet id keeps its first copy and adds nothing to m_bytes.
        if (m_payload.emplace(header.packetId, std::vector<uint8_t>(data, data + length)).second) m_bytes += length;
        break;
    case kGvspTrailer: {
        const bool whole = Whole(header.packetId);
        if (whole) {
            frame.blockId = m_block;
            frame.bytes.clear();
            frame.bytes.reserve(m_bytes);
            // The map iterates by ascending packet id, which puts packets that arrived out of
            // order back in place.
            for (const auto& part : m_payload) frame.bytes.insert(frame.bytes.end(), part.second.begin(), part.second.end());
            outcome.complete = true;
        } else {
            ++outcome.lost;
        }
        m_open = false;
        m_last = m_block;
        m_haveLast = true;
        m_payload.clear();
        break;
    }
    default: break;
    }
    return outcome;
}

// The next well-formed packet opens its block whatever its id, and the dropped block is not
// counted as lost.
void SimGvspAssembler::Restart() {
    m_haveLast = false;
    m_open = false;
    m_payload.clear();
    m_bytes = 0;
}
