#pragma once

// What drives the monitor state machines: it ticks every machine it holds
// and forgets a machine that is being destroyed.

class VNHWMonitorStateMachine_Abstract;

class VNHWMonitorStateMachineController {
public:
    virtual ~VNHWMonitorStateMachineController() = default;
    // Called by a machine's destructor; the machine must not be ticked again.
    virtual void RemoveStateMachine(VNHWMonitorStateMachine_Abstract* machine) = 0;
};
