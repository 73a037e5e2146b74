#include "ProducerExit.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "EventModule.h"
#include "GrabberDiscoveries.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Trivially destructible, so that a call made at any moment of the exit
// still finds them.
std::atomic<int> s_inside{0};
std::atomic<bool> s_exiting{false};
std::atomic<pid_t> s_armedBy{0};

// How long the exit waits for the calls in flight, whose waits it ended, to
// return: far longer than any call takes once its waits are over.
constexpr std::chrono::seconds kCallsReturnWait{10};
constexpr std::chrono::milliseconds kCallsReturnPoll{1};

void EndCallsAtExit() {
    if (s_armedBy.load() != getpid() || s_exiting.exchange(true)) return;
    StopGrabberDiscoveries();
    ReleaseAllEvents();
    const auto deadline = std::chrono::steady_clock::now() + kCallsReturnWait;
    while (s_inside.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kCallsReturnPoll);
    const int inside = s_inside.load();
    if (inside != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "%d producer call(s) still in flight as the process exits", inside);
}

void Register() {
    s_armedBy = getpid();
    if (std::atexit(EndCallsAtExit) != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Producer calls in flight will not be ended at exit");
}

}  // namespace

// Counted in before the exit is looked at: the exit sets its flag before it
// counts the calls inside, so that either the call sees the flag or the exit
// sees the call.
ProducerCall::ProducerCall() {
    s_inside.fetch_add(1);
    m_admitted = !s_exiting.load();
    if (!m_admitted) s_inside.fetch_sub(1);
}

ProducerCall::~ProducerCall() {
    if (m_admitted) s_inside.fetch_sub(1);
}

void ArmProducerExit(ExitArming when) {
    static std::once_flag s_atInit;
    static std::once_flag s_afterOpen;
    std::call_once(when == ExitArming::AtInit ? s_atInit : s_afterOpen, Register);
}
