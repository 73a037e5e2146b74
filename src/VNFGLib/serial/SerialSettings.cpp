/*
 * Reads a global conf value into a variable preset with the default, so an untouched result still
 * holds it.
 */
#include "serial/SerialSettings.h"

#include "VNSettings.h"

uint32_t SerialConfSetting(const char* key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true, nullptr);
    return value;
}
