// The process-wide monitor thread: one thread ticks every registered
// machine, ends by itself when all have finished, and is built again once
// the last machine holding it is gone.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "VNHWMonitorStateMachine_Abstract.h"
#include "VNHWMonitorThread.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"

namespace VNHWMonitorThread_test {
namespace {

// An upper bound only: waits return as soon as their condition holds, so just a failing test takes
// this long.
constexpr unsigned int kGenerousWaitMs = 60000;

// Fulfils its promises when the thread that owns it ends.
struct ThreadExitNotice {
    std::vector<std::shared_ptr<std::promise<void>>> promises;
    ~ThreadExitNotice() {
        // Thread-local objects are destroyed as their thread exits, so a fulfilled promise shows
        // that the thread has left its loop.
        for (auto& promise : promises) promise->set_value();
    }
};
// Each thread gets its own list, so a promise added during a tick belongs to the ticking thread.
thread_local ThreadExitNotice t_exitNotice;

// Finishes after `ticksToFinish` ticks; remembers the ticking thread.
class TickingPimpl : public VNHWMonitorStateMachinePimpl_Base {
public:
    TickingPimpl(VNHW_HANDLE_STRUCT& record, int finishAfter)
        : VNHWMonitorStateMachinePimpl_Base(record), ticksToFinish(finishAfter) {
        SetNextState(VNHWMonitorState(&TickingPimpl::Counting));
    }
    void Counting() {
        // Adds the promise on the first tick only. A second entry would call set_value twice on
        // it, which throws. The list shares ownership, so the promise survives if the machine goes
        // before the thread.
        if (!watchingThread) t_exitNotice.promises.push_back(threadEnded);
        watchingThread = true;
        tickThread = std::this_thread::get_id();
        // With ticksToFinish 3, the first two ticks only count and the third finishes.
        if (++ticks == ticksToFinish) Finish();
    }

    int ticksToFinish;
    int ticks = 0;
    bool watchingThread = false;
    std::thread::id tickThread;
    std::shared_ptr<std::promise<void>> threadEnded = std::make_shared<std::promise<void>>();
};

class TickingMachine : public VNHWMonitorStateMachine_Abstract {
public:
    TickingMachine(VNHW_HANDLE_STRUCT& device, int ticksToFinish) : VNHWMonitorStateMachine_Abstract(device) {
        auto pimpl = std::unique_ptr<TickingPimpl>(new TickingPimpl(device, ticksToFinish));
        impl = pimpl.get();
        // The shared future is taken while `impl` is at hand; it can be waited on repeatedly and
        // needs no access to the implementation later.
        threadEnded = impl->threadEnded->get_future().share();
        SetImplementation(std::move(pimpl));
    }
    std::shared_ptr<VNHWMonitorStateMachineController> Controller() const { return Implementation().controller; }
    // Waits for the exit notice of the thread that ran the first tick; false means that it did not
    // end within the time limit.
    bool ThreadEnded() const {
        return threadEnded.wait_for(std::chrono::milliseconds(kGenerousWaitMs)) == std::future_status::ready;
    }

    TickingPimpl* impl;
    std::shared_future<void> threadEnded;
};

void SetLoopPeriod(uint32_t milliseconds) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWMonitorThread.LoopPeriod",
                              milliseconds, "");
}

class MonitorThreadTest : public ::testing::Test {
protected:
    // Every test starts from a period of 1 ms, so the zero set by one of them does not carry over
    // to the next.
    void SetUp() override { SetLoopPeriod(1); }
    VNHWTestBoard board{2};
};

TEST_F(MonitorThreadTest, OneThreadTicksTwoMachinesUntilBothFinishThenEnds) {
    // The different lengths matter: the first machine is done after 3 passes while the loop goes
    // on to 6.
    TickingMachine first(board.Record(), 3);
    TickingMachine second(board.Record(), 6);
    RegisterStateMachineInMonitorThread(first);
    RegisterStateMachineInMonitorThread(second);

    // The counters are plain integers written by the monitor thread, so the test waits for the
    // finish before it reads them.
    ASSERT_TRUE(first.Wait(kGenerousWaitMs));
    ASSERT_TRUE(second.Wait(kGenerousWaitMs));
    // Still 3 after the second machine's later passes: a finished machine gets no further ticks.
    EXPECT_EQ(first.impl->ticks, 3);
    EXPECT_EQ(second.impl->ticks, 6);
    EXPECT_EQ(first.impl->tickThread, second.impl->tickThread);
    EXPECT_NE(first.impl->tickThread, std::this_thread::get_id());
    EXPECT_EQ(first.Controller(), second.Controller());
    // Both machines are still registered; the loop ends by itself.
    EXPECT_TRUE(second.ThreadEnded());
}

TEST_F(MonitorThreadTest, LastMachineGoneDestroysTheThreadObjectAndTheNextStartBuildsANewOne) {
    // Observes the thread object without keeping it alive.
    std::weak_ptr<VNHWMonitorStateMachineController> firstThread;
    {
        // A million ticks at 1 ms would take over 16 minutes, so it is the destructor that has to
        // end the loop here.
        TickingMachine machine(board.Record(), 1000000);  // never finishes here
        RegisterStateMachineInMonitorThread(machine);
        // The temporary shared pointer goes away with this statement, which leaves no strong
        // reference in the test.
        firstThread = machine.Controller();
        ASSERT_FALSE(firstThread.expired());
    }
    EXPECT_TRUE(firstThread.expired()) << "destroying the last machine stops and destroys the thread object";

    TickingMachine again(board.Record(), 2);
    RegisterStateMachineInMonitorThread(again);
    EXPECT_TRUE(again.Wait(kGenerousWaitMs));
    EXPECT_EQ(again.impl->ticks, 2);
}

TEST_F(MonitorThreadTest, MachineAddedAfterTheLoopEndedIsStillFed) {
    TickingMachine early(board.Record(), 1);
    RegisterStateMachineInMonitorThread(early);
    ASSERT_TRUE(early.Wait(kGenerousWaitMs));
    // Waiting for the thread itself, not just the machine, makes sure that `late` is not picked up
    // by a last pass of the old loop.
    ASSERT_TRUE(early.ThreadEnded());

    TickingMachine late(board.Record(), 2);
    RegisterStateMachineInMonitorThread(late);
    // `early` still holds the thread object, so the same one is used again and has to start a new
    // loop.
    EXPECT_EQ(late.Controller(), early.Controller());
    EXPECT_TRUE(late.Wait(kGenerousWaitMs));
    EXPECT_EQ(late.impl->ticks, 2);
}

TEST_F(MonitorThreadTest, PeriodZeroRunsPassesWithoutPause) {
    // Set before the machine is registered. Even at the fixture's 1 ms, 100000 passes would need
    // at least 100 seconds, more than the 60-second wait allows.
    SetLoopPeriod(0);
    // At the default period this would take over an hour.
    TickingMachine busy(board.Record(), 100000);
    RegisterStateMachineInMonitorThread(busy);
    EXPECT_TRUE(busy.Wait(kGenerousWaitMs));
    EXPECT_EQ(busy.impl->ticks, 100000);
}

TEST_F(MonitorThreadTest, RemovedMachineIsNoLongerTicked) {
    // A separate thread object, driven directly instead of through the process-wide registration.
    auto thread = std::make_shared<VNHWMonitorThread>();
    TickingMachine kept(board.Record(), 3);
    TickingMachine removed(board.Record(), 1000000);
    thread->AddStateMachine(&removed);
    thread->RemoveStateMachine(&removed);
    // No pass is running once the removal has returned.
    const int ticksAtRemoval = removed.impl->ticks;
    thread->AddStateMachine(&kept);
    // Gives `kept` its controller, so that its destructor takes it off the thread's list.
    // `removed` gets none, as it is already off the list.
    kept.RegisterController(thread);
    // The 3 ticks of `kept` prove that passes went on after the removal, so an unchanged count for
    // `removed` means something.
    ASSERT_TRUE(kept.Wait(kGenerousWaitMs));
    EXPECT_EQ(removed.impl->ticks, ticksAtRemoval);
}

}  // namespace
}  // namespace VNHWMonitorThread_test
