#include "UpdateFailureReasons.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "FirmwareImagePlace.h"
#include "FirmwareUpdateFile.h"
#include "SerialFlash.h"

namespace {

// printf into a string; the reasons are short.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

std::optional<std::string> MissingImageReason(const FirmwareUpdateFile& file) {
    if (file.ImageLength() != 0) return std::nullopt;
    const std::size_t size = file.fileBytes.size();
    if (size == 0) return std::string("it is empty");
    if (size < FIRMWARE_HEADER_SIZE)
        return Format("it has %zu bytes, fewer than the %zu-byte header", size, FIRMWARE_HEADER_SIZE);
    return Format("it holds the %zu-byte header and no image behind it", FIRMWARE_HEADER_SIZE);
}

std::string ReadFailureReason(const FirmwareUpdateFile& file) {
    switch (file.readFailure) {
    case FirmwareFileReadFailure::CannotOpen:
        if (file.readErrno == ENOENT || file.readErrno == ENOTDIR) return "Path not found";
        return Format("Cannot open the file: %s", std::strerror(file.readErrno));
    case FirmwareFileReadFailure::NotRegularFile: return "Not a regular file";
    case FirmwareFileReadFailure::LargerThanAnyFlash:
        return Format("File too large: no flash takes more than %d bytes and the %zu-byte header",
                      SerialFlashLargestKnownSize(), FIRMWARE_HEADER_SIZE);
    case FirmwareFileReadFailure::ShortRead: return "The file could not be read whole";
    case FirmwareFileReadFailure::OutOfMemory: return "Not enough memory to read the file";
    case FirmwareFileReadFailure::None: break;
    }
    return Format("The file could not be read, status %u", static_cast<unsigned>(file.status));
}

std::string MisfitReason(const FirmwareImagePlace& place) {
    const unsigned long long room = place.Room();
    if (place.BelowRecords())
        return Format(
            "Image too large for the board's flash: %zu bytes, where %llu fit (at 0x%X, half of its %u bytes, "
            "up to its information records at 0x%X); writing it would overwrite the board's information records; "
            "nothing was written",
            place.length, room, place.address, place.flashSize, place.end);
    const char* where = place.address == 0 ? "the start" : "half";
    return Format(
        "Image too large for the board's flash: %zu bytes, where %llu fit (at 0x%X, %s of its %u bytes); "
        "nothing was written",
        place.length, room, place.address, where, place.flashSize);
}
