#pragma once

// The version of this software, which VN_GetSoftwareVersion reports and the
// build banner and the firmware's minimal-version check use.

#include <cstdint>

constexpr uint16_t VNFG_VERSION_MAJOR = 6;
constexpr uint16_t VNFG_VERSION_MINOR = 3;
constexpr uint16_t VNFG_VERSION_BUILD = 6;

// (major << 16) + (minor << 8) + build: 0x60306.
constexpr uint32_t VNFG_VERSION_WORD =
    (uint32_t{VNFG_VERSION_MAJOR} << 16) + (uint32_t{VNFG_VERSION_MINOR} << 8) + VNFG_VERSION_BUILD;
static_assert(VNFG_VERSION_WORD == 0x60306, "version word");
