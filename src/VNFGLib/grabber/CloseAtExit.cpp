#include "grabber/CloseAtExit.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "grabber/GrabberTeardown.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The process that armed the close: a child forked from it that exits leaves
// its parent's boards alone.
std::atomic<pid_t> s_armedBy{0};

void CloseGrabbersAtExit() {
    if (s_armedBy.load() != getpid()) return;
    // A call still inside after the wait uses what a close would destroy:
    // the boards are then left to the system, which closes them with the
    // process.
    if (!EndLibraryCallsAtExit()) {
        VNLOG(Poco::Message::PRIO_WARNING, "Grabbers left open are not closed at exit: calls are still inside");
        return;
    }
    for (uint32_t index = VN_MAX_GRABBERS; index-- > 0;) {
        if (!FG_HANDLE_PTRS[index]) continue;
        VNLOG(Poco::Message::PRIO_WARNING, "Grabber %u is still open at exit: closing it", index);
        try {
            TearDownGrabber(index, FG_HANDLE_PTRS[index]->hwHandle);
        } catch (...) {
            FG_HANDLE_PTRS[index].release();  // its teardown failed half-way: left to the system
        }
    }
}

}  // namespace

void ArmCloseAtExit() {
    static std::once_flag s_armed;
    std::call_once(s_armed, [] {
        s_armedBy = getpid();
        if (std::atexit(CloseGrabbersAtExit) != 0)
            VNLOG(Poco::Message::PRIO_WARNING, "Grabbers left open will not be closed at exit");
    });
}
