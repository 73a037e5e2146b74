// The pipe between signal-context writers and the asynchronous logger thread.
//
// Each record travels as one chunk: a 14-byte descriptor followed by the
// zero-terminated record text. A writer sends a chunk in ONE write() of at
// most PIPE_BUF bytes, so chunks of two writers never interleave.
#ifndef VNLOGGER_INTERNAL_VNASYNCLOGGERPIPE_H
#define VNLOGGER_INTERNAL_VNASYNCLOGGERPIPE_H

#include <Poco/Logger.h>
#include <limits.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct LoggerChunkDesciptor {
    Poco::Logger* logger;  // the writing file's logger (same process)
    uint16_t length;       // record bytes with the terminating zero; 0 = stop
    uint32_t priority;     // Poco priority 1 to 8
};
#pragma pack(pop)

namespace VNLoggerInternal {

constexpr std::size_t kChunkDescriptorSize = 14;
static_assert(sizeof(LoggerChunkDesciptor) == kChunkDescriptorSize, "descriptor layout");

// Longest record a chunk carries: descriptor and record fit one atomic write.
constexpr std::size_t kAsyncRecordMax = PIPE_BUF - kChunkDescriptorSize;

// True when the calling thread is in signal context (its mask holds the
// flag signal) and the logger thread runs: its records go to the pipe.
bool AsyncLoggerTakesRecord();

// Sends one record to the pipe. `chunk` holds kChunkDescriptorSize free
// bytes followed by the record of `recordBytes` bytes (zero included); the
// record is cut to kAsyncRecordMax. Allocates nothing and takes no lock.
void AsyncLoggerWriteChunk(char* chunk, Poco::Logger* logger, int priority, std::size_t recordBytes);

}  // namespace VNLoggerInternal

#endif
