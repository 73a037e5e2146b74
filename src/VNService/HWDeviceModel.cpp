/*
 * Runs one board through its life in the hardware layer: look up its details, open, reset, monitor
 * power and close. The public class only forwards to an implementation object that owns the
 * handle. Construction reads the board's details by index without opening it; Open must succeed
 * before resetting or monitoring, which use the stored handle. That handle doubles as the open
 * state, and the destructor relies on it to decide whether to close.
 */
#include "HWDeviceModel.h"

#include "VNHWBusCalls.h"
#include "VNHWDeviceInfo.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWOpenClose.h"
#include "VNHWSharedObjectNames.h"
#include "VNServiceLogger.h"
#include "VNServiceSettings.h"

VNSERVICE_BIND_UNIT_LOGGER("HWDeviceModel");

namespace {

// Offset of the stream handlers' priority: the default priority setting
// opens the board with the hardware layer's own priority.
constexpr int kDefaultStreamPriority = 10;

}  // namespace

class HWDeviceModelPimpl {
public:
    // The details are fetched here so that Description can name the board even in the record of a
    // failed open.
    explicit HWDeviceModelPimpl(unsigned index) : m_index(index) {
        m_info.version = 1;
        VNHW_DeviceInfo(static_cast<int>(index), &m_info);
    }

    // A successful Close has already cleared the handle, so nothing is closed twice; after a
    // failed Close the handle is still held and this tries once more.
    ~HWDeviceModelPimpl() {
        if (m_handle == INVALID_VNHWHANDLE) return;
        if (VNHW_Close(m_handle) == HW_OK)
            VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[107]: Closed device %s", Description().c_str());
        else
            VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[103]: Couldn't close device '%s'", Description().c_str());
    }

    bool Open() {
        const bool single = VNServiceSettings::ThreadStreamHandlerSingle() != 0;
        // Converting to int before subtracting lets settings below 10 become negative offsets: 10
        // gives 0, 12 gives 2 and 7 gives -3.
        const int priority =
            static_cast<int>(VNServiceSettings::ThreadStreamHandlerPriority()) - kDefaultStreamPriority;
        VNHWHANDLE handle = INVALID_VNHWHANDLE;
        const VNHWSTATUS status = VNHW_Open(m_index, &handle, single, priority);
        if (status != HW_OK) {
            VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[138]: Couldn't open device #%d (%s)", static_cast<int>(m_index),
                          Description().c_str());
            return false;
        }
        // A success status alone is not enough: without a usable handle the open counts as failed
        // and the model's own handle is not touched.
        if (handle == INVALID_VNHWHANDLE) {
            VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[143]: Got INVALID_VNHWHANDLE for device %d",
                          static_cast<int>(m_index));
            return false;
        }
        // Must be stored before the reset, which works on the member. A failed reset does not make
        // Open fail.
        m_handle = handle;
        ResetDevice();
        return true;
    }

    void ResetDevice() {
        if (VNHW_ResetDevice(m_handle) == HW_OK)
            VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[191]: Successfully reset device 0x%X", m_handle.value());
        else
            VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[189]: Failed to reset device 0x%X", m_handle.value());
        // Runs whether or not the reset succeeded, and its result does not affect the caller.
        VNHW_I2CReInit(m_handle, 0);
    }

    bool MonitorPoCXP() {
        // Cleared first because the query's status is not examined: if the call writes nothing,
        // the board counts as unable to monitor.
        m_canMonitor = false;
        VNHW_CanPoCXPMonitor(m_handle, &m_canMonitor);
        if (!m_canMonitor) {
            LogMonitoring(Poco::Message::PRIO_INFORMATION, "not started", "(no power over CoaXPress to monitor)");
            return false;
        }
        m_monitored = VNHW_StartPoCXPMonitor(m_handle) == HW_OK;
        if (m_monitored)
            LogMonitoring(Poco::Message::PRIO_DEBUG, "start", "succeeded");
        else
            LogMonitoring(Poco::Message::PRIO_ERROR, "start", "failed");
        return m_monitored;
    }

    bool Close() {
        // On failure the handle is kept, so the caller can try again.
        if (VNHW_Close(m_handle) != HW_OK) {
            VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[156]: Couldn't close device %d", static_cast<int>(m_index));
            return false;
        }
        // The slot is free now and may hold another board later: the model
        // must not close it again.
        m_handle = INVALID_VNHWHANDLE;
        // The capability flag is not cleared, so CanMonitorPoCXP still gives the last answer after
        // closing.
        m_monitored = false;
        return true;
    }

    std::string PciKey() const {
        return ConstructUniqueString(static_cast<int>(m_info.bus), static_cast<int>(m_info.slot),
                                     static_cast<int>(m_info.function));
    }

    // For bus 3, slot 0, function 0 this gives "{PCI Bus3_Slot0_Func0} " followed by the display
    // name. It needs no open handle.
    std::string Description() const { return "{PCI " + PciKey() + "} " + m_info.displayName; }

    VNHWHANDLE Handle() const { return m_handle; }
    bool IsPoCXPMonitored() const { return m_monitored; }
    bool CanMonitorPoCXP() const { return m_canMonitor; }

private:
    // Action and outcome fill adjacent places in one sentence: "start" and "failed" read "PoCXP
    // monitoring start failed for device ...".
    void LogMonitoring(int priority, const char* action, const char* outcome) const {
        VNServiceLogAt(VNLOG_FILE_LOGGER, priority, "MonitorPoCXP",
                       "[174]: PoCXP monitoring %s %s for device 0x%X #%d (%s)", action, outcome, m_handle.value(),
                       static_cast<int>(m_index), Description().c_str());
    }

    unsigned m_index;
    VN_DEVICE_INFO m_info{};
    VNHWHANDLE m_handle = INVALID_VNHWHANDLE;
    // Kept apart from m_monitored because a board may be able to monitor while starting the
    // monitor fails, which leaves true here and false there.
    bool m_canMonitor = false;
    bool m_monitored = false;
};

HWDeviceModel::HWDeviceModel(unsigned index) : m_pimpl(std::make_unique<HWDeviceModelPimpl>(index)) {}
// Defaulted here, not in the header, because unique_ptr needs the complete implementation type to
// delete it.
HWDeviceModel::~HWDeviceModel() = default;

bool HWDeviceModel::Open() { return m_pimpl->Open(); }
void HWDeviceModel::ResetDevice() { m_pimpl->ResetDevice(); }
bool HWDeviceModel::MonitorPoCXP() { return m_pimpl->MonitorPoCXP(); }
bool HWDeviceModel::Close() { return m_pimpl->Close(); }
std::string HWDeviceModel::PciKey() const { return m_pimpl->PciKey(); }
std::string HWDeviceModel::Description() const { return m_pimpl->Description(); }
VNHWHANDLE HWDeviceModel::Handle() const { return m_pimpl->Handle(); }
bool HWDeviceModel::IsPoCXPMonitored() const { return m_pimpl->IsPoCXPMonitored(); }
bool HWDeviceModel::CanMonitorPoCXP() const { return m_pimpl->CanMonitorPoCXP(); }
