#pragma once

// The power-over-CoaXPress ADC readouts of a grabber as texts of its
// "AdcReadout0" to "AdcReadout7" features. The readout memory (written by the
// service's power monitor) holds 8 channels, each a 16-bit raw voltage
// followed by a 16-bit raw current.

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

struct AdcReadoutFormat {
    // Raw values as "V: 0x0C1A, C: 0x0040" instead of volts and milliamperes.
    bool hexadecimal = false;
    double voltageFactor = 0.0;  // raw voltage to volts
    double currentFactor = 0.0;  // raw current to milliamperes
};

constexpr uint32_t kAdcReadoutChannels = 8;

// "12.000V, 350mA", or "V: 0x0C1A, C: 0x0040" in hexadecimal mode.
VNFG_API std::string AdcReadoutText(uint16_t voltage, uint16_t current, const AdcReadoutFormat& format);

// Writes the text of every channel of `memory` to the grabber's
// "AdcReadout<n>" feature (forced: the features are read-only for users).
VNFG_API void WriteAdcReadouts(FGHANDLE grabber, const void* memory, const AdcReadoutFormat& format);
