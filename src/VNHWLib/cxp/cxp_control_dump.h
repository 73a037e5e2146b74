#pragma once

// Packet dumps of the CoaXPress packet layer. A dump level is a logging
// priority: 1, 3, 4, 6, 7 and 8 log at that priority, every other value logs
// nothing. A verbosity chooses the lines: 1 the header, 2 also hex, 3 also
// text.

#include <cstdint>
#include <string>

#include "VNLogger.h"

struct AVALON_FIFO_PKT;

// True for the dump levels that log.
bool DumpLevelLogs(int level);

// Logs one record through `logger` at dump level `level` (nothing for the
// levels that do not log or a logger below the level).
void VNLogAtDumpLevel(VNPocoLogger* logger, int level, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Two lower-case hexadecimal digits per byte, each followed by
// `groupSeparator` when it is given and the byte is the fourth of its group,
// and by `byteSeparator` otherwise (the last byte too).
std::string data2hexstr(uint64_t length, const uint8_t* data, const char* groupSeparator, const char* byteSeparator);
// The separators of the packet dumps: " | " after every fourth byte, " ".
std::string PacketHex(uint64_t length, const uint8_t* data);
// Replaces bytes 0x00, 0x01, 0x09, 0x0A and 0x0D by '.'.
void MakeLoggable(std::string& text);
// The bytes as text, made loggable.
std::string PacketText(uint64_t length, const uint8_t* data);

// Logs the packet's header, hex and text lines at the dump level.
void dump_packet(AVALON_FIFO_PKT* packet, uint32_t dumpLevel);
