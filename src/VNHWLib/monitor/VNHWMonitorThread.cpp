/*
 * Runs one background loop that ticks the registered state machines in list order until none is
 * left unfinished or a stop is asked for. Registration finds or builds the shared thread object
 * and adds the machine, which starts the loop if needed. The list lock covers both the passes and
 * changes to the list, so the decision to end the loop cannot miss a machine being added. A loop
 * that ended by itself is joined and replaced at the next addition.
 */
#include "VNHWMonitorThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <list>
#include <mutex>
#include <thread>

#include "VNFlexMutex.h"
#include "VNHWMonitorStateMachine_Abstract.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "VNThreadScheduling.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kDefaultLoopPeriodMs = 50;

uint32_t MonitorSetting(const char* name, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, defaultValue, true,
                              description);
    return value;
}

// Sleeps `milliseconds`, resuming with the remaining time after a signal.
void Pause(uint32_t milliseconds) {
    // Splits the time into whole seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns,
    // since tv_nsec must stay below one second.
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// The one monitor thread object of the process, alive while a machine holds it.
std::weak_ptr<VNHWMonitorThread> g_monitorThread;

}  // namespace

// State shared between the loop thread and the callers. The thread works on a raw pointer to it,
// so the thread must be joined before this object goes.
class VNHWMonitorThreadPimpl {
public:
    VNHWMonitorThreadPimpl()
        : listLock(static_cast<VN_FlexMutex::Impl>(
                       MonitorSetting("Serialize.VNHWMonitorThread.StateMachinesMutex", VN_FlexMutex::Fast,
                                      "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform")),
                   nullptr) {}

    void Run();
    // One pass over the list under the lock; true while a machine is left
    // unfinished. Clears `looping` under the lock when none is.
    bool TickAll();

    std::thread thread;
    std::atomic<bool> run{false};
    // Set while the loop runs; cleared under the list lock when the loop
    // decides to end, so that an addition under the lock sees it.
    std::atomic<bool> looping{false};
    std::list<VNHWMonitorStateMachine_Abstract*> machines;
    VN_FlexMutex listLock;
};

bool VNHWMonitorThreadPimpl::TickAll() {
    // Held through the whole pass, so a machine cannot be removed, and then destroyed, while its
    // ReadInput runs.
    std::lock_guard<VN_FlexMutex> lock(listLock);
    bool unfinished = false;
    for (VNHWMonitorStateMachine_Abstract* machine : machines) {
        // Finished machines are ticked too, as long as the loop runs. An empty list leaves
        // `unfinished` false and so ends the loop.
        machine->ReadInput(VNHWMonitorClock::now());
        if (!machine->HasFinished()) unfinished = true;
    }
    if (!unfinished) {
        VNLOG(Poco::Message::PRIO_DEBUG, "No more unfinished machines, this thread will now exit");
        looping = false;
    }
    return unfinished;
}

void VNHWMonitorThreadPimpl::Run() {
    VNSetThreadSchedulingFromSettings("Run", VNLOG_FILE_LOGGER, __LINE__);
    const unsigned int threadId = static_cast<unsigned int>(syscall(SYS_gettid));
    const uint32_t period = MonitorSetting("VNHWMonitorThread.LoopPeriod", kDefaultLoopPeriodMs,
                                           "Pause between two passes of the monitor loop, in milliseconds");
    VNLOG_SCOPE_MSG(scope, "%s: m_vnhwHandle: 0x%X, Period: %u ms, threadID: %u (0x%X)", "{PCI -1:-1:-1} ", 0u, period,
                    threadId, threadId);
    // A stop may arrive before the first pass; no machine is ticked then.
    if (!run) {
        looping = false;
        return;
    }
    // The first pass comes before any pause; a period of 0 makes passes follow each other
    // directly.
    while (TickAll()) {
        if (period > 0) Pause(period);
        if (!run) {
            looping = false;
            return;
        }
    }
}

VNHWMonitorThread::VNHWMonitorThread() : m_pimpl(new VNHWMonitorThreadPimpl) {}

VNHWMonitorThread::~VNHWMonitorThread() { Stop(); }

VNHWSTATUS VNHWMonitorThread::Start() {
    m_pimpl->run = true;
    if (m_pimpl->thread.joinable()) {
        if (m_pimpl->looping) return HW_OK;
        // The loop ended by itself; a machine added since must still be fed.
        m_pimpl->thread.join();
    }
    // Set before the thread exists. Otherwise another addition could see false and join, while
    // holding the list lock, a thread that waits for that lock in TickAll.
    m_pimpl->looping = true;
    m_pimpl->thread = std::thread(&VNHWMonitorThreadPimpl::Run, m_pimpl.get());
    return HW_OK;
}

VNHWSTATUS VNHWMonitorThread::Stop() {
    // `run` stays true when the loop ends by itself, so the finished thread is still joined here;
    // destroying a joinable std::thread would terminate the process.
    if (!m_pimpl->run) return HW_OK;
    m_pimpl->run = false;
    if (m_pimpl->thread.joinable()) m_pimpl->thread.join();
    return HW_OK;
}

void VNHWMonitorThread::AddStateMachine(VNHWMonitorStateMachine_Abstract* machine) {
    std::lock_guard<VN_FlexMutex> lock(m_pimpl->listLock);
    m_pimpl->machines.push_back(machine);
    if (m_pimpl->machines.size() == 1) {
        VNLOG(Poco::Message::PRIO_DEBUG, "First state machine added. Starting thread");
        Start();
    } else if (!m_pimpl->looping) {
        Start();
    }
}

// Only unlinks the machine. The loop notices an empty list at its next pass and ends there;
// joining it here, with the lock held, could deadlock.
void VNHWMonitorThread::RemoveStateMachine(VNHWMonitorStateMachine_Abstract* machine) {
    VNLOG_SCOPE(scope);
    std::lock_guard<VN_FlexMutex> lock(m_pimpl->listLock);
    m_pimpl->machines.remove(machine);
    if (m_pimpl->machines.empty()) VNLOG(Poco::Message::PRIO_INFORMATION, "Last state machine removed");
}

void RegisterStateMachineInMonitorThread(VNHWMonitorStateMachine_Abstract& machine) {
    std::shared_ptr<VNHWMonitorThread> thread = g_monitorThread.lock();
    if (!thread) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Starting hardware monititoring thread");
        thread = std::make_shared<VNHWMonitorThread>();
        g_monitorThread = thread;
    }
    // The local shared pointer keeps the thread object alive until the machine holds its own,
    // because the global one is weak. Ticking may begin before RegisterController is called.
    thread->AddStateMachine(&machine);
    machine.RegisterController(thread);
}
