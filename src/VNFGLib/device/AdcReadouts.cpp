/*
 * Turns raw ADC pairs into display text and stores one text per channel in the grabber's features.
 */
#include "device/AdcReadouts.h"

#include <cstdio>
#include <cstring>

#include "parameters/GrabberValues.h"

std::string AdcReadoutText(uint16_t voltage, uint16_t current, const AdcReadoutFormat& format) {
    char text[64];
    // With a voltageFactor of 0.001, a raw voltage of 12000 prints as 12.000V; the hexadecimal
    // branch ignores both factors.
    if (format.hexadecimal)
        std::snprintf(text, sizeof text, "V: 0x%04X, C: 0x%04X", voltage, current);
    else
        std::snprintf(text, sizeof text, "%.3fV, %.0fmA", voltage * format.voltageFactor,
                      current * format.currentFactor);
    return text;
}

void WriteAdcReadouts(FGHANDLE grabber, const void* memory, const AdcReadoutFormat& format) {
    // Without readout memory the features keep the text they had.
    if (memory == nullptr) return;
    uint16_t raw[2 * kAdcReadoutChannels];
    // The service writes the memory while we read it: take one copy.
    std::memcpy(raw, memory, sizeof raw);
    for (uint32_t channel = 0; channel < kAdcReadoutChannels; ++channel) {
        // Channel n takes its voltage from raw[2n] and its current from raw[2n + 1].
        const std::string feature = "AdcReadout" + std::to_string(channel);
        SetGrabberValueString(grabber, feature.c_str(),
                              AdcReadoutText(raw[2 * channel], raw[2 * channel + 1], format).c_str(), true);
    }
}
