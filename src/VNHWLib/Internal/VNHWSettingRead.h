#pragma once

// One unsigned 32-bit setting of the global scope, written back when missing.

#include <cstdint>

#include "VNSettings.h"

inline uint32_t VNHW_ReadSetting(VNSettings::FeatureType type, const char* name, uint32_t fallback,
                                 const char* description = nullptr) {
    uint32_t value = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, name, value, fallback, true, description);
    return value;
}
