#pragma once

// Where the two information records lie in a board's flash: the software
// information at flash size minus two sectors, the board information
// (written at production) at flash size minus one sector. Size and sector
// size come from the flash's identification.

#include <cstdint>

struct alt_flash_epcs_dev;

uint32_t BoardInformationAddress(const alt_flash_epcs_dev& flash);
uint32_t SoftwareInformationAddress(const alt_flash_epcs_dev& flash);
