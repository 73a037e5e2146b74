/*
 * Writes one buffer to a file in the log folder, at most once until the state is reset, steered by
 * a single atomic value. ArmIntermediateDump must come before DumpIntermediateOnce, which
 * otherwise returns an empty path.
 */
#include "FrameDumps.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "VNExclusiveFile.h"
#include "VNLogger.h"
#include "PictureWindowLogger.h"
#include "VNLoggerChannel.h"

// The dumps are the picture window's: their records go through its logger,
// so "LogLevel.PictureWindow" sets their level.
static VNPocoLogger* VNLOG_FILE_LOGGER = pictureWindowLogger();

namespace {

// 0 not armed, 1 armed, 2 written (or tried): the dump is made once.
std::atomic<int> frameDumpIntermediateState{0};

constexpr mode_t kFrameDumpMode = 0640;

}  // namespace

namespace PictureFrameDumps {

void ArmIntermediateDump() {
    int expected = 0;
    // Only 0 turns into 1, so arming again after a dump has no effect.
    frameDumpIntermediateState.compare_exchange_strong(expected, 1);
}

bool IntermediateDumpArmed() { return frameDumpIntermediateState.load() == 1; }

std::string DumpIntermediateOnce(const void* data, std::size_t size) {
    int expected = 1;
    // The state moves to 2 before the file exists, so of two threads calling at once only one
    // writes, and a failed attempt is not repeated.
    if (!frameDumpIntermediateState.compare_exchange_strong(expected, 2)) return std::string();
    const std::string folder = ConstructLogFolderPath();
    std::string path;
    const int fd = VORN::CreateExclusiveFile(folder, "intermediate_dump", ".raw", kFrameDumpMode, &path);
    if (fd < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't create intermediate_dump.raw in '%s': %s", folder.c_str(),
              std::strerror(errno));
        return std::string();
    }
    const bool written = VORN::WriteWholeFile(fd, data, size);
    // close comes first in the test, so it is called even when the write failed.
    if (::close(fd) != 0 || !written) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't write '%s': %s", path.c_str(), std::strerror(errno));
        return std::string();
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Intermediate frame of %zu bytes written to '%s'", size, path.c_str());
    return path;
}

void ResetIntermediateDump() { frameDumpIntermediateState = 0; }

}  // namespace PictureFrameDumps
