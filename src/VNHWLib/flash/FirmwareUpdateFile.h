#pragma once

// A firmware update file held in memory: a 32-byte little-endian header that
// names the board, the maker and the version and carries the CRC-32 of the
// image, followed by the FPGA configuration image. A file without header is
// the image alone. The image is written to flash with the bit order of every
// byte reversed; the object keeps that form beside the file bytes.
//
// Header layout:
//   0  u32 board id (product id of the boards the file is made for)
//   4  u32 vendor id (the maker's PCI vendor id)
//   8  u16 minor version          10 u16 major version
//   12 u32 CRC-32 of the file bytes from offset 32 to the end
//   16 u32 flags: bit 0 writes the image at flash address 0, else at half size
//   20 u32 third version number   24 u32 build time stamp (seconds, UTC)
//   28 u32 reserved

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "VNHWStatus.h"

constexpr std::size_t FIRMWARE_HEADER_SIZE = 32;
constexpr uint32_t FIRMWARE_FLAG_WRITE_AT_ZERO = 1u << 0;

// Why a file was not read, so that a caller can tell its user.
enum class FirmwareFileReadFailure {
    None,
    CannotOpen,          // readErrno holds the reason
    NotRegularFile,      // a folder, FIFO or device
    LargerThanAnyFlash,  // more than the largest flash and a header
    ShortRead,           // fewer bytes than the file's size
    OutOfMemory,
};

class FirmwareUpdateFile {
public:
    // Reads the whole file; `status` tells whether that worked
    // (HW_FILE_READ_ERROR, HW_ALLOCATION_FAILED) and `readFailure` why not.
    FirmwareUpdateFile(const char* path, bool hasHeader);
    ~FirmwareUpdateFile() = default;

    FirmwareUpdateFile(const FirmwareUpdateFile&) = delete;
    FirmwareUpdateFile& operator=(const FirmwareUpdateFile&) = delete;

    // Fills the flash image from the file bytes behind the header (all bytes
    // without header).
    void firmwarBitReverse();

    // Offset of the image in both buffers: 32 with header, 0 without.
    std::size_t ImageOffset() const { return hasHeader ? FIRMWARE_HEADER_SIZE : 0; }
    // Bytes of image behind the header; 0 when the file holds none.
    std::size_t ImageLength() const;
    const unsigned char* FileImage() const { return fileBytes.data() + ImageOffset(); }
    const unsigned char* FlashImage() const { return flashImage.data() + ImageOffset(); }

    // Whether a board with product id `boardProductId` accepts a file made
    // for `fileBoardId` through the replacement table.
    bool IsAcceptedReplacement(uint32_t boardProductId, uint32_t fileBoardId) const;

    bool enforceBoardIdChanges = true;
    bool hasHeader = false;
    std::vector<unsigned char> fileBytes;
    // Bytes from the image offset on hold the file bytes bit-reversed.
    std::vector<unsigned char> flashImage;
    uint32_t fileSize = 0;
    uint32_t boardId = 0;
    uint32_t vendorId = 0;
    uint32_t crc = 0;
    uint32_t flags = 0;
    VNHWSTATUS status = HW_OK;
    FirmwareFileReadFailure readFailure = FirmwareFileReadFailure::None;
    int readErrno = 0;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    uint32_t thirdVersion = 0;
    uint32_t timestamp = 0;
    // Board product id -> file board ids that may replace it (filled only
    // when enforcement is on).
    std::map<uint32_t, std::set<uint32_t>> boardIdReplacements;

private:
    VNHWSTATUS ReadFile(const char* path);
    // Notes why the read failed; HW_FILE_READ_ERROR.
    VNHWSTATUS Fail(FirmwareFileReadFailure failure, int errorNumber = 0);
    void ReadHeader();
};

// Reverses the bit order of each byte (bit 0 becomes bit 7); source and
// destination may be the same buffer.
void BitReverse(const unsigned char* source, unsigned char* destination, unsigned long length);

// Debug settings read each time they are needed.
bool FirmwareUpdateEnforceBoardIdChanges();
bool FirmwareUpdateSuppressCrcCheck();
