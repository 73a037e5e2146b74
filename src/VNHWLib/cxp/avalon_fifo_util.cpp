// Register-level access to the Avalon FIFO cores of the command channels and
// the framing of whole packets. The result of a register access is not
// looked at: a failed read gives 0.

#include "avalon_fifo_util.h"

#include <algorithm>
#include <cstring>

#include "VNHWRegisters.h"
#include "VNLogger.h"
#include "cxp_control_dump.h"
#include "cxp_control_packet.h"

// Moves whole packets through 32-bit register accesses. Everything reaches the registers by way of
// ReadRegister and WriteRegister, which choose between a register port and the board. Sending
// checks once that the whole packet fits, then writes sideband and data words in turn. Receiving
// takes the fill level once, drops words up to a start mark and collects words until an end mark.
// No state is kept between calls and nothing here locks, so callers must keep two packets from
// being written into one FIFO at the same time.
VNLOGGER_BIND_FILE();

namespace {

// A macro rather than a function, so that __FUNCTION__ and __LINE__ name the dump function and
// line that log. The level is a run-time value, and ## drops the comma when a format has no
// arguments.
#define FIFO_DUMP(level, fmt, ...) \
    VNLogAtDumpLevel(VNLOG_FILE_LOGGER, (level), __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__)

// A register port, when the space has one, takes the place of the board for every access, so the
// device handle and BAR are not used then.
uint32_t ReadRegister(VN_HW_DEVICE_REG_SPACE* space, uint32_t address) {
    if (space->fifoPort != nullptr) return space->fifoPort->Read32(address);
    // Preset because the call's result is not looked at: a read that stores nothing then yields 0
    // instead of an indeterminate value.
    uint32_t word = 0;
    VNHW_RegisterRead_block(VNHWHANDLE(space->deviceHandle), space->bar, address, &word, sizeof word);
    return word;
}

// Picks the path by the same test as ReadRegister, so reads and writes of one space end up at the
// same registers.
void WriteRegister(VN_HW_DEVICE_REG_SPACE* space, uint32_t address, uint32_t value) {
    if (space->fifoPort != nullptr) {
        space->fifoPort->Write32(address, value);
        return;
    }
    VNHW_RegisterWrite_block(VNHWHANDLE(space->deviceHandle), space->bar, address, &value, sizeof value);
}

// Word i of the packet data; the bytes past the length of a last partial
// word read as 0.
uint32_t PayloadWord(const AVALON_FIFO_PKT& packet, uint32_t i) {
    uint32_t word = 0;
    const uint32_t offset = i * 4;
    // Needs offset < length, which holds for each i below the packet's word count; otherwise the
    // unsigned subtraction would wrap and 4 bytes past the data would be copied. With length 10,
    // word 2 starts at offset 8 and copies 2 bytes.
    std::memcpy(&word, packet.data + offset, std::min<uint32_t>(4, packet.length - offset));
    return word;
}

// The type's name in the FIFO's packet lines; a type beyond the known ones
// is marked so that a damaged sideband word stands out.
const char* FifoPacketTypeName(uint8_t type) {
    return type <= PKT_HEARTBEAT ? PacketType_2_String(type) : "!!!INVALID!!!";
}

void DumpSent(const AVALON_FIFO_PKT& packet, int level) {
    // Tested before any formatting, so the hex and text strings are not built for a packet that
    // will not be logged.
    if (!DumpLevelLogs(level) || !VNLogEnabled(VNLOG_FILE_LOGGER, level)) return;
    const uint32_t length = packet.length;
    FIFO_DUMP(level, "Sending PKT_TYPE: 0x%02X (%s), error: 0x%02X, data len %u", packet.type,
              FifoPacketTypeName(packet.type), packet.error, length);
    FIFO_DUMP(level, "data hex: '%s'", PacketHex(length, packet.data).c_str());
    FIFO_DUMP(level, "data asc: '%s'", PacketText(length, packet.data).c_str());
}

// The header line gives the packet's length, while hex and text cover whole words as read: 3 words
// with 2 unused bytes are reported as 10 bytes but dumped as 12.
void DumpReceived(const AVALON_FIFO_PKT& packet, uint32_t words, int level, uint32_t verbosity) {
    if (!DumpLevelLogs(level) || !VNLogEnabled(VNLOG_FILE_LOGGER, level)) return;
    FIFO_DUMP(level, "Received PKT_TYPE: 0x%02X (%s), error: 0x%02X, data len %u", packet.type,
              FifoPacketTypeName(packet.type), packet.error, packet.length);
    if (verbosity >= 2) FIFO_DUMP(level, "data hex: '%s'", PacketHex(words * 4, packet.data).c_str());
    if (verbosity >= 3) FIFO_DUMP(level, "data asc: '%s'", PacketText(words * 4, packet.data).c_str());
}

}  // namespace

uint32_t avalon_fifo_read_status(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask) {
    return ReadRegister(space, base + AVALON_FIFO_STATUS_REG) & mask;
}

uint32_t avalon_fifo_read_ienable(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask) {
    return ReadRegister(space, base + AVALON_FIFO_IENABLE_REG) & mask;
}

uint32_t avalon_fifo_read_event(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask) {
    return ReadRegister(space, base + AVALON_FIFO_EVENT_REG) & mask;
}

uint32_t avalon_fifo_read_level(VN_HW_DEVICE_REG_SPACE* space, uint32_t base) {
    return ReadRegister(space, base + AVALON_FIFO_LEVEL_REG);
}

uint32_t avalon_fifo_read_depth(VN_HW_DEVICE_REG_SPACE* space, uint32_t base) {
    return ReadRegister(space, base + AVALON_FIFO_DEPTH_REG);
}

int avalon_fifo_clear_event(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t mask) {
    // Event bits are cleared by writing ones in their places, so events outside the mask stay
    // pending.
    WriteRegister(space, base + AVALON_FIFO_EVENT_REG, mask);
    return 0;
}

int avalon_fifo_write_ienable(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t value) {
    WriteRegister(space, base + AVALON_FIFO_IENABLE_REG, value);
    return 0;
}

int avalon_fifo_init(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t ienable) {
    // Events go first: one left over from earlier use could otherwise raise an interrupt as soon
    // as the enable is written.
    if (avalon_fifo_clear_event(space, base, AVALON_FIFO_EVENT_ALL) != 0) return AVALON_FIFO_EVENT_CLEAR_ERROR;
    if (avalon_fifo_write_ienable(space, base, ienable) != 0) return AVALON_FIFO_IENABLE_WRITE_ERROR;
    return 0;
}

// Only turns the interrupts off; pending events and queued words stay as they are.
int avalon_fifo_uninit(VN_HW_DEVICE_REG_SPACE* space, uint32_t base) {
    return avalon_fifo_write_ienable(space, base, 0) != 0 ? AVALON_FIFO_IENABLE_WRITE_ERROR : 0;
}

int avalon_fifo_write_fifo(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t word) {
    if (avalon_fifo_read_status(space, base, AVALON_FIFO_STATUS_FULL_MSK) != 0) return AVALON_FIFO_FULL;
    WriteRegister(space, base + AVALON_FIFO_DATA_REG, word);
    return 0;
}

int avalon_fifo_read_fifo(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t* word) {
    if (avalon_fifo_read_status(space, base, AVALON_FIFO_STATUS_EMPTY_MSK) != 0) return AVALON_FIFO_EMPTY;
    *word = ReadRegister(space, base + AVALON_FIFO_DATA_REG);
    return 0;
}

uint32_t avalon_read_fifo(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t* word) {
    *word = 0;
    if (avalon_fifo_read_status(space, base, AVALON_FIFO_STATUS_EMPTY_MSK) != 0) return 0;
    // Read before the data register, whose read removes a word, so the result counts the word
    // handed out: 3 means that 2 remain.
    const uint32_t level = avalon_fifo_read_level(space, base);
    *word = ReadRegister(space, base + AVALON_FIFO_DATA_REG);
    return level;
}

int avalon_fifo_write_other_info(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, uint32_t value) {
    if (avalon_fifo_read_status(space, base, AVALON_FIFO_STATUS_FULL_MSK) != 0) return AVALON_FIFO_FULL;
    WriteRegister(space, base + AVALON_FIFO_OTHER_INFO_REG, value);
    return 0;
}

uint32_t avalon_fifo_read_other_info(VN_HW_DEVICE_REG_SPACE* space, uint32_t base) {
    return ReadRegister(space, base + AVALON_FIFO_OTHER_INFO_REG);
}

int avalon_fifo_write_packet(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, AVALON_FIFO_PKT* packet,
                             uint32_t dumpLevel) {
    const uint32_t length = packet->length;
    if (length > 0 && packet->data == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "AVALON_FIFO_BAD_INPUT: %u bytes without data", length);
        return AVALON_FIFO_BAD_INPUT;
    }
    // Rounds up to whole words, in 64 bits so that a length near the 32-bit limit does not wrap to
    // a small count. 10 bytes give 3 words.
    const uint32_t words = static_cast<uint32_t>((uint64_t{length} + 3) / 4);
    // Unused bytes of the last word: 2 for length 10. A multiple of 4 gives 4, which the two-bit
    // mask in avalon_fifo_read_packet reads back as 0.
    const uint32_t empty = 4 - length % 4;
    // Signed, so a level above the depth gives a negative number and not a huge free space. If the
    // depth reads as 0, there is no room and the packet is refused.
    const int64_t freeSpace =
        static_cast<int64_t>(avalon_fifo_read_depth(space, base)) - avalon_fifo_read_level(space, base);
    if (freeSpace < words) {
        VNLOG(Poco::Message::PRIO_ERROR, "AVALON_FIFO_FULL on address 0x%X, free_space %d", base,
              static_cast<int>(freeSpace));
        return AVALON_FIFO_FULL;
    }
    DumpSent(*packet, static_cast<int>(dumpLevel));

    const uint32_t dataRegister = base + AVALON_FIFO_DATA_REG;
    const uint32_t otherRegister = base + AVALON_FIFO_OTHER_INFO_REG;
    // The sideband value is kept in a variable and rewritten only when a mark changes; type and
    // error stay in it for every word. For 10 bytes of type 2 without error it goes 0x201 (start),
    // 0x200 (middle), 0x20A (end, 2 unused bytes).
    uint32_t other = AVALON_FIFO_OTHER_SOP_MSK | uint32_t(packet->type) << AVALON_FIFO_OTHER_TYPE_OFST |
                     uint32_t(packet->error) << AVALON_FIFO_OTHER_ERROR_OFST;
    WriteRegister(space, otherRegister, other);
    for (uint32_t i = 0; i < words; ++i) {
        const bool last = i + 1 == words;
        // The end mark must be in the sideband register before the last data word is written,
        // since that word is queued with it. In a one-word packet the start mark is still set, so
        // 3 bytes of type 2 give 0x207.
        if (last) {
            other |= AVALON_FIFO_OTHER_EOP_MSK | empty << AVALON_FIFO_OTHER_EMPTY_OFST;
            WriteRegister(space, otherRegister, other);
        }
        WriteRegister(space, dataRegister, PayloadWord(*packet, i));
        // The start mark is taken away right after the first word; left in place, it would mark
        // the second word as a start too.
        if (i == 0 && !last) {
            other &= ~AVALON_FIFO_OTHER_SOP_MSK;
            WriteRegister(space, otherRegister, other);
        }
    }
    return 0;
}

int avalon_fifo_read_packet(VN_HW_DEVICE_REG_SPACE* space, uint32_t base, AVALON_FIFO_PKT* packet, uint32_t capacity,
                            uint32_t dumpLevel, uint32_t verbosity) {
    if (packet->data == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "AVALON_FIFO_BAD_INPUT");
        return AVALON_FIFO_BAD_INPUT;
    }
    // Cleared before the first register access and set again only for a complete packet, so a
    // caller sees length 0 after a failed read.
    packet->length = 0;
    // Taken once as the limit for the whole call. Words that arrive later are not counted, so the
    // loops below cannot read more words than were known to be queued.
    const uint32_t level = avalon_fifo_read_level(space, base);
    if (level < 1) {
        VNLOG(Poco::Message::PRIO_DEBUG, "AVALON_FIFO_EMPTY");
        return AVALON_FIFO_EMPTY;
    }
    const uint32_t dataRegister = base + AVALON_FIFO_DATA_REG;
    const uint32_t otherRegister = base + AVALON_FIFO_OTHER_INFO_REG;

    // Each word is read into a local first and stored only while it fits
    // the data area; a packet that reaches the capacity is refused below.
    uint32_t other = 0;
    uint32_t word = 0;
    uint32_t read = 0;
    // Sideband and data are read as a pair, sideband first, because the data read moves the FIFO
    // on to the next word.
    do {
        other = ReadRegister(space, otherRegister);
        word = ReadRegister(space, dataRegister);
        ++read;
    } while ((other & AVALON_FIFO_OTHER_SOP_MSK) == 0 && read < level);
    if (read > 1) VNLOG(Poco::Message::PRIO_ERROR, "Junk detected %d", static_cast<int>(read));
    if ((other & AVALON_FIFO_OTHER_SOP_MSK) == 0) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "!AVALON_FIFO_OTHER_SOP_MSK, No packet found, returning AVALON_FIFO_NO_PACKET");
        return AVALON_FIFO_NO_PACKET;
    }
    // Words dropped before the start word; they count against the fill level in the loop below.
    const uint32_t junk = read - 1;
    // The narrowing casts cut out one byte each: a sideband of 0x00020301 gives type 3 and error
    // 2.
    packet->type = static_cast<uint8_t>(other >> AVALON_FIFO_OTHER_TYPE_OFST);
    uint8_t error = static_cast<uint8_t>(other >> AVALON_FIFO_OTHER_ERROR_OFST);
    if (capacity < 4) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "AVALON_FIFO_LENGTH_EXCEEDED, dword_length * 4: %d, returning AVALON_FIFO_LENGTH_EXCEEDED", 4);
        return AVALON_FIFO_LENGTH_EXCEEDED;
    }
    std::memcpy(packet->data, &word, sizeof word);
    uint32_t n = 1;
    while ((other & AVALON_FIFO_OTHER_EOP_MSK) == 0) {
        // Stops when all words counted at the start are used up without an end mark. With level 5
        // and 1 junk word, 4 packet words can be read. Those words are gone from the FIFO, so the
        // packet cannot be picked up again by a later call.
        if (junk + n >= level) {
            VNLOG(Poco::Message::PRIO_ERROR, "AVALON_FIFO_NO_PACKET");
            return AVALON_FIFO_NO_PACKET;
        }
        other = ReadRegister(space, otherRegister);
        word = ReadRegister(space, dataRegister);
        if ((n + 1) * 4 <= capacity) std::memcpy(packet->data + n * 4, &word, sizeof word);
        ++n;
        // Errors are gathered over all words, so one flagged in the middle of a packet is not
        // lost.
        error |= static_cast<uint8_t>(other >> AVALON_FIFO_OTHER_ERROR_OFST);
        // With capacity 16, a packet of 3 words passes and a fourth word is refused even if it
        // carries the end mark. The rest of the packet stays queued, and the next call drops it as
        // words without a start.
        if (capacity <= n * 4) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "AVALON_FIFO_LENGTH_EXCEEDED, dword_length * 4: %d, returning AVALON_FIFO_LENGTH_EXCEEDED",
                  static_cast<int>(n * 4));
            return AVALON_FIFO_LENGTH_EXCEEDED;
        }
    }
    packet->error = error;
    // The last sideband word tells how many bytes of the last data word to leave out: 3 words with
    // 2 unused give 10.
    packet->length = n * 4 - ((other & AVALON_FIFO_OTHER_EMPTY_READ_MSK) >> AVALON_FIFO_OTHER_EMPTY_OFST);
    DumpReceived(*packet, n, static_cast<int>(dumpLevel), verbosity);
    return 0;
}

#undef FIFO_DUMP
