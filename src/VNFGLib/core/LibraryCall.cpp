#include "core/LibraryCall.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Trivially destructible, so that a call made at any moment of the exit
// still finds them.
std::atomic<int> s_inside{0};  // threads inside a call
std::atomic<bool> s_exiting{false};

// The calling thread's depth of calls; the thread that runs the exit's close
// passes every gate.
thread_local int t_depth __attribute__((tls_model("initial-exec"))) = 0;
thread_local bool t_exitThread __attribute__((tls_model("initial-exec"))) = false;

// How long the exit waits for the calls inside to return: far longer than a
// call takes but a scan of every link or a firmware write.
constexpr std::chrono::seconds kCallsReturnWait{10};
constexpr std::chrono::milliseconds kCallsReturnPoll{1};

}  // namespace

// Counted in before the exit is looked at: the exit sets its flag before it
// counts the calls inside, so that either the call sees the flag or the exit
// sees the call.
LibraryCall::LibraryCall() : m_admitted(true) {
    if (t_depth++ > 0 || t_exitThread) return;
    s_inside.fetch_add(1);
    m_counted = true;
    if (!s_exiting.load()) return;
    s_inside.fetch_sub(1);
    m_counted = false;
    m_admitted = false;
}

LibraryCall::~LibraryCall() {
    --t_depth;
    if (m_counted) s_inside.fetch_sub(1);
}

bool EndLibraryCallsAtExit() {
    t_exitThread = true;
    s_exiting.store(true);
    // An exit called from inside a call (a callback's) waits for the others.
    const int own = t_depth > 0 ? 1 : 0;
    // A call that is being refused counts itself in for a moment: the last
    // count taken in the wait decides, not a later one.
    const auto deadline = std::chrono::steady_clock::now() + kCallsReturnWait;
    int inside = 0;
    while ((inside = s_inside.load() - own) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kCallsReturnPoll);
    if (inside <= 0) return true;
    VNLOG(Poco::Message::PRIO_WARNING, "%d grabber-library call(s) still in flight as the process exits", inside);
    return false;
}
