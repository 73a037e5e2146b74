/*
 * Turns the state of an update file, or of the place its image goes to, into one message for the
 * user. ReadFailureReason words a read that failed, MissingImageReason one that succeeded but left
 * nothing to write. All three functions only build text from what the caller hands in.
 * MisfitReason states that nothing was written, so it belongs before the first write.
 */
#include "UpdateFailureReasons.h"

#include <cerrno>
#include <cstring>

#include "FirmwareImagePlace.h"
#include "FirmwareUpdateFile.h"
#include "SerialFlash.h"
#include "VNFormatText.h"

std::optional<std::string> MissingImageReason(const FirmwareUpdateFile& file) {
    if (file.ImageLength() != 0) return std::nullopt;
    const std::size_t size = file.fileBytes.size();
    // Tested before the header size, or an empty file would be reported as having 0 bytes.
    if (size == 0) return std::string("it is empty");
    if (size < FIRMWARE_HEADER_SIZE)
        return VNFormatText("it has %zu bytes, fewer than the %zu-byte header", size, FIRMWARE_HEADER_SIZE);
    return VNFormatText("it holds the %zu-byte header and no image behind it", FIRMWARE_HEADER_SIZE);
}

std::string ReadFailureReason(const FirmwareUpdateFile& file) {
    switch (file.readFailure) {
    case FirmwareFileReadFailure::CannotOpen:
        // ENOTDIR means that a part of the path is not a directory, which to the user is a wrong
        // path too. Other errors, such as EACCES, keep the system's text.
        if (file.readErrno == ENOENT || file.readErrno == ENOTDIR) return "Path not found";
        return VNFormatText("Cannot open the file: %s", std::strerror(file.readErrno));
    case FirmwareFileReadFailure::NotRegularFile: return "Not a regular file";
    case FirmwareFileReadFailure::LargerThanAnyFlash:
        return VNFormatText("File too large: no flash takes more than %d bytes and the %zu-byte header",
                      SerialFlashLargestKnownSize(), FIRMWARE_HEADER_SIZE);
    case FirmwareFileReadFailure::ShortRead: return "The file could not be read whole";
    case FirmwareFileReadFailure::OutOfMemory: return "Not enough memory to read the file";
    case FirmwareFileReadFailure::None: break;
    }
    return VNFormatText("The file could not be read, status %u", static_cast<unsigned>(file.status));
}

std::string MisfitReason(const FirmwareImagePlace& place) {
    const unsigned long long room = place.Room();
    if (place.BelowRecords())
        return VNFormatText(
            "Image too large for the board's flash: %zu bytes, where %llu fit (at 0x%X, half of its %u bytes, "
            "up to its information records at 0x%X); writing it would overwrite the board's information records; "
            "nothing was written",
            place.length, room, place.address, place.flashSize, place.end);
    // Every address other than 0 is worded as half of the flash.
    const char* where = place.address == 0 ? "the start" : "half";
    return VNFormatText(
        "Image too large for the board's flash: %zu bytes, where %llu fit (at 0x%X, %s of its %u bytes); "
        "nothing was written",
        place.length, room, place.address, where, place.flashSize);
}
