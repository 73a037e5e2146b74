// Closing a grabber.

#include "VNFGLibGrabber.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "grabber/GrabberTeardown.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

// Closes an open grabber by decoding its handle and passing the table index and hardware handle to
// the shared teardown.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS VNFG_Close(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "Handle: 0x%x", handle);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // The hardware handle is taken from the record before the teardown begins. Once the handle has
    // been decoded, the close reports success.
    TearDownGrabber(GrabberIndexOfHandle(handle), record->hwHandle);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_DEBUG, "Returning success FGSTATUS_OK (0x%X)",
                     static_cast<unsigned>(FGSTATUS_OK));
    return FGSTATUS_OK;
}
