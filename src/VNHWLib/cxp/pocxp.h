#pragma once

// Power-over-CoaXPress channel handling: one power switch and two ADC inputs
// (voltage, current) per channel. The power monitor's thread calls
// pocxp_handler in a tight loop; it reads one ADC channel per call over I2C
// and, once every reading of a cycle is in, moves each channel through its
// state machine: detect a camera by the voltage on the idle line, let its
// input settle, switch the power on, watch the current, and switch off on
// overcurrent, missing current or a fault line, resting before detecting
// again. The functions work on the power block of the device record (see
// POCXP_STRUCT.h) and are called only by that thread.
//
// Board registers, BAR 0:
//     0x300000 power enable: bit n switches channel n on
//     0x300004 power status: bit n power good of channel n; bit n + 16 the
//              channel's fault line, active low (a clear bit is a fault)
//
// Channel numbers start at 0; a channel beyond the eight channel records is
// ignored.

#include <cstdint>

#include "VNHWHandle.h"

namespace PoCXPRegs {
constexpr uint64_t POWER_ENABLE = 0x300000;
constexpr uint64_t POWER_STATUS = 0x300004;
constexpr uint32_t FAULT_LINE_SHIFT = 16;
}  // namespace PoCXPRegs

// Every channel: power off, record cleared, mode automatic, state OFF (so it
// rests before it may detect); then the ADC index goes back to 0.
void pocxp_init(VNHWHANDLE handle);
// Switches every channel's power off.
void pocxp_cleanup(VNHWHANDLE handle);
// Records the mode (VN_POCXP_MODE_*) and switches the power on for the
// forced mode, off for any other. The state is left alone.
void pocxp_enable(VNHWHANDLE handle, uint32_t channel, uint32_t mode);
// One step of the monitor loop: one ADC read, or the channel handlers once
// all readings of the cycle are in. The second argument has no effect.
void pocxp_handler(VNHWHANDLE handle, int ignored);
// One step of one channel's state machine.
void pocxp_handle_channel(VNHWHANDLE handle, uint32_t channel);

// Bit `channel` of the power status register.
bool vn_pocxp_platform_is_power_good(VNHWHANDLE handle, uint32_t channel);
// The channel's fault line is active (its status bit is clear).
bool vn_pocxp_platform_is_power_fault(VNHWHANDLE handle, uint32_t channel);
// Sets or clears the channel's enable bit; with power switching suppressed
// by the descriptor only logs. Returns 1.
int vn_pocxp_platform_set_power(VNHWHANDLE handle, uint32_t channel, bool on);
// ADC channel 2n is channel n's voltage, 2n + 1 its current: a 16-bit
// big-endian read from the channel's ADC chip; 0xFFFF when nothing was read.
uint16_t vn_pocxp_platform_get_adc_channel(VNHWHANDLE handle, uint32_t adcChannel);

// Exponential smoothing with the weight in 1/1024: state = (1024 - weight) *
// sample + ((state * weight) >> 10), unsigned 32-bit; returns state >> 10.
uint32_t pocxp_filter(uint32_t sample, uint32_t* state, uint32_t weight);

// The ADC readouts the monitor writes, two per channel ([2n] voltage,
// [2n + 1] current): the board's shared readout memory in the service,
// else (where that memory is read-only or missing) the record's own copy.
uint16_t* pocxp_readouts(VNHWHANDLE handle);
