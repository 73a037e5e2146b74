#pragma once

// The power-over-CoaXPress monitor of one board. Its only state starts a
// thread of its own, which runs the channel handling of pocxp.h in a tight
// loop and applies configuration changes that other threads post; the first
// tick (ReadInput) starts it and finishes the machine. Destroying the
// machine stops the thread, which switches every channel off on its way out.
//
// Configuration: one character per channel record, 'A' automatic (the
// channel powers a camera it detects) or '0' off; on input '-' leaves a
// channel unchanged. Other characters are kept but not applied.
//
// Settings (conf): "VNHWMonitorThread_PoCXP." LoopPeriod, HandlerPeriod,
// MaxUndercurrentCount, MaxOvercurrentCount, OvercurrentThreshold,
// DetectThresholdLow, DetectThresholdHigh, UndercurrentThreshold,
// OffPowerTimeoutMs, WaitPowerTimeoutMs, WaitRcTimeoutMs, read when the
// thread starts; "Serialize.VNHWMonitorStateMachine_PoCXP."
// ConfigurationMutex and NextCommandMutex, the kinds of the two locks.

#include <string>

#include "VNHWMonitorStateMachine_Abstract.h"

class VNHWMonitorStateMachine_PoCXPPimpl;

class VNHWMonitorStateMachine_PoCXP : public VNHWMonitorStateMachine_Abstract {
public:
    explicit VNHWMonitorStateMachine_PoCXP(VNHW_HANDLE_STRUCT& device);

    // Takes every character of `configuration` other than '-' that differs
    // from the current one (up to the shorter length); when any changed,
    // posts the text as the thread's next command.
    void SetConfiguration(const std::string& configuration);
    std::string GetConfiguration() const;

private:
    VNHWMonitorStateMachine_PoCXPPimpl* m_impl;
};

// Reads the "VNHWMonitorThread_PoCXP." settings into the record's power
// monitor parameters.
void ReadPoCXPMonitorSettings(VNHW_HANDLE_STRUCT& record);
