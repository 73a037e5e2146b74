/*
 * Sets up a board's interrupt block and connects its delivery to this process. The public methods
 * mostly forward to GlobalInterrupsControllerPimpl, which holds the layout word and reaches the
 * registers through the record's driver table; without a driver table its register accesses do
 * nothing or give 0. Init has to come first, since it reads the layout word that ReadInterrupts,
 * EnableAllInterrupts and ResetAllInterrupts choose by. DeviceEnable and DeviceDisable share
 * g_enableLock and g_enabledBoards, which tie the asynchronous logger to the number of connected
 * boards.
 */
#include "GlobalInterruptsController.h"

#include <mutex>

#include "DEVICE_INFO_DATA.h"
#include "DriverRequest.h"
#include "SystemController.h"
#include "VNAsyncLogger.h"
#include "VNFlexMutex.h"
#include "VNHWFrame.h"
#include "VNHWInterruptPath.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "WD_Library.h"
#include "pcie_bridge_interrupts.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

namespace {

// The block lies at the start of BAR 2; its layout word is its first word.
constexpr uint32_t kBlockBase = 0;
constexpr uint64_t kLayoutWordOffset = 0;
constexpr uint32_t kNewLayoutBit = 1u << 0;

// Served-interrupt masks and enable masks.
constexpr uint32_t kExclusiveServedMask = 0x808;  // interrupts 3 and 11
constexpr uint32_t kAllInterrupts = 0xFFFFFFFF;
constexpr uint32_t kServiceSharedEnableMask = 0xFFFFFFF7;  // every source but 3
constexpr uint32_t kOldLayoutEnableAll = 0xFFFF;
constexpr uint32_t kNewLayoutEnableAll = 0xFFFFFFFF;

// Serialises the interrupt enabling and disabling of all boards, and counts
// the boards whose delivery this process has connected. The count, not the
// driver's "any device" query, decides when the asynchronous logger starts
// and stops: each board answers that query through its own driver table, so
// a simulated board would not see a hardware board's registration.
VN_FlexMutex g_enableLock(VN_FlexMutex::Fast, nullptr);
int g_enabledBoards = 0;

}  // namespace

class GlobalInterrupsControllerPimpl {
public:
    GlobalInterrupsControllerPimpl(VNHW_HANDLE_STRUCT& record, bool hasLayoutRegister)
        : m_hasLayoutRegister(hasLayoutRegister), m_record(record) {}

    // The driver table of the record; null while the board has none.
    WD_Library* Driver() const { return m_record.boardEntry != nullptr ? m_record.boardEntry->driverTable : nullptr; }

    bool Sharing() const { return m_record.InterruptSharing != 0; }
    bool Service() const { return m_record.ServiceProcess != 0; }
    bool NewLayout() const { return (m_layoutWord & kNewLayoutBit) != 0; }

    // The store is atomic, so code reading the mask atomically while it changes gets either the
    // old or the new value whole.
    void SetServedMask(uint32_t mask) const { __atomic_store_n(&m_record.servedInterruptMask, mask, __ATOMIC_SEQ_CST); }

    void ReadLayoutWord() {
        // Without the register or a driver the word keeps its value, 0 at first, which NewLayout
        // takes as the old layout.
        if (!m_hasLayoutRegister) return;
        WD_Library* driver = Driver();
        if (driver == nullptr) return;
        m_layoutWord = VNHW_RegisterRead32(*driver, m_record.driverDevice, PCIE_BRIDGE_IRQ_BAR, kLayoutWordOffset);
    }

    // Writes the enable mask; when the driver table asks for it, reads the
    // register back and logs a mismatch.
    void EnableInterrupts(uint32_t mask) const {
        WD_Library* driver = Driver();
        if (driver == nullptr) return;
        enable_cra_interrupts_mask(*driver, m_record.driverDevice, kBlockBase, mask);
        if (!driver->verifyInterruptEnable) return;
        const uint32_t state = ReadEnable();
        if (state != mask)
            VNLOG(Poco::Message::PRIO_ERROR, "************ enable_cra_interrupts_mask failed, state 0x%X", state);
    }

    uint32_t ReadEnable() const {
        WD_Library* driver = Driver();
        if (driver == nullptr) return 0;
        return VNHW_RegisterRead32(*driver, m_record.driverDevice, PCIE_BRIDGE_IRQ_BAR,
                                   uint64_t{kBlockBase} + PCIE_BRIDGE_IRQ_ENABLE);
    }

    void WriteEnableZero() const {
        WD_Library* driver = Driver();
        if (driver != nullptr) disable_cra_all_interrupts(*driver, m_record.driverDevice, kBlockBase);
    }

    void DeviceEnable() const;
    void DeviceDisable() const;

private:
    void EnableFailed(uint32_t result, bool startedLogger) const;

    const bool m_hasLayoutRegister;
    uint32_t m_layoutWord = 0;
    VNHW_HANDLE_STRUCT& m_record;
};

void GlobalInterrupsControllerPimpl::DeviceEnable() const {
    WD_Library* driver = Driver();
    if (driver == nullptr || driver->WDC_IntEnable == nullptr || driver->WDC_IntIsEnabled == nullptr) return;
    // The lock covers the driver query, the logger start and the count together; otherwise two
    // boards could both see a count of 0 and both start the logger.
    std::lock_guard<VN_FlexMutex> guard(g_enableLock);
    // A board already connected stays counted once.
    if (driver->WDC_IntIsEnabled(m_record.driverDevice) != 0) return;
    const bool firstBoard = g_enabledBoards == 0;
    // Started before the delivery is connected, because an interrupt can arrive as soon as
    // WDC_IntEnable takes effect.
    if (firstBoard) StartAsyncLoggerThread(WD_INTERRUPT_SIGNAL, WD_LOGGER_FLAG_SIGNAL);
    const uint32_t options = g_VNHWLib_InitParameters.InterruptRestart != 0 ? WD_INTERRUPT_OPTION_RESTART : 0;
    // The handler is registered with the record's address, so the record must stay in place while
    // the delivery is connected.
    const uint32_t result =
        driver->WDC_IntEnable(m_record.driverDevice, nullptr, 0, options, VNHW_InterruptHandler, &m_record, 0);
    if (result == 0) {
        ++g_enabledBoards;
        return;
    }
    // The count was not raised, so a failed first board also stops the logger it started; if
    // another board is connected already, firstBoard is false and the logger runs on.
    EnableFailed(result, firstBoard);
}

void GlobalInterrupsControllerPimpl::EnableFailed(uint32_t result, bool startedLogger) const {
    VNLOG(Poco::Message::PRIO_WARNING,
          "WDC_IntEnable() return error code 0x%X, DMA facility will be disabled, hardware handle 0x%p", result,
          m_record.driverDevice);
    if (m_record.systemController) m_record.systemController->ClearEnabledFacility(SYSTEM_FACILITY_DMA);
    if (startedLogger) StopAsyncLoggerThread();
}

void GlobalInterrupsControllerPimpl::DeviceDisable() const {
    WD_Library* driver = Driver();
    if (driver == nullptr || driver->WDC_IntDisable == nullptr || driver->WDC_IntIsEnabled == nullptr) return;
    std::lock_guard<VN_FlexMutex> guard(g_enableLock);
    if (driver->WDC_IntIsEnabled(m_record.driverDevice) == 0) return;
    if (driver->WDC_IntDisable(m_record.driverDevice) != 0)
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to disable interrupt from hw device driver for device=%X",
              m_record.handle);
    // With two boards connected, the first call goes from 2 to 1 and the logger stays; the second
    // reaches 0 and stops it. The test for a positive count keeps it from going below 0.
    if (g_enabledBoards > 0 && --g_enabledBoards == 0) StopAsyncLoggerThread();
}

GlobalInterruptsController::GlobalInterruptsController(VNHW_HANDLE_STRUCT& record, bool hasLayoutRegister,
                                                       const Json::Value& section)
    : AbstractHWController(record, section),
      m_pimpl(std::make_unique<GlobalInterrupsControllerPimpl>(record, hasLayoutRegister)) {
    // The block's place is fixed (start of BAR 2); the open passes no section.
    m_placementValid = true;
}

// Defaulted here and not in the header, because unique_ptr needs the complete
// GlobalInterrupsControllerPimpl to delete it.
GlobalInterruptsController::~GlobalInterruptsController() = default;

VNHWSTATUS GlobalInterruptsController::Init() {
    if (!m_placementValid) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", HW_UNKNOWN_ERROR);
        m_status = HW_UNKNOWN_ERROR;
        return m_status;
    }
    GlobalInterrupsControllerPimpl& p = *m_pimpl;
    // Nothing is served until the case is decided below. A shared board outside the service
    // matches neither branch and so stays at 0.
    p.SetServedMask(0);
    p.ReadLayoutWord();
    if (!p.Sharing()) {
        if (!p.Service()) p.SetServedMask(kExclusiveServedMask);
        DisableAllInterrupts();
    } else if (p.Service()) {
        // The layout word read above decides this write; on the old layout the enable mask is left
        // as found. Delivery is connected last, so the handler's first call already finds the full
        // served mask.
        if (p.NewLayout()) p.EnableInterrupts(kServiceSharedEnableMask);
        p.SetServedMask(kAllInterrupts);
        DeviceEnable();
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "RD_CRA_ENABLE: 0x%x", ReadAllInterruptsEnableStatus());
    m_status = HW_OK;
    return m_status;
}

VNHWSTATUS GlobalInterruptsController::Uninit() {
    // Clears the mask and leaves delivery connected; DeviceDisable is what disconnects it. The
    // zero is written directly below, since DisableAllInterrupts would skip a shared board even in
    // the service.
    m_pimpl->SetServedMask(0);
    // Outside the service a shared board's block belongs to the service.
    if (!m_pimpl->Sharing() || m_pimpl->Service()) m_pimpl->WriteEnableZero();
    return HW_OK;
}

void GlobalInterruptsController::DeviceEnable() { m_pimpl->DeviceEnable(); }

void GlobalInterruptsController::DeviceDisable() { m_pimpl->DeviceDisable(); }

uint32_t GlobalInterruptsController::ReadInterrupts() const {
    WD_Library* driver = m_pimpl->Driver();
    // Without a driver the result looks like no pending interrupt.
    if (driver == nullptr) return 0;
    return NewLayout() ? read_interrupts_new(*driver, m_record.driverDevice, kBlockBase)
                       : read_interrupts(*driver, m_record.driverDevice, kBlockBase);
}

uint32_t GlobalInterruptsController::ReadAllInterruptsEnableStatus() const { return m_pimpl->ReadEnable(); }

void GlobalInterruptsController::DisableAllInterrupts() const {
    if (!m_pimpl->Sharing()) m_pimpl->WriteEnableZero();
}

void GlobalInterruptsController::EnableAllInterrupts() const {
    // The old layout gets only the low 16 enable bits, the new one all 32.
    if (!m_pimpl->Sharing()) m_pimpl->EnableInterrupts(NewLayout() ? kNewLayoutEnableAll : kOldLayoutEnableAll);
}

void GlobalInterruptsController::ResetAllInterrupts() const {
    WD_Library* driver = m_pimpl->Driver();
    // On the new layout nothing is written, so callers cannot count on this to acknowledge there.
    if (!NewLayout() && driver != nullptr) reset_interrupts(*driver, m_record.driverDevice, kBlockBase);
}

bool GlobalInterruptsController::NewLayout() const { return m_pimpl->NewLayout(); }
