#pragma once

// The process-wide thread that ticks the link-connection monitors of every
// open board. It exists only while such monitors exist: each monitor holds a
// shared pointer to it, and the last monitor to go destroys it, which joins
// the thread. The thread ends by itself once every monitor has finished.

#include <memory>

#include "VNHWMonitorStateMachineController.h"
#include "VNHWStatus.h"

class VNHWMonitorThreadPimpl;

class VNHWMonitorThread : public VNHWMonitorStateMachineController {
public:
    // Reads the kind of the list lock; starts nothing.
    VNHWMonitorThread();
    // Stops and joins the thread.
    ~VNHWMonitorThread() override;

    VNHWMonitorThread(const VNHWMonitorThread&) = delete;
    VNHWMonitorThread& operator=(const VNHWMonitorThread&) = delete;

    // Starts the loop unless it is running already. HW_OK.
    VNHWSTATUS Start();
    // Ends the loop after its current pause and joins the thread. HW_OK.
    VNHWSTATUS Stop();
    // Appends a machine (not owned) to the ticked list and starts the loop
    // when it is not running.
    void AddStateMachine(VNHWMonitorStateMachine_Abstract* machine);
    // Forgets every entry of `machine`; waits for the current pass to end.
    void RemoveStateMachine(VNHWMonitorStateMachine_Abstract* machine) override;

private:
    std::unique_ptr<VNHWMonitorThreadPimpl> m_pimpl;
};

// Adds `machine` to the process's monitor thread, building that thread
// object when none is alive, and hands the machine a shared pointer to it as
// its controller.
void RegisterStateMachineInMonitorThread(VNHWMonitorStateMachine_Abstract& machine);
