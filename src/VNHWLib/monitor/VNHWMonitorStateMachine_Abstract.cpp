/*
 * Runs a machine one state per tick and lets other threads wait for its end. The wrapper forwards
 * ticks and waits to an implementation object, whose state pointer is read and written under one
 * mutex. Finish sets DoNothing under that mutex and signals the condition variable Wait sleeps on.
 * Destruction stops the implementation and leaves the controller before the implementation goes.
 */
#include "VNHWMonitorStateMachine_Abstract.h"

#include "VNHWMonitorStateMachineController.h"
#include "VNLogger.h"

// The frame shared by every monitor machine logs as "VNHWMonitorStateMachine"
// (level key "LogLevel.VNHWMonitorStateMachine").
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VNHWMonitorStateMachine", VNLOG_LEVEL_INHERIT);

void VNHWMonitorStateMachinePimpl_Base::ReadInput(VNHWMonitorClock::time_point tick) {
    now = tick;
    // The state is copied under the lock but runs without it, because states call SetNextState or
    // Finish, which take the same mutex.
    const State state = CurrentState();
    (this->*state)();
}

VNHWMonitorStateMachinePimpl_Base::State VNHWMonitorStateMachinePimpl_Base::CurrentState() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

bool VNHWMonitorStateMachinePimpl_Base::HasFinished() const {
    return CurrentState() == &VNHWMonitorStateMachinePimpl_Base::DoNothing;
}

bool VNHWMonitorStateMachinePimpl_Base::Wait(unsigned int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finished.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return m_state == &VNHWMonitorStateMachinePimpl_Base::DoNothing; });
}

void VNHWMonitorStateMachinePimpl_Base::FallToState(State state) {
    // Stored before it runs, so that a change made inside the state is not overwritten afterwards.
    SetNextState(state);
    (this->*state)();
}

void VNHWMonitorStateMachinePimpl_Base::SetNextState(State state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = state;
}

void VNHWMonitorStateMachinePimpl_Base::Finish() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = &VNHWMonitorStateMachinePimpl_Base::DoNothing;
    m_finished.notify_one();
}

VNHWMonitorStateMachine_Abstract::VNHWMonitorStateMachine_Abstract(VNHW_HANDLE_STRUCT& device)
    : m_pimpl(new VNHWMonitorStateMachinePimpl_Base(device)) {}

VNHWMonitorStateMachine_Abstract::~VNHWMonitorStateMachine_Abstract() {
    Unregister();
    m_pimpl.reset();
}

void VNHWMonitorStateMachine_Abstract::Unregister() {
    if (m_unregistered) return;
    // Set first, so the base destructor's call does nothing when a derived destructor has already
    // called this.
    m_unregistered = true;
    m_pimpl->Stop();
    if (m_pimpl->controller) m_pimpl->controller->RemoveStateMachine(this);
    m_pimpl->controller.reset();
}

bool VNHWMonitorStateMachine_Abstract::Wait(unsigned int milliseconds) {
    VNLOG_SCOPE_MSG(scope, "%d  milliseconds", milliseconds);
    const bool res = m_pimpl->Wait(milliseconds);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning res (0x%X)", res ? 1 : 0);
    return res;
}

bool VNHWMonitorStateMachine_Abstract::HasFinished() const { return m_pimpl->HasFinished(); }

void VNHWMonitorStateMachine_Abstract::ReadInput(VNHWMonitorClock::time_point now) { m_pimpl->ReadInput(now); }

void VNHWMonitorStateMachine_Abstract::RegisterController(
    std::shared_ptr<VNHWMonitorStateMachineController> controller) {
    m_pimpl->controller = std::move(controller);
}

void VNHWMonitorStateMachine_Abstract::SetImplementation(
    std::unique_ptr<VNHWMonitorStateMachinePimpl_Base> implementation) {
    // The controller is kept in the implementation, so install this before RegisterController.
    // Null keeps the present one.
    if (implementation) m_pimpl = std::move(implementation);
}
