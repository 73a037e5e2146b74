/*
 * Finds each information record by counting whole sectors back from the end of the flash.
 */
#include "FlashRecordAddresses.h"

#include "SerialFlash.h"

namespace {

constexpr uint32_t kBoardInformationSectorsFromEnd = 1;
constexpr uint32_t kSoftwareInformationSectorsFromEnd = 2;

// The records lie `sectors` erase blocks before the end of the flash.
uint32_t RecordSectorsBeforeEnd(const alt_flash_epcs_dev& flash, uint32_t sectors) {
    const uint32_t sectorSize = static_cast<uint32_t>(flash.region_info[0].block_size);
    // A 0x1000000-byte flash with 0x10000-byte sectors gives 0xFF0000 for one sector and 0xFE0000
    // for two. The flash must be identified first.
    return static_cast<uint32_t>(flash.size_in_bytes) - sectors * sectorSize;
}

}  // namespace

uint32_t BoardInformationAddress(const alt_flash_epcs_dev& flash) {
    return RecordSectorsBeforeEnd(flash, kBoardInformationSectorsFromEnd);
}

uint32_t SoftwareInformationAddress(const alt_flash_epcs_dev& flash) {
    return RecordSectorsBeforeEnd(flash, kSoftwareInformationSectorsFromEnd);
}
