// The board scan and the boards of the last scan, as the hardware layer
// describes them.

#include <algorithm>

#include "VNFGLibGrabber.h"
#include "VNFGLibInit.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "records/GrabberTable.h"

// Scans for boards and answers questions about them by index. A scan empties the shared
// DEVICES_INFO table, initialises the library, then has the hardware layer refill the table and
// optionally copies the ids to the caller. VN_DeviceScan wraps the same scan and returns its count
// through a pointer. The description and display name queries go straight to the hardware layer
// and do not read the table.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The logger is a function-local static, so it is created on the first call and shared by later
// scans.
VNPocoLogger* ScanLogger() {
    static VNPocoLogger* s_logger = InitLogger("VNFGLib", "VNFG_Scan", Poco::Message::PRIO_TRACE);
    return s_logger;
}

VNPocoLogger* InitializationLogger() {
    static VNPocoLogger* s_logger = InitLogger("VNFGLib", "!s_initializedInternal", VNLOG_LEVEL_INHERIT);
    return s_logger;
}

// The initialisation a scan runs first; false when it failed.
bool InitializeForScan() {
    VNLoggerScopeHandler<char> scope(InitializationLogger(), "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     VNLOG_LEVEL_INHERIT, "VNFGLib InitializationInternal");
    const FGSTATUS status = VNFGLib_InitializeInternal(nullptr, nullptr);
    if (status == FGSTATUS_OK) return true;
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(InitializationLogger(), __FUNCTION__,
                                            "[%d]: Cannot initialize VNFGLib, status: 0x%X", __LINE__,
                                            static_cast<unsigned>(status));
    return false;
}

}  // namespace

int VNFG_Scan(unsigned* pids, int count) {
    VNFG_LIBRARY_CALL(0);
    VNLoggerScopeHandler<char> scope(ScanLogger(), "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, VNLOG_LEVEL_INHERIT,
                                     nullptr);
    // The table is emptied before initialisation, so a failed start leaves no ids of an earlier
    // scan behind.
    std::fill(std::begin(DEVICES_INFO), std::end(DEVICES_INFO), INVALID_DEVICE_ID);
    if (!InitializeForScan()) return 0;
    const int found = static_cast<int>(VNHW_Scan(DEVICES_INFO, VN_MAX_GRABBERS, nullptr, 0));
    if (pids != nullptr) {
        // The copy is bounded by the boards found, the caller's room and the table size: with 3
        // found and a count of 2, two ids are copied and 3 is still returned. A count of 0 or less
        // copies nothing.
        const int copied = std::min({found, count, static_cast<int>(VN_MAX_GRABBERS)});
        for (int i = 0; i < copied; ++i) {
            pids[i] = DEVICES_INFO[i];
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(ScanLogger(), __FUNCTION__, "[%d]: pids_info[%d] = %u(0x%x)",
                                                    __LINE__, i, pids[i], pids[i]);
        }
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning HWDevices, Devices count: %d", found);
    return found;
}

// A failed initialisation reaches this call as a count of 0 with FGSTATUS_OK, the same answer as
// when no board is found.
FGSTATUS VN_DeviceScan(unsigned* count) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (count == nullptr) return FGSTATUS_INVALID_VALUE;
    if (VNFGLib_InitInternalParameters::s_InitExceptionHandler == 0)
        VNLOG(Poco::Message::PRIO_INFORMATION, "InitExceptionHandler() NOT used");
    *count = static_cast<unsigned>(VNFG_Scan(nullptr, 0));
    return FGSTATUS_OK;
}

FGSTATUS VN_DeviceInfo(int index, VN_DEVICE_INFO* info) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    const VNHWSTATUS status = VNHW_DeviceInfo(index, info);
    if (status == HW_OK) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success FGSTATUS_OK (0x%X), device  %d",
              static_cast<unsigned>(FGSTATUS_OK), index);
        return FGSTATUS_OK;
    }
    // Only a rejected parameter is told apart here; other hardware failures end as
    // FGSTATUS_UNKNOWN_ERROR below.
    if (status == HW_WRONG_PARAMETER) {
        VNLOG(Poco::Message::PRIO_ERROR, "device # %d", index);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "device ?");
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
    return FGSTATUS_UNKNOWN_ERROR;
}

const char* VN_DeviceDisplayName(int index) { return VNHW_DeviceDisplayName(static_cast<uint32_t>(index)); }
