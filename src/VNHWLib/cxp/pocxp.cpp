/*
 * Runs a power state machine for each channel in small steps, one per pocxp_handler call. The
 * record's ADC index selects the step: while it is below twice the channel count, a call visits
 * one ADC slot; after that, one call samples the status lines, advances the timers, runs every
 * channel's state and starts the next cycle. Readings travel from the ADC step to the state
 * handlers through the array of pocxp_readouts. All switching ends in SetPower, which changes one
 * bit of a register shared by the channels. pocxp_init has to come first, so that each channel
 * begins switched off and resting.
 */
#include "pocxp.h"

#include <string>

#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "VNHWBusCalls.h"
#include "VNHWRegisters.h"
#include "VNHWSharedObjectNames.h"
#include "VNLogger.h"

// Channel handling logs as "vn_pocxp"; the board access below it (power switch,
// status lines, ADC readings) as "vn_pocxp_platform", each with its own level
// key "LogLevel.<name>".
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "vn_pocxp", VNLOG_LEVEL_INHERIT);

namespace {

// Kept in an int32_t by the state handlers, this is 65535, above every other reading and never
// negative.
constexpr uint16_t kNoReading = 0xFFFF;
// 1.0 in the filter's fixed-point scale; it equals 1 << 10 and has to change together with the
// shifts by 10 in pocxp_filter.
constexpr uint32_t kFilterOne = 1024;

VNHW_HANDLE_STRUCT& Record(VNHWHANDLE handle) { return VNHW_RecordOf(handle); }

bool IsChannel(uint32_t channel) { return channel < VNHW_HANDLE_STRUCT::kPoCXPChannels; }

// Caps the configured count at the number of channel records, so loops up to this count stay
// inside the record arrays.
uint32_t ChannelCount(const VNHW_HANDLE_STRUCT& record) {
    return record.pocxpChannelCount < VNHW_HANDLE_STRUCT::kPoCXPChannels
               ? static_cast<uint32_t>(record.pocxpChannelCount)
               : static_cast<uint32_t>(VNHW_HANDLE_STRUCT::kPoCXPChannels);
}

// Register failures leave 0 (every fault line active, nothing good).
uint32_t ReadStatus(VNHWHANDLE handle) {
    uint32_t status = 0;
    VNHW_RegisterReadEx(handle, PoCXPRegs::POWER_STATUS, &status, 1);
    return status;
}

uint16_t Reading(const uint16_t* readouts, uint32_t index) {
    // Relaxed order only keeps the single value whole. It does not tie a voltage to the current
    // stored beside it.
    return __atomic_load_n(readouts + index, __ATOMIC_RELAXED);
}

// Other processes read the readouts without a lock: one store per value.
void StoreReading(uint16_t* readouts, uint32_t index, uint16_t value) {
    __atomic_store_n(readouts + index, value, __ATOMIC_RELAXED);
}

// Every transition restarts the timer, so the timeouts in the handlers count from entry into the
// state. Anything that logs the old timer has to do so before this call.
void SetState(POCXP_STRUCT& channel, uint32_t state) {
    channel.state = state;
    channel.timer = 0;
}

// The switch opens before the state changes. OFF then holds the channel for offPowerTimeoutMs
// before it may go back to IDLE and detect again.
void PowerOff(VNHWHANDLE handle, uint32_t channel, POCXP_STRUCT& record) {
    vn_pocxp_platform_set_power(handle, channel, false);
    SetState(record, VN_POCXP_STATE_OFF);
}

// The two tests differ at the limits: with thresholds 100 and 200, a reading of 100 does not start
// a detection in Idle but still passes the later check in WaitRc.
bool WithinOpen(int32_t low, int32_t value, int32_t high) { return low < value && value < high; }
bool WithinClosed(int32_t low, int32_t value, int32_t high) { return low <= value && value <= high; }

// ---- the states ---------------------------------------------------------------

struct ChannelStep {
    VNHWHANDLE handle;
    VNHW_HANDLE_STRUCT& record;
    const VNHW_POCXP_PARAMETERS& parameters;
    uint32_t channel;
    // A reference into the device record, so state, timer and counter changes outlive this
    // short-lived step; voltage and current are copies taken when the step was built.
    POCXP_STRUCT& state;
    std::string name;
    int32_t voltage;
    int32_t current;

    // Used for log text only. The thresholds are compared with raw ADC readings, so changing a
    // factor does not move a limit.
    double Millivolts(int32_t reading) const { return reading * record.pocxpVoltageFactor; }
    double Milliamps(int32_t reading) const { return reading * record.pocxpCurrentFactor; }

    void Idle();
    void WaitRc();
    void WaitPower();
    void On();
    void Off();
    bool CheckUndercurrent();
    void CheckOvercurrent();
};

void ChannelStep::Idle() {
    // Forced mode switches the power on again at each step and stays in IDLE, so the current
    // checks of the ON state do not run for this channel.
    if (state.mode == VN_POCXP_MODE_FORCED_ON) {
        vn_pocxp_platform_set_power(handle, channel, true);
        return;
    }
    // Detection needs a line that is not already powered: an active fault line or a missing power
    // good counts as unpowered. A failed status read yields 0 and therefore counts so too.
    const bool unpowered = state.powerFault != 0 || state.powerGood == 0;
    if (!unpowered || state.mode != VN_POCXP_MODE_AUTOMATIC ||
        !WithinOpen(parameters.detectThresholdLow, voltage, parameters.detectThresholdHigh))
        return;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "POCXP: %s Detected connection on CH %d: Volt 0x%04X (%fmV) (low-high thresholds 0x%04X - 0x%04X)",
          name.c_str(), channel, voltage, Millivolts(voltage), parameters.detectThresholdLow,
          parameters.detectThresholdHigh);
    // The power is still off here; WAIT_RC checks the voltage once more before switching it on.
    SetState(state, VN_POCXP_STATE_WAIT_RC);
}

void ChannelStep::WaitRc() {
    // The timer must exceed the timeout, not just reach it: with a handler period of 100 and a
    // timeout of 200, the steps at 100 and 200 return and the one at 300 decides.
    if (state.timer <= parameters.waitRcTimeoutMs) return;
    // The voltage is still being sampled in WAIT_RC (see WantsReading), so this judges a recent
    // reading and not the one that started the detection.
    if (WithinClosed(parameters.detectThresholdLow, voltage, parameters.detectThresholdHigh)) {
        SetState(state, VN_POCXP_STATE_WAIT_POWER);
        VNLOG(Poco::Message::PRIO_INFORMATION, "POCXP: %s Powering up CH %d (timer %d)", name.c_str(), channel,
              state.timer);
        vn_pocxp_platform_set_power(handle, channel, true);
        return;
    }
    // Back to IDLE rather than OFF: the power was not switched on in this attempt, so no rest is
    // needed before detecting again.
    SetState(state, VN_POCXP_STATE_IDLE);
    VNLOG(Poco::Message::PRIO_ERROR, "POCXP: %s Not within thresholds 0x%04X-0x%04X on CH %d : Volt 0x%04X",
          name.c_str(), parameters.detectThresholdLow, parameters.detectThresholdHigh, channel, voltage);
}

void ChannelStep::WaitPower() {
    // Tested before the timer, so a fault cuts the power at once instead of at the end of the
    // wait. The current is not judged in this state.
    if (state.powerFault != 0) {
        PowerOff(handle, channel, state);
        VNLOG(Poco::Message::PRIO_ERROR,
              "POCXP: %s Overcurrent (pwr_fault) in state WAIT_POWER on CH %d, powered it down  ", name.c_str(),
              channel);
        return;
    }
    if (state.timer <= parameters.waitPowerTimeoutMs) return;
    VNLOG(Poco::Message::PRIO_INFORMATION, "POCXP: %s Move to ON CH %d (timer %d)", name.c_str(), channel, state.timer);
    SetState(state, VN_POCXP_STATE_ON);
    // Counts left from an earlier ON period must not add to the new one, or the channel could be
    // switched off after too few bad readings.
    state.undercurrentCount = 0;
    state.overcurrentCount = 0;
}

void ChannelStep::On() {
    if (state.powerFault != 0) {
        // Logged first because PowerOff resets the timer printed here.
        VNLOG(Poco::Message::PRIO_ERROR,
              "POCXP: %s Overcurrent (pwr_fault) in state ON CH %d Curr 0x%04X, timer %d, powering it down  ",
              name.c_str(), channel, current, state.timer);
        PowerOff(handle, channel, state);
        return;
    }
    // Stops once the channel is off, so the overcurrent check cannot count or switch on a stale
    // reading. An undercurrent still below its limit returns false, and the overcurrent check runs
    // as well.
    if (CheckUndercurrent()) return;
    CheckOvercurrent();
}

// True when the channel was powered down.
bool ChannelStep::CheckUndercurrent() {
    // Only consecutive low readings count. With a maximum of 3, three in a row switch the channel
    // off, while low, low, good, low leaves the count at 1. A reading equal to the threshold is
    // good.
    if (current >= parameters.undercurrentThreshold) {
        state.undercurrentCount = 0;
        return false;
    }
    ++state.undercurrentCount;
    VNLOG(Poco::Message::PRIO_DEBUG,
          "POCXP: %s Undercurrent on CH %d Curr 0x%04X = %fmA (UndercurrentThreshold 0x%04X = %fmA ) %d-th time",
          name.c_str(), channel, current, Milliamps(current), parameters.undercurrentThreshold,
          Milliamps(parameters.undercurrentThreshold), state.undercurrentCount);
    if (state.undercurrentCount < parameters.maxUndercurrentCount) return false;
    VNLOG(Poco::Message::PRIO_INFORMATION, "POCXP: %s Powering down CH %d due to undercurrent 0x%04X = %fmA %d-th time",
          name.c_str(), channel, current, Milliamps(current), state.undercurrentCount);
    PowerOff(handle, channel, state);
    return true;
}

void ChannelStep::CheckOvercurrent() {
    // A threshold of 0 or less turns this check off. A reading equal to the threshold already
    // counts as overcurrent, and one lower reading clears the count.
    if (parameters.overcurrentThreshold <= 0 || current < parameters.overcurrentThreshold) {
        state.overcurrentCount = 0;
        return;
    }
    ++state.overcurrentCount;
    VNLOG(Poco::Message::PRIO_DEBUG,
          "POCXP: %s Overcurrent on CH %d Curr 0x%04X = %fmA (threshold 0x%04X = %fmA) %d-th time", name.c_str(),
          channel, current, Milliamps(current), parameters.overcurrentThreshold,
          Milliamps(parameters.overcurrentThreshold), state.overcurrentCount);
    if (state.overcurrentCount < parameters.maxOvercurrentCount) return;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "POCXP: %s Powering down CH %d due to Overcurrent (threshold 0x%04X) %d-th time", name.c_str(), channel,
          parameters.overcurrentThreshold, state.overcurrentCount);
    PowerOff(handle, channel, state);
}

void ChannelStep::Off() {
    // The power was cut on the way into this state; only the rest time is left to run, whatever
    // the readings say.
    if (state.timer <= parameters.offPowerTimeoutMs) return;
    VNLOG(Poco::Message::PRIO_INFORMATION, "POCXP: %s Move to Idle CH %d ADC 0x%04X (%fmV) (timer %d)", name.c_str(),
          channel, voltage, Millivolts(voltage), state.timer);
    SetState(state, VN_POCXP_STATE_IDLE);
}

// Whether the cycle reads ADC channel `index`: a voltage while the channel
// looks for a camera or rests, a current while it is on.
bool WantsReading(const POCXP_STRUCT& channel, uint32_t index) {
    // Even slots are voltages, odd ones currents, so slot 6 is the voltage of channel 3 and slot 7
    // its current.
    if (index % 2 == 0)
        return channel.state == VN_POCXP_STATE_IDLE || channel.state == VN_POCXP_STATE_WAIT_RC ||
               channel.state == VN_POCXP_STATE_OFF;
    // In WAIT_POWER neither slot is read, and the readouts keep their older values until the
    // channel changes state.
    return channel.state == VN_POCXP_STATE_ON;
}

// Needs an index below 2 * count, which pocxp_handler checks; index / 2 is then a valid channel.
void ReadNextAdc(VNHWHANDLE handle, VNHW_HANDLE_STRUCT& record, uint32_t count) {
    const uint32_t index = record.pocxpAdcIndex;
    if (WantsReading(record.pocxpChannels[index / 2], index))
        StoreReading(pocxp_readouts(handle), index, vn_pocxp_platform_get_adc_channel(handle, index));
    // The index moves on even when the slot was not wanted, so a cycle takes the same number of
    // calls whatever the channels' states.
    record.pocxpAdcIndex = index + 1;
    // After the last slot, the loop period becomes the handler period less one for each ADC slot:
    // 4 channels and a handler period of 100 give 100 - 8 = 92.
    if (record.pocxpAdcIndex >= 2 * count)
        record.pocxpParameters.loopPeriodMs = record.pocxpParameters.handlerPeriodMs - static_cast<int32_t>(2 * count);
}

void HandleChannels(VNHWHANDLE handle, VNHW_HANDLE_STRUCT& record, uint32_t count) {
    for (uint32_t channel = 0; channel < count; ++channel) {
        POCXP_STRUCT& state = record.pocxpChannels[channel];
        // Both status lines are stored before the handler below runs, since the states look only
        // at these stored values.
        state.powerFault = vn_pocxp_platform_is_power_fault(handle, channel) ? 1 : 0;
        state.powerGood = vn_pocxp_platform_is_power_good(handle, channel) ? 1 : 0;
        // The timer advances by the configured period, not by a measured time, so the timeouts are
        // only as exact as the rate at which cycles run.
        state.timer += static_cast<uint32_t>(record.pocxpParameters.handlerPeriodMs);
        pocxp_handle_channel(handle, channel);
    }
    // Starts the next cycle with ADC slot 0 and puts the loop period back to its value for the ADC
    // steps.
    record.pocxpAdcIndex = 0;
    record.pocxpParameters.loopPeriodMs = record.pocxpParameters.initialPeriodMs;
}

}  // namespace

uint16_t* pocxp_readouts(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT& record = Record(handle);
    // Only the service maps the shared readouts writable.
    if (record.ServiceProcess != 0 && record.adcReadout != nullptr) return static_cast<uint16_t*>(record.adcReadout);
    // Grows the private copy on first use, with new entries 0. Later calls find it large enough
    // and do not resize it.
    if (record.pocxpU16.size() < VNHW_HANDLE_STRUCT::kPoCXPReadouts)
        record.pocxpU16.resize(VNHW_HANDLE_STRUCT::kPoCXPReadouts, 0);
    return record.pocxpU16.data();
}

void pocxp_init(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT& record = Record(handle);
    const uint32_t count = ChannelCount(record);
    for (uint32_t channel = 0; channel < count; ++channel) {
        vn_pocxp_platform_set_power(handle, channel, false);
        POCXP_STRUCT& state = record.pocxpChannels[channel];
        state = POCXP_STRUCT();
        state.mode = VN_POCXP_MODE_AUTOMATIC;
        state.state = VN_POCXP_STATE_OFF;
    }
    record.pocxpAdcIndex = 0;
}

void pocxp_cleanup(VNHWHANDLE handle) {
    const uint32_t count = ChannelCount(Record(handle));
    // The channel records keep their states, so a channel that was ON is still handled as ON until
    // pocxp_init resets it.
    for (uint32_t channel = 0; channel < count; ++channel) vn_pocxp_platform_set_power(handle, channel, false);
}

void pocxp_enable(VNHWHANDLE handle, uint32_t channel, uint32_t mode) {
    if (!IsChannel(channel)) return;
    // A channel outside IDLE goes on from its present state after a mode change, so one forced on
    // while in ON is still subject to the current limits. The forced mode takes hold in the state
    // machine once IDLE is reached.
    Record(handle).pocxpChannels[channel].mode = mode;
    vn_pocxp_platform_set_power(handle, channel, mode == VN_POCXP_MODE_FORCED_ON);
}

void pocxp_handler(VNHWHANDLE handle, int) {
    VNHW_HANDLE_STRUCT& record = Record(handle);
    const uint32_t count = ChannelCount(record);
    // With 4 channels, eight calls visit the ADC slots and the ninth runs the handlers, which
    // makes nine calls per cycle.
    if (record.pocxpAdcIndex < 2 * count)
        ReadNextAdc(handle, record, count);
    else
        HandleChannels(handle, record, count);
}

void pocxp_handle_channel(VNHWHANDLE handle, uint32_t channel) {
    if (!IsChannel(channel)) return;
    VNHW_HANDLE_STRUCT& record = Record(handle);
    const uint16_t* readouts = pocxp_readouts(handle);
    // Initialised by position, so the values must stay in the order of the ChannelStep fields.
    ChannelStep step{handle,
                     record,
                     record.pocxpParameters,
                     channel,
                     record.pocxpChannels[channel],
                     ConstructUniqueString(record),
                     Reading(readouts, 2 * channel),
                     Reading(readouts, 2 * channel + 1)};
    // Limited to channel 0, so a cycle adds one such record and not one per channel.
    if (channel == 0)
        VNLOG(Poco::Message::PRIO_DEBUG,
              "POCXP: %s pocxp_handle_channel() entry with channel %d (timer %d, state %d). adc_readouts: %d, %d}",
              step.name.c_str(), channel, step.state.timer, step.state.state, step.voltage, step.current);
    switch (step.state.state) {
    case VN_POCXP_STATE_IDLE: step.Idle(); break;
    case VN_POCXP_STATE_WAIT_RC: step.WaitRc(); break;
    case VN_POCXP_STATE_WAIT_POWER: step.WaitPower(); break;
    case VN_POCXP_STATE_ON: step.On(); break;
    case VN_POCXP_STATE_OFF: step.Off(); break;
    default: break;
    }
}

bool vn_pocxp_platform_is_power_good(VNHWHANDLE handle, uint32_t channel) {
    // The range test comes first: it keeps the shift within the word and avoids a register read
    // for an unknown channel. Channel 2 tests mask 0x4.
    return IsChannel(channel) && (ReadStatus(handle) & (1u << channel)) != 0;
}

bool vn_pocxp_platform_is_power_fault(VNHWHANDLE handle, uint32_t channel) {
    // Channel 2 tests bit 18, mask 0x40000. An unknown channel reports no fault, whereas a failed
    // register read reports one.
    return IsChannel(channel) && (ReadStatus(handle) & (1u << (channel + PoCXPRegs::FAULT_LINE_SHIFT))) == 0;
}

namespace vn_pocxp_platform {

// Hides the file-level logger of the same name within this namespace. Code moved out of it would
// log under "vn_pocxp" and follow that level key.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "vn_pocxp_platform", VNLOG_LEVEL_INHERIT);

int SetPower(VNHWHANDLE handle, uint32_t channel, bool on) {
    if (!IsChannel(channel)) return 1;
    VNHW_HANDLE_STRUCT& record = Record(handle);
    // Covers both directions: with switching suppressed, a request to switch off does not reach
    // the register either.
    if (record.autoPoCXPSuppressed) {
        VNLOG(Poco::Message::PRIO_WARNING, "NOT going to %s on %s channel %d - setting power suppressed",
              on ? "fire" : "extinguish", ConstructUniqueString(record).c_str(), channel);
        return 1;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Going to %s channel %d", on ? "fire" : "extinguish", channel);
    uint32_t enable = 0;
    // One register holds all channels, so the present value is read and a single bit changed: with
    // 0x5 enabled, switching channel 1 on writes 0x7. Read and write are separate accesses, so two
    // threads switching at once could lose a change.
    VNHW_RegisterReadEx(handle, PoCXPRegs::POWER_ENABLE, &enable, 1);
    if (on)
        enable |= 1u << channel;
    else
        enable &= ~(1u << channel);
    VNHW_RegisterWriteEx(handle, PoCXPRegs::POWER_ENABLE, &enable, 1);
    return 1;
}

uint16_t AdcChannel(VNHWHANDLE handle, uint32_t adcChannel) {
    const uint32_t channel = adcChannel / 2;
    if (!IsChannel(channel)) return kNoReading;
    VNHW_HANDLE_STRUCT& record = Record(handle);
    const VNHW_HANDLE_STRUCT::PoCXPChannelRegisters& registers = record.pocxpChannelRegisters[channel];
    const uint8_t reg = adcChannel % 2 == 0 ? registers.volt : registers.curr;
    uint8_t bytes[2] = {0xFF, 0xFF};
    uint16_t value = kNoReading;
    // The value is replaced only after a successful read; otherwise it stays at kNoReading. The
    // high byte arrives first: 0x12, 0x34 gives 0x1234.
    if (VNHW_I2CRead(handle, record.pocxpI2CControllerIndex, record.pocxpChannelSlaves[channel], reg, bytes, 2) ==
        HW_OK)
        value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    const std::string name = ConstructUniqueString(record);
    // Only slots 0, 1, 8 and 9 are traced, the voltage and current of channels 0 and 4.
    if (adcChannel == 0 || adcChannel == 8)
        VNLOG(Poco::Message::PRIO_TRACE, "VNHW_I2CRead: %s channel #%d voltage: 0x%X", name.c_str(), channel, value);
    else if (adcChannel == 1 || adcChannel == 9)
        VNLOG(Poco::Message::PRIO_TRACE, "VNHW_I2CRead: %s channel #%d current: 0x%X", name.c_str(), channel, value);
    return value;
}

}  // namespace vn_pocxp_platform

int vn_pocxp_platform_set_power(VNHWHANDLE handle, uint32_t channel, bool on) {
    return vn_pocxp_platform::SetPower(handle, channel, on);
}

uint16_t vn_pocxp_platform_get_adc_channel(VNHWHANDLE handle, uint32_t adcChannel) {
    return vn_pocxp_platform::AdcChannel(handle, adcChannel);
}

// The state holds the smoothed value times 1024 and must be kept by the caller between samples.
// With weight 512 and state 0, a sample of 100 gives state 51200 and returns 50; a second 100
// gives 51200 + 25600 = 76800 and returns 75. A larger weight follows new samples more slowly.
uint32_t pocxp_filter(uint32_t sample, uint32_t* state, uint32_t weight) {
    *state = (kFilterOne - weight) * sample + ((*state * weight) >> 10);
    return *state >> 10;
}
