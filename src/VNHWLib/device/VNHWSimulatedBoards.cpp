/*
 * Lists software boards for the board scan and plugs simulated CoaXPress cables between open ones.
 * The board list lives in the LsPci singleton that the scan reads too, so a board is added,
 * scanned and opened before its handle can be cabled. The cable calls turn each handle into its
 * device object through SimulatedBoardOf and leave the plugging to SimCxpCable.
 */
#include "VNHWSimulatedBoards.h"

#include "Internal/DEVICE_INFO_DATA.h"
#include "Internal/LsPci.h"
#include "Internal/VNHWHandleCheck.h"
#include "VNLogger.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "board/SimBoardKinds.h"
#include "cxp/SimCxpCable.h"
#include "WD_Device_Software.h"
#include "WD_Library.h"

VNLOGGER_BIND_FILE();

namespace {

// The simulated board of an open handle: HW_OK with *board set, the status of
// the failed handle check, or HW_WRONG_PARAMETER for a board the kernel driver
// serves.
VNHWSTATUS SimulatedBoardOf(VNHWHANDLE handle, WD_Device_Software** board) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &record);
    if (status != HW_OK) return status;
    // The type of the driver table is what proves that driverDevice points to a
    // WD_Device_Software. The static_cast below relies on this test; a null driver table fails it
    // as well.
    if (dynamic_cast<WD_Library_SoftwareSimulator*>(record->boardEntry->driverTable) == nullptr ||
        record->driverDevice == nullptr)
        return HW_WRONG_PARAMETER;
    *board = static_cast<WD_Device_Software*>(record->driverDevice);
    return HW_OK;
}

}  // namespace

bool VNHW_IsSimulatedLinkGrabber(uint32_t productId) {
    // The range test keeps out hardware products, whatever SimBoardIsLinkGrabber says of their
    // ids.
    return productId >= VNHW_SOFTWARE_DEVICE_PID_BASE && SimBoardIsLinkGrabber(productId);
}

VNHWSTATUS VNHW_AddSoftwareBoard(uint32_t productId) {
    if (LsPci::Instance().AddSoftwareDevice(productId)) return HW_OK;
    VNLOG(Poco::Message::PRIO_ERROR, "Product id 0x%X is no software board", productId);
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)", HW_WRONG_PARAMETER);
    return HW_WRONG_PARAMETER;
}

void VNHW_RemoveSoftwareBoards() { LsPci::Instance().RemoveSoftwareDevices(); }

VNHWSTATUS VNHW_ConnectSimulatedCable(VNHWHANDLE grabber, uint32_t link, VNHWHANDLE simulator, uint32_t connection) {
    WD_Device_Software* host = nullptr;
    WD_Device_Software* camera = nullptr;
    VNHWSTATUS status = SimulatedBoardOf(grabber, &host);
    // Each step runs only while the status is still HW_OK, so both pointers are set before Plug
    // dereferences them, and the first failure is the one logged and returned.
    if (status == HW_OK) status = SimulatedBoardOf(simulator, &camera);
    if (status == HW_OK && !SimCxpCable::Plug(*host, link, *camera, connection)) status = HW_WRONG_PARAMETER;
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "No cable from link %u of 0x%X to connection %u of 0x%X", link,
              grabber.value(), connection, simulator.value());
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error status (0x%X)", status);
        return status;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Cable from link %u of 0x%X to connection %u of 0x%X", link, grabber.value(),
          connection, simulator.value());
    return HW_OK;
}

VNHWSTATUS VNHW_DisconnectSimulatedCable(VNHWHANDLE grabber, uint32_t link) {
    WD_Device_Software* host = nullptr;
    const VNHWSTATUS status = SimulatedBoardOf(grabber, &host);
    if (status != HW_OK) return status;
    // Unplug reports a link without a cable as false, which becomes HW_WRONG_PARAMETER.
    return SimCxpCable::Unplug(*host, link) ? HW_OK : HW_WRONG_PARAMETER;
}
