#pragma once

// Why an update file cannot be written, in the words the tool prints.

#include <optional>
#include <string>

class FirmwareUpdateFile;
struct FirmwareImagePlace;

// Why a file that was read holds nothing to write: it is empty, or it is
// expected to start with a header and holds no byte behind it. Nothing when
// it holds an image.
std::optional<std::string> MissingImageReason(const FirmwareUpdateFile& file);

// Why a file was not read (its status is not HW_OK).
std::string ReadFailureReason(const FirmwareUpdateFile& file);

// Why an image does not fit a board's flash at the address it goes to.
std::string MisfitReason(const FirmwareImagePlace& place);
