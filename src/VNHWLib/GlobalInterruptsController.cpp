/*
 * Controls a board's bridge interrupts on two levels: the enable mask in the bridge's registers
 * and the registration of a handler with the driver. Init prepares both according to whether the
 * board is shared and whether this process is the service; only the service on a shared board
 * registers the handler from within Init. The handler receives the board's record, whose
 * servedInterruptMask is set here. A count of enabled boards, kept across all controllers under
 * one lock, runs the asynchronous logger thread from the first board enabled to the last one
 * disabled.
 */
#include "GlobalInterruptsController.h"

#include <mutex>

#include "DEVICE_INFO_DATA.h"
#include "DriverRequest.h"
#include "SystemController.h"
#include "VNAsyncLogger.h"
#include "VNHWFrame.h"
#include "VNHWInterruptPath.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "WD_Library.h"
#include "pcie_bridge_interrupts.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kBlockBase = 0;

// Serialises interrupt enabling and disabling of all boards, and counts the
// boards whose interrupts this process has enabled.
std::mutex g_enableLock;
int g_enabledBoards = 0;

}  // namespace

GlobalInterruptsController::GlobalInterruptsController(VNHW_HANDLE_STRUCT& record, bool newLayoutCapable,
                                                       const Json::Value& section)
    : AbstractHWController(record, section), m_newLayoutCapable(newLayoutCapable) {}

GlobalInterruptsController::~GlobalInterruptsController() = default;

bool GlobalInterruptsController::Shared() const { return m_record.InterruptSharing != 0; }

VNHWSTATUS GlobalInterruptsController::Init() {
    if (!m_placementValid) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", HW_UNKNOWN_ERROR);
        m_status = HW_UNKNOWN_ERROR;
        return m_status;
    }
    // The mask starts at 0 and is raised only in the branches below that serve interrupts, so a
    // process other than the service keeps 0 on a shared board.
    __atomic_store_n(&m_record.servedInterruptMask, 0u, __ATOMIC_SEQ_CST);
    // Without the capability the word stays 0, so NewLayout() is false and the old register
    // routines are used.
    if (m_newLayoutCapable) ReadRegisters(kBar, kLayoutWordOffset, &m_layoutWord, 1);
    const bool service = g_VNHWLib_InitParameters.ServiceProcess != 0;
    // A board that is not shared starts with its sources masked and no handler registered;
    // DeviceEnable and EnableAllInterrupts are separate later steps.
    if (!Shared()) {
        if (!service) __atomic_store_n(&m_record.servedInterruptMask, kNotSharedServedMask, __ATOMIC_SEQ_CST);
        DisableAllInterrupts();
    } else if (service) {
        // The register is written directly because EnableAllInterrupts returns at once on a shared
        // board.
        if (NewLayout()) WriteRegister32(kBar, PCIE_BRIDGE_IRQ_ENABLE, kServiceSharedEnableMask);
        // The mask is published before DeviceEnable registers the handler, so it is already in
        // place when the first interrupt arrives.
        __atomic_store_n(&m_record.servedInterruptMask, 0xFFFFFFFFu, __ATOMIC_SEQ_CST);
        DeviceEnable();
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "RD_CRA_ENABLE: 0x%x", ReadAllInterruptsEnableStatus());
    m_status = HW_OK;
    return m_status;
}

VNHWSTATUS GlobalInterruptsController::Uninit() {
    // On a shared board the interrupts belong to the service, so another process must leave them
    // alone.
    if (Shared() && g_VNHWLib_InitParameters.ServiceProcess == 0) return HW_OK;
    __atomic_store_n(&m_record.servedInterruptMask, 0u, __ATOMIC_SEQ_CST);
    DisableAllInterrupts();
    return HW_OK;
}

// Does nothing when the driver already reports interrupts enabled, so a repeated call does not
// count the board twice. Failure is not returned to the caller; it shows as a warning and the
// cleared DMA facility.
void GlobalInterruptsController::DeviceEnable() {
    if (m_record.boardEntry == nullptr || m_record.boardEntry->driverTable == nullptr) return;
    WD_Library& driver = *m_record.boardEntry->driverTable;
    std::lock_guard<std::mutex> guard(g_enableLock);
    if (driver.WDC_IntIsEnabled(m_record.driverDevice) != 0) return;
    const bool firstBoard = g_enabledBoards == 0;
    // The logger thread must run before the handler is registered, as an interrupt can come
    // straight away. If the first board then fails to enable, the thread is stopped again below.
    if (firstBoard) StartAsyncLoggerThread(WD_INTERRUPT_SIGNAL, WD_LOGGER_FLAG_SIGNAL);
    const uint32_t options = g_VNHWLib_InitParameters.InterruptRestart != 0 ? kRestartOption : 0;
    const uint32_t result =
        driver.WDC_IntEnable(m_record.driverDevice, nullptr, 0, options, VNHW_InterruptHandler, &m_record, 0);
    if (result == 0) {
        ++g_enabledBoards;
        return;
    }
    VNLOG(Poco::Message::PRIO_WARNING,
          "WDC_IntEnable() return error code 0x%X, DMA facility will be disabled, hardware handle 0x%p", result,
          m_record.driverDevice);
    if (m_record.systemController) m_record.systemController->ClearEnabledFacility(SYSTEM_FACILITY_DMA);
    if (firstBoard) StopAsyncLoggerThread();
}

void GlobalInterruptsController::DeviceDisable() {
    if (m_record.boardEntry == nullptr || m_record.boardEntry->driverTable == nullptr) return;
    WD_Library& driver = *m_record.boardEntry->driverTable;
    std::lock_guard<std::mutex> guard(g_enableLock);
    if (driver.WDC_IntIsEnabled(m_record.driverDevice) == 0) return;
    if (driver.WDC_IntDisable(m_record.driverDevice) != 0)
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to disable interrupt from hw device driver for device=%X",
              m_record.handle);
    // The board is counted out even if the driver reported a failure. With two boards enabled, the
    // first call goes from 2 to 1 and keeps the logger thread; the second reaches 0 and stops it.
    if (g_enabledBoards > 0 && --g_enabledBoards == 0) StopAsyncLoggerThread();
}

// The record must already have its boardEntry and driverTable, because they are used here without
// a check.
uint32_t GlobalInterruptsController::ReadInterrupts() const {
    WD_Library& driver = *m_record.boardEntry->driverTable;
    return NewLayout() ? read_interrupts_new(driver, m_record.driverDevice, kBlockBase)
                       : read_interrupts(driver, m_record.driverDevice, kBlockBase);
}

// A result of 0 means either that no source is enabled or that the board has no driver table yet.
uint32_t GlobalInterruptsController::ReadAllInterruptsEnableStatus() const {
    if (m_record.boardEntry == nullptr || m_record.boardEntry->driverTable == nullptr) return 0;
    return VNHW_RegisterRead32(*m_record.boardEntry->driverTable, m_record.driverDevice, kBar, PCIE_BRIDGE_IRQ_ENABLE);
}

void GlobalInterruptsController::DisableAllInterrupts() const {
    if (Shared() || m_record.boardEntry == nullptr) return;
    disable_cra_all_interrupts(*m_record.boardEntry->driverTable, m_record.driverDevice, kBlockBase);
}

void GlobalInterruptsController::EnableAllInterrupts() const {
    if (Shared() || m_record.boardEntry == nullptr) return;
    enable_cra_interrupts_mask(*m_record.boardEntry->driverTable, m_record.driverDevice, kBlockBase,
                               NewLayout() ? kNewLayoutEnableAll : kOldLayoutEnableAll);
}

// Does nothing on the new layout. Unlike masking and unmasking, it also acts on shared boards.
void GlobalInterruptsController::ResetAllInterrupts() const {
    if (NewLayout() || m_record.boardEntry == nullptr) return;
    reset_interrupts(*m_record.boardEntry->driverTable, m_record.driverDevice, kBlockBase);
}
