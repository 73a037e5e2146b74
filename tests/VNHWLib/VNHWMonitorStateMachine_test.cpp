// The monitor state-machine base: ticks run the current state, finishing
// wakes a waiter, destruction unregisters the machine from its controller.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ControllerTestSupport.h"
#include "VNHWMonitorStateMachineController.h"
#include "VNHWMonitorStateMachine_Abstract.h"
#include "VNHWTestBoard.h"

namespace VNHWMonitorStateMachine_test {
namespace {

// Counts two ticks, then finishes.
class CountingPimpl : public VNHWMonitorStateMachinePimpl_Base {
public:
    explicit CountingPimpl(VNHW_HANDLE_STRUCT& record) : VNHWMonitorStateMachinePimpl_Base(record) {
        // The constructor chooses the first state. Each tick then runs the stored state, which
        // either names the next one or finishes.
        SetNextState(VNHWMonitorState(&CountingPimpl::Start));
    }
    void Start() {
        ++ticks;
        SetNextState(VNHWMonitorState(&CountingPimpl::Last));
    }
    void Last() {
        ++ticks;
        Finish();
    }
    // Counts through a shared integer, because the implementation is destroyed with its machine
    // and the test reads the count afterwards.
    void Stop() override { ++*stops; }

    int ticks = 0;
    std::shared_ptr<int> stops = std::make_shared<int>(0);
};

// Exposes the implementation and its stop count, which the base class otherwise keeps to itself.
class CountingMachine : public VNHWMonitorStateMachine_Abstract {
public:
    explicit CountingMachine(VNHW_HANDLE_STRUCT& device) : VNHWMonitorStateMachine_Abstract(device) {
        auto pimpl = std::unique_ptr<CountingPimpl>(new CountingPimpl(device));
        // The raw pointer has to be taken before the move below, which leaves `pimpl` empty. It is
        // valid only as long as the machine keeps this implementation.
        impl = pimpl.get();
        stops = pimpl->stops;
        SetImplementation(std::move(pimpl));
    }
    CountingPimpl* impl;
    std::shared_ptr<int> stops;
};

class RecordingController : public VNHWMonitorStateMachineController {
public:
    void RemoveStateMachine(VNHWMonitorStateMachine_Abstract* machine) override {
        removed = machine;
        ++removals;
        // A virtual call made during the removal. If the derived part were already destroyed, the
        // base version would answer, and that one returns true.
        if (machine != nullptr) finishedWhenRemoved = machine->HasFinished();
    }
    VNHWMonitorStateMachine_Abstract* removed = nullptr;
    int removals = 0;
    bool finishedWhenRemoved = false;
};

// Unregisters in its own destructor, as the concrete machines do; never
// finishes, where the base part alone has finished.
class UnregisteringMachine : public VNHWMonitorStateMachine_Abstract {
public:
    explicit UnregisteringMachine(VNHW_HANDLE_STRUCT& device) : VNHWMonitorStateMachine_Abstract(device) {}
    // Has to happen in this destructor: once the base destructor runs, virtual calls no longer
    // reach the derived class.
    ~UnregisteringMachine() override { Unregister(); }
    bool HasFinished() const override { return false; }
};

class MonitorStateMachineTest : public ::testing::Test {
protected:
    VNHWTestBoard board{1};
};

// Without an implementation there is nothing to run, so the machine counts as finished and waiting
// succeeds at once.
TEST_F(MonitorStateMachineTest, BaseMachineHasFinishedFromTheStart) {
    VNHWMonitorStateMachine_Abstract machine(board.Record());
    EXPECT_TRUE(machine.HasFinished());
    {
        // The machines' common frame logs as "VNHWMonitorStateMachine".
        ControllerTest::LogRecords records("VNHWMonitorStateMachine");
        EXPECT_TRUE(machine.Wait(0));
        // The wait is logged even though it returns immediately.
        EXPECT_EQ(1, records.Count("0  milliseconds", Poco::Message::PRIO_DEBUG));
    }
    // A tick on a machine without states must be harmless and must not change the result.
    machine.ReadInput(VNHWMonitorClock::now());
    EXPECT_TRUE(machine.HasFinished());
}

TEST_F(MonitorStateMachineTest, TicksRunTheStatesUntilTheMachineFinishes) {
    CountingMachine machine(board.Record());
    EXPECT_FALSE(machine.HasFinished());
    // A wait of 0 only polls: it gives false while states are left to run.
    EXPECT_FALSE(machine.Wait(0));
    // The first tick runs Start and the second runs Last, so the machine finishes with a count of
    // 2.
    machine.ReadInput(VNHWMonitorClock::now());
    EXPECT_FALSE(machine.HasFinished());
    machine.ReadInput(VNHWMonitorClock::now());
    EXPECT_TRUE(machine.HasFinished());
    EXPECT_EQ(2, machine.impl->ticks);
    EXPECT_TRUE(machine.Wait(0));
}

TEST_F(MonitorStateMachineTest, FinishWakesAWaiter) {
    CountingMachine machine(board.Record());
    // The second thread may finish the machine before or after Wait begins; Wait must return true
    // in both cases.
    std::thread driver([&machine] {
        machine.ReadInput(VNHWMonitorClock::now());
        machine.ReadInput(VNHWMonitorClock::now());
    });
    // EXPECT rather than ASSERT, because leaving the test before the join would destroy a running
    // thread object and end the process.
    EXPECT_TRUE(machine.Wait(60000));
    driver.join();
}

TEST_F(MonitorStateMachineTest, DestructionStopsAndUnregisters) {
    auto controller = std::make_shared<RecordingController>();
    std::shared_ptr<int> stops;
    // Used only to compare addresses after the machine is gone, never to reach into it.
    VNHWMonitorStateMachine_Abstract* address = nullptr;
    {
        CountingMachine machine(board.Record());
        machine.RegisterController(controller);
        stops = machine.stops;
        address = &machine;
    }
    // CountingMachine has no destructor of its own, so the stop and the removal both come from the
    // base class.
    EXPECT_EQ(1, *stops);
    EXPECT_EQ(address, controller->removed);
    // Only the test's own pointer is left.
    EXPECT_EQ(1, controller.use_count()) << "the machine released its controller";

    // A machine that was never given a controller must be destructible as well.
    RecordingController unused;
    { CountingMachine machine(board.Record()); }
    EXPECT_EQ(nullptr, unused.removed);
}

TEST_F(MonitorStateMachineTest, DerivedMachineIsRemovedOnceWhileItIsStillWhole) {
    auto controller = std::make_shared<RecordingController>();
    {
        UnregisteringMachine machine(board.Record());
        machine.RegisterController(controller);
    }
    // The derived destructor unregisters first, and the base destructor must not do it a second
    // time.
    EXPECT_EQ(1, controller->removals);
    EXPECT_FALSE(controller->finishedWhenRemoved) << "the controller saw the derived machine, not its base part";
}

}  // namespace
}  // namespace VNHWMonitorStateMachine_test
