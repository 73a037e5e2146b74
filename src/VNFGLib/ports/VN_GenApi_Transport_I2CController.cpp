/*
 * Turns register accesses from a node map into I2C transfers on one grabber's board. Each access
 * splits its address into controller, device and register, makes a single hardware-layer call and
 * throws if the status is not HW_OK; nothing is cached between accesses.
 */
#include "ports/VN_GenApi_Transport_I2CController.h"

#include "VNHWBusCalls.h"
#include "core/FGLibLogger.h"
#include "ports/TransportErrors.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("GenApi_Transport");

// Entry and exit records of construction and destruction, at debug level.
#define VN_DEBUG_SCOPE(var)                                                                       \
    VNLoggerScopeHandler<char> var(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                   Poco::Message::PRIO_DEBUG, nullptr)

VN_GenApi_Transport_I2CController::VN_GenApi_Transport_I2CController(
    unsigned int handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* /*capabilities*/)
    : m_handleInfo(&FG_HANDLES[GrabberIndexOfHandle(handle)]), m_handle(handle) {
    VN_DEBUG_SCOPE(scope);
}

VN_GenApi_Transport_I2CController::~VN_GenApi_Transport_I2CController() { VN_DEBUG_SCOPE(scope); }

void VN_GenApi_Transport_I2CController::Read(void* buffer, int64_t address, int64_t length) {
    // For example, address 0x015403 selects controller 1, device 0x54 and register 0x03.
    const VNHWSTATUS status =
        VNHW_I2CRead(m_handleInfo->hwHandle, ControllerOf(address), DeviceOf(address), RegisterOf(address),
                     static_cast<uint8_t*>(buffer), static_cast<uint16_t>(length));
    if (status != HW_OK) GenApi_Transport_ErrorMsg(false, address, status);
}

void VN_GenApi_Transport_I2CController::Write(const void* buffer, int64_t address, int64_t length) {
    const VNHWSTATUS status =
        VNHW_I2CWrite(m_handleInfo->hwHandle, ControllerOf(address), DeviceOf(address), RegisterOf(address),
                      static_cast<const uint8_t*>(buffer), static_cast<uint16_t>(length));
    // The true flag marks the failure as a write; Read passes false.
    if (status != HW_OK) GenApi_Transport_ErrorMsg(true, address, status);
}

#undef VN_DEBUG_SCOPE
