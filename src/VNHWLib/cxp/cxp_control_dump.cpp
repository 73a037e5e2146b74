// Hex and text dumps of packets, and logging at a dump level chosen at run
// time.

#include "cxp_control_dump.h"

#include <cstdarg>

#include "Internal/CxpControlLogger.h"
#include "avalon_fifo_util.h"
#include "cxp_control_packet.h"

// Turns packet bytes into one-line hex or text and logs them at a level known only at run time.
// dump_packet and the dump macros of the other sources meet in the same test: the level must be
// one that logs and the logger must have it enabled. Null data gives an empty string, whatever the
// length.
CXP_CONTROL_BIND_LOGGER();

bool DumpLevelLogs(int level) { return VNLogIsUsedPriority(level); }

void VNLogAtDumpLevel(VNPocoLogger* logger, int level, const char* function, const char* format, ...) {
    if (!DumpLevelLogs(level) || !VNLogEnabled(logger, level) || format == nullptr) return;
    va_list args;
    va_start(args, format);
    VNLogWriteV(logger, level, function, format, args);
    va_end(args);
}

std::string data2hexstr(uint64_t length, const uint8_t* data, const char* groupSeparator, const char* byteSeparator) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    if (data == nullptr) return text;
    const char* const byteSep = byteSeparator != nullptr ? byteSeparator : "";
    // With " | " and " " the bytes 01 02 03 04 05 become "01 02 03 04 | 05 ", the group separator
    // replacing the byte separator.
    for (uint64_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
        text += (groupSeparator != nullptr && i % 4 == 3) ? groupSeparator : byteSep;
    }
    return text;
}

std::string PacketHex(uint64_t length, const uint8_t* data) { return data2hexstr(length, data, " | ", " "); }

// A zero byte would end the text early where it is printed with %s, and line breaks would split
// the log record.
void MakeLoggable(std::string& text) {
    for (char& c : text)
        if (c == 0x00 || c == 0x01 || c == '\t' || c == '\n' || c == '\r') c = '.';
}

std::string PacketText(uint64_t length, const uint8_t* data) {
    std::string text;
    if (data != nullptr) text.assign(reinterpret_cast<const char*>(data), length);
    MakeLoggable(text);
    return text;
}

void dump_packet(AVALON_FIFO_PKT* packet, uint32_t dumpLevel) {
    const int level = static_cast<int>(dumpLevel);
    // Leaves before the strings are built, so a disabled dump costs little.
    if (!DumpLevelLogs(level) || !VNLogEnabled(VNLOG_FILE_LOGGER, level)) return;
    const uint32_t length = packet->length;
    CXP_DUMP(level, "PKT_TYPE: 0x%02X (%s), error: 0x%02X, data len %u", packet->type,
             PacketType_2_String(packet->type), packet->error, length);
    CXP_DUMP(level, "packet data hex: '%s'", PacketHex(length, packet->data).c_str());
    CXP_DUMP(level, "packet data asc: '%s'", PacketText(length, packet->data).c_str());
}
