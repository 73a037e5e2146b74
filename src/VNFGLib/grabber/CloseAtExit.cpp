#include "grabber/CloseAtExit.h"

#include <cstdlib>
#include <mutex>

#include "core/FGLibLogger.h"
#include "grabber/GrabberTeardown.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

void CloseGrabbersAtExit() {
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
        if (std::atexit(CloseGrabbersAtExit) != 0)
            VNLOG(Poco::Message::PRIO_WARNING, "Grabbers left open will not be closed at exit");
    });
}
