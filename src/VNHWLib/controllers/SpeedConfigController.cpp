/*
 * Supplies the inert defaults that derived speed controllers override. The constructor records
 * where the block lies, GetControllerAddress hands that pair back, and the per-channel operations
 * discard their arguments.
 */
#include "SpeedConfigController.h"

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

SpeedConfigController::SpeedConfigController(unsigned int baseAddress, unsigned int bar, unsigned int spiSpeed,
                                             VNHW_HANDLE_STRUCT& device, const Json::Value& section)
    : AbstractHWController(device, section), m_spiSpeed(spiSpeed) {
    m_baseAddress = baseAddress;
    m_bar = bar;
}

void SpeedConfigController::GetControllerAddress(unsigned int& baseAddress, unsigned int& bar) {
    baseAddress = m_baseAddress;
    bar = m_bar;
}

void SpeedConfigController::Init(unsigned int channel) { (void)channel; }

void SpeedConfigController::SetSpeed(unsigned int channel, unsigned int code) {
    (void)channel;
    (void)code;
}

void SpeedConfigController::GetSpeed(unsigned int channel, unsigned int* code) {
    (void)channel;
    // A null pointer is skipped; otherwise the caller gets a defined value.
    if (code != nullptr) *code = 0;
}

void SpeedConfigController::SetValue(unsigned int channel, unsigned int reg, unsigned int value) {
    (void)channel;
    (void)reg;
    (void)value;
}

// Leaves the caller's variable as it was, unlike GetSpeed, so it has to be initialised before the
// call.
void SpeedConfigController::GetValue(unsigned int channel, unsigned int reg, unsigned int* value) {
    (void)channel;
    (void)reg;
    (void)value;
}
