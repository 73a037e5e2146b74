#include "records/GrabberTable.h"

#include "device/VNFG_Device.h"

uint32_t DEVICES_INFO[VN_MAX_GRABBERS] = {INVALID_DEVICE_ID, INVALID_DEVICE_ID, INVALID_DEVICE_ID, INVALID_DEVICE_ID,
                                          INVALID_DEVICE_ID, INVALID_DEVICE_ID, INVALID_DEVICE_ID, INVALID_DEVICE_ID};

// Array elements are destroyed from the last to the first.
std::unique_ptr<FG_HANDLE_INFO> FG_HANDLE_PTRS[VN_MAX_GRABBERS];

const FG_HANDLES_WRAPPER FG_HANDLES;

FG_HANDLE_INFO& InvalidGrabberRecord() {
    // Never destroyed: threads still in the library use it while the process exits.
    static FG_HANDLE_INFO& s_invalid = *new FG_HANDLE_INFO;
    return s_invalid;
}

namespace {

// At exit the remaining records go first, the highest index first, and the
// invalid record last: it is built at load before this guard, so it is
// destroyed after it.
struct GrabberTableTeardown {
    ~GrabberTableTeardown() {
        for (unsigned index = VN_MAX_GRABBERS; index-- > 0;) FG_HANDLE_PTRS[index].reset();
    }
};

FG_HANDLE_INFO& s_invalidAtLoad = InvalidGrabberRecord();
GrabberTableTeardown s_teardown;

}  // namespace

FG_HANDLE_INFO& FG_HANDLES_WRAPPER::operator[](unsigned long index) const {
    if (index < VN_MAX_GRABBERS && FG_HANDLE_PTRS[index]) return *FG_HANDLE_PTRS[index];
    return InvalidGrabberRecord();
}
