/*
 * Keeps the number, enable register and dispatch mode of an interrupt source together with a short
 * ring of its latest status words. DMAController builds on InterruptController: the base
 * constructor runs first, then the derived one replaces the kind, dispatch mode and BAR and
 * derives the register offsets from the placement. Register writes go through the driver table of
 * the board entry in the shared device record, so that entry must be present before an interrupt
 * can be enabled.
 */
#include "DMAController.h"

#include "DEVICE_INFO_DATA.h"
#include "VNHWFrame.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

InterruptController::InterruptController(VNHW_HANDLE_STRUCT& record, const Json::Value& section)
    : AbstractHWController(record, section) {
    m_bar = 0;
    // Filling the whole ring up front makes StatusHistory return nine words from the start;
    // kHistoryFill marks places no status has reached yet.
    for (size_t i = 0; i < kHistoryCapacity; ++i) PushStatus(kHistoryFill);
    const std::vector<uint32_t> history = StatusHistory();
    for (size_t i = 0; i < history.size(); ++i)
        VNLOG(Poco::Message::PRIO_DEBUG, "Register %d initialized with: 0x%08X", static_cast<int>(i), history[i]);
}

InterruptController::~InterruptController() = default;

VNHWSTATUS InterruptController::Init() {
    m_status = m_placementValid ? HW_OK : HW_UNKNOWN_ERROR;
    return m_status;
}

void InterruptController::SetInterrupt(uint32_t n) {
    // Broadcasting needs all three conditions. The mode is not set back here, so a later call with
    // another number leaves an earlier DISPATCH_BROADCAST in place.
    interruptNumber = n;
    if (n == kBroadcastInterrupt && g_VNHWLib_InitParameters.ServiceProcess != 0 && m_record.InterruptSharing != 0)
        dispatchMode = DISPATCH_BROADCAST;
}

VNHWSTATUS InterruptController::InterruptEnable(bool on) {
    if (m_record.boardEntry == nullptr) return HW_DEVICE_NOT_OPEN;
    if (m_record.boardEntry->driverTable == nullptr) return HW_CANNOT_LOAD_LIBRARY;
    const uint32_t value = static_cast<uint32_t>(on) & 0xFF;
    return VNHW_RegisterWrite32(*m_record.boardEntry->driverTable, m_record.driverDevice, kEnableBar, enableRegister,
                                value);
}

void InterruptController::PushStatus(uint32_t status) {
    const uint32_t write = m_historyWrite.load(std::memory_order_relaxed);
    // The word is stored before the new write position is released, so a reader that acquires that
    // position also sees the word. Relaxed loads suffice for the position and count because only
    // the single pusher changes them.
    m_history[write].store(status, std::memory_order_relaxed);
    m_historyWrite.store((write + 1) % kHistoryCapacity, std::memory_order_release);
    const uint32_t count = m_historyCount.load(std::memory_order_relaxed);
    if (count < kHistoryCapacity) m_historyCount.store(count + 1, std::memory_order_release);
}

std::vector<uint32_t> InterruptController::StatusHistory() const {
    const uint32_t write = m_historyWrite.load(std::memory_order_acquire);
    const uint32_t count = m_historyCount.load(std::memory_order_acquire);
    std::vector<uint32_t> history;
    history.reserve(count);
    // Adding the capacity first keeps the unsigned subtraction from wrapping. With write 2 and
    // count 2 the oldest word is at (2 + 9 - 2) % 9 = 0; in a full ring it is at the write
    // position itself.
    const uint32_t oldest = (write + kHistoryCapacity - count) % kHistoryCapacity;
    for (uint32_t i = 0; i < count; ++i)
        history.push_back(m_history[(oldest + i) % kHistoryCapacity].load(std::memory_order_relaxed));
    return history;
}

void InterruptController::LogStatusRegisterHistory() const {
    const std::vector<uint32_t> history = StatusHistory();
    for (size_t i = 0; i < history.size(); ++i)
        VNLOG(Poco::Message::PRIO_ERROR, "Register %d: 0x%08X", static_cast<int>(i), history[i]);
}

DMAController::DMAController(VNHW_HANDLE_STRUCT& record, const Json::Value& section)
    : InterruptController(record, section) {
    kind = KIND_DMA;
    dispatchMode = DISPATCH_DMA_FRAME;
    m_bar = 2;
    // Without a placement both offsets stay at 0xFFFFFFFF. A base of 0x1000 puts the enable
    // register at 0x1040.
    if (m_baseAddress != NO_PLACEMENT) {
        dispatcherBase = m_baseAddress;
        enableRegister = m_baseAddress + kChannelIrqEnableOffset;
    }
}

DMAController::~DMAController() = default;

// Unlike the base class, this does not look at the placement and leaves m_status as it was.
VNHWSTATUS DMAController::Init() { return HW_OK; }
