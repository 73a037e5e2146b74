#pragma once

// Base of the hardware layer's monitor state machines (link discovery, power
// over CoaXPress). A machine never blocks the thread that drives it: every
// tick runs its current state once, a short step that stays, sets the state
// of the next tick, or falls into another state at once. The state is a
// member function of the machine's implementation object; the machine has
// finished when that state is DoNothing.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class VNHW_HANDLE_STRUCT;
class VNHWMonitorStateMachineController;

using VNHWMonitorClock = std::chrono::steady_clock;

// The implementation object; concrete machines derive their own from it and
// install it with VNHWMonitorStateMachine_Abstract::SetImplementation.
class VNHWMonitorStateMachinePimpl_Base {
public:
    using State = void (VNHWMonitorStateMachinePimpl_Base::*)();

    explicit VNHWMonitorStateMachinePimpl_Base(VNHW_HANDLE_STRUCT& record) : device(record) {}
    virtual ~VNHWMonitorStateMachinePimpl_Base() = default;

    VNHWMonitorStateMachinePimpl_Base(const VNHWMonitorStateMachinePimpl_Base&) = delete;
    VNHWMonitorStateMachinePimpl_Base& operator=(const VNHWMonitorStateMachinePimpl_Base&) = delete;

    // One tick: records `now` and runs the current state once.
    virtual void ReadInput(VNHWMonitorClock::time_point now);
    // Ends activity of the machine's own (a thread); called by destruction.
    virtual void Stop() {}

    // The initial and the final state.
    void DoNothing() {}

    bool HasFinished() const;
    // True once finished; false when `milliseconds` ran out first.
    bool Wait(unsigned int milliseconds);

    // State changes of the concrete machines: run `state` now, run it at the
    // next tick, or end the machine and wake a waiter.
    void FallToState(State state);
    void SetNextState(State state);
    void Finish();

    std::shared_ptr<VNHWMonitorStateMachineController> controller;
    VNHW_HANDLE_STRUCT& device;
    VNHWMonitorClock::time_point now;

protected:
    State CurrentState() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    State m_state = &VNHWMonitorStateMachinePimpl_Base::DoNothing;
};

// Turns a member function of a derived implementation into a State.
template <class Impl>
VNHWMonitorStateMachinePimpl_Base::State VNHWMonitorState(void (Impl::*state)()) {
    return static_cast<VNHWMonitorStateMachinePimpl_Base::State>(state);
}

class VNHWMonitorStateMachine_Abstract {
public:
    explicit VNHWMonitorStateMachine_Abstract(VNHW_HANDLE_STRUCT& device);
    // Stops the machine, removes it from its controller, destroys the
    // implementation.
    virtual ~VNHWMonitorStateMachine_Abstract();

    VNHWMonitorStateMachine_Abstract(const VNHWMonitorStateMachine_Abstract&) = delete;
    VNHWMonitorStateMachine_Abstract& operator=(const VNHWMonitorStateMachine_Abstract&) = delete;

    // Blocks until the machine has finished or `milliseconds` have passed;
    // true when it has finished.
    virtual bool Wait(unsigned int milliseconds);
    virtual bool HasFinished() const;

    // One step of the machine at time `now`.
    void ReadInput(VNHWMonitorClock::time_point now);
    // Keeps the controller that drives the machine, replacing an earlier one.
    void RegisterController(std::shared_ptr<VNHWMonitorStateMachineController> controller);

protected:
    // Stops the machine and removes it from its controller, once. A derived
    // machine calls it first thing in its destructor, so that the driving
    // thread has let go of the machine before any part of it goes.
    void Unregister();
    void SetImplementation(std::unique_ptr<VNHWMonitorStateMachinePimpl_Base> implementation);
    VNHWMonitorStateMachinePimpl_Base& Implementation() const { return *m_pimpl; }

private:
    std::unique_ptr<VNHWMonitorStateMachinePimpl_Base> m_pimpl;
    bool m_unregistered = false;
};
