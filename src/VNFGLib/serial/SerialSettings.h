#pragma once

// The conf settings of the serial ports, read when they are needed (a
// missing key is written back with its default).

#include <cstdint>

uint32_t SerialConfSetting(const char* key, uint32_t defaultValue);
