/*
 * Builds GenCP messages in a byte buffer, copies them into 32-bit words for sending, and decodes
 * the big-endian fields of received ones. The layout table drives the building: it gives each id
 * its fixed header size and data limit, and an id without a row is refused. `Build` fills the
 * message-specific part first, since that settles the length the prefix then states, and appends
 * the padded data last. The functions share no state beyond constants.
 */
#include "device/GenCPMessage.h"

#include <cstring>

namespace GenCP {

namespace {

struct Layout {
    uint16_t id;
    uint32_t headerWords;
    uint32_t limit;
};

// Header bytes and data limit add up to 1016 in every row, as in 7 * 4 + 988. The limits are
// multiples of 4, so padding the data cannot exceed that total.
constexpr Layout kLayouts[] = {
    {READMEM_CMD, 7, 988}, {READMEM_ACK, 4, 1000}, {WRITEMEM_CMD, 6, 992}, {WRITEMEM_ACK, 5, 996},
    {PENDING_ACK, 5, 996}, {EVENT_CMD, 7, 988},    {EVENT_ACK, 4, 1000},
};

const Layout* LayoutOf(uint16_t id) {
    for (const Layout& layout : kLayouts)
        if (layout.id == id) return &layout;
    return nullptr;
}

void WriteBig16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

void WriteBig64(uint8_t* bytes, uint64_t value) {
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

bool IsCommand(uint16_t id) { return id == READMEM_CMD || id == WRITEMEM_CMD; }

}  // namespace

uint32_t SizeLimit(uint16_t id) {
    const Layout* layout = LayoutOf(id);
    return layout != nullptr ? layout->limit : 0;
}

bool Build(uint16_t id, uint16_t requestId, bool resend, uint64_t address, const void* data, uint32_t& size,
           uint16_t status, uint16_t eventId, Image& image) {
    const Layout* layout = LayoutOf(id);
    if (layout == nullptr) return false;
    if (size > layout->limit) size = layout->limit;
    std::vector<uint8_t> bytes(layout->headerWords * 4, 0);
    std::memcpy(bytes.data(), &kFramingWord0, 4);
    std::memcpy(bytes.data() + 4, &kFramingWord1, 4);
    uint8_t* prefix = bytes.data() + kPrefixOffset;
    uint8_t* specific = bytes.data() + kSpecificOffset;
    const uint16_t flags = static_cast<uint16_t>(kFlagRequestAck | (resend ? kFlagResend : 0));
    uint32_t length = 0;
    switch (id) {
    case READMEM_CMD:
        length = 12;
        WriteBig64(specific, address);
        WriteBig16(specific + 10, static_cast<uint16_t>(size));
        break;
    case WRITEMEM_CMD:
        length = size + 8;
        WriteBig64(specific, address);
        break;
    case WRITEMEM_ACK:
        length = 4;
        WriteBig16(specific + 2, static_cast<uint16_t>(size));
        break;
    case PENDING_ACK:
        length = 4;
        WriteBig16(specific + 2, kPendingTimeoutMs);
        break;
    case EVENT_CMD:
        length = size + 12;
        // The event's own size field counts its 12 fixed bytes too, so 20 data bytes give 32 here
        // and in the prefix. The fixed bytes after the event id stay zero.
        WriteBig16(specific, static_cast<uint16_t>(size + 12));
        WriteBig16(specific + 2, eventId);
        break;
    case READMEM_ACK: length = size; break;
    default: length = 0; break;
    }
    // `EVENT_CMD` does not count as a command here, so it carries the caller's status and no
    // flags.
    WriteBig16(prefix, IsCommand(id) ? flags : status);
    WriteBig16(prefix + 2, id);
    WriteBig16(prefix + 4, static_cast<uint16_t>(length));
    WriteBig16(prefix + 6, requestId);
    if (data != nullptr && size > 0) {
        // Data is filled up with zero bytes to whole words: 5 bytes take 8, while the length in
        // the prefix still counts 5.
        const uint32_t padded = (size + 3) / 4 * 4;
        bytes.resize(bytes.size() + padded, 0);
        std::memcpy(bytes.data() + layout->headerWords * 4, data, size);
    }
    image.headerWords = layout->headerWords;
    image.words.assign(bytes.size() / 4, 0);
    std::memcpy(image.words.data(), bytes.data(), bytes.size());
    return true;
}

uint16_t ReadBig16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

uint32_t ReadBig32(const uint8_t* bytes) {
    // Each byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits would
    // not fit a signed int.
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint64_t ReadBig64(const uint8_t* bytes) { return uint64_t{ReadBig32(bytes)} << 32 | ReadBig32(bytes + 4); }

// Reads bytes 8 to 15 without a length check, so the caller must hold at least 16 bytes.
Header DecodeHeader(const uint8_t* bytes) {
    const uint8_t* prefix = bytes + kPrefixOffset;
    return Header{ReadBig16(prefix), ReadBig16(prefix + 2), ReadBig16(prefix + 4), ReadBig16(prefix + 6)};
}

}  // namespace GenCP
